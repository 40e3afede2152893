// The shared utilities of the script API: FileUtil, HashUtil, TimeUtil and
// TextureUtil (managed/Utils/). JsonUtil is managed only: a script's records
// are C# classes, mapped by a JSON function the script installs.
#include <mono/metadata/object.h>

#include <exception>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ScriptBindings.g.h"
#include "bridge/ScriptApi.h"
#include "core/utils/FileUtil.h"
#include "core/utils/HashUtil.h"
#include "core/utils/TextureUtil.h"
#include "core/utils/TimeUtil.h"
#include "engine/assets/AssetStore.h"
#include "engine/render/Texture2D.h"
#include "engine/script/ScriptObject.h"

using Engine::ScriptObject;
using Velmora::Utils::FileUtil;
using Velmora::Utils::HashUtil;

namespace {

// The bytes of a managed byte[] in place (empty for null).
std::span<uint8_t> BytesOf(MonoObject* array) {
  if (!array) return {};
  auto* a = reinterpret_cast<MonoArray*>(array);
  return {reinterpret_cast<uint8_t*>(mono_array_addr_with_size(a, 1, 0)), mono_array_length(a)};
}

// File-system and crypto errors reach the script as exceptions of its own kind.
template <class Call>
auto Raising(const char* exceptionType, Call call) -> decltype(call()) {
  try {
    return call();
  } catch (const std::exception& error) {
    Velmora::ScriptApi::RaiseInScript(exceptionType, error.what());
    return {};
  }
}

}  // namespace

namespace Bindings {

// --- FileUtil -------------------------------------------------------------------------

void Velmora_Utils_FileUtil_Save(MonoObject* filename, MonoObject* bytes) {
  Raising("System.IO.IOException", [&] {
    FileUtil::Save(ScriptObject::ReadString(filename), BytesOf(bytes));
    return 0;
  });
}
void Velmora_Utils_FileUtil_SaveString(MonoObject* filename, MonoObject* s) {
  Raising("System.IO.IOException", [&] {
    FileUtil::SaveString(ScriptObject::ReadString(filename), ScriptObject::ReadString(s));
    return 0;
  });
}
MonoObject* Velmora_Utils_FileUtil_ReadString(MonoObject* filename) {
  return Raising("System.IO.IOException", [&]() -> MonoObject* {
    return Velmora::ScriptApi::NewOptionalString(FileUtil::ReadString(ScriptObject::ReadString(filename)));
  });
}

// --- HashUtil -------------------------------------------------------------------------

MonoObject* Velmora_Utils_HashUtil_MD5HashOfBytes(MonoObject* bytes) {
  return Raising("System.InvalidOperationException",
                 [&]() -> MonoObject* { return ScriptObject::NewString(HashUtil::MD5Hash(BytesOf(bytes))); });
}
MonoObject* Velmora_Utils_HashUtil_MD5HashOfText(MonoObject* s) {
  return Raising("System.InvalidOperationException", [&]() -> MonoObject* {
    std::optional<std::string> digest = HashUtil::MD5Hash(std::optional<std::string_view>(ScriptObject::ReadString(s)));
    return ScriptObject::NewString(digest.value_or(""));
  });
}
MonoObject* Velmora_Utils_HashUtil_SHA256HashOfBytes(MonoObject* bytes) {
  return Raising("System.InvalidOperationException",
                 [&]() -> MonoObject* { return ScriptObject::NewString(HashUtil::SHA256Hash(BytesOf(bytes))); });
}
void Velmora_Utils_HashUtil_XOR(MonoObject* bytes, MonoObject* key) {
  // The key is copied first: the script may pass one array as both.
  const std::vector<uint8_t> keyBytes = Velmora::ScriptApi::ReadByteArray(key);
  HashUtil::XOR(BytesOf(bytes), keyBytes);
}

// --- TimeUtil -------------------------------------------------------------------------

int64_t Velmora_Utils_TimeUtil_GetTimeStamp() { return Velmora::Utils::TimeUtil::GetTimeStamp(); }
int64_t Velmora_Utils_TimeUtil_GetSecond() { return Velmora::Utils::TimeUtil::GetSecond(); }

// --- TextureUtil ----------------------------------------------------------------------

MonoObject* Velmora_Utils_TextureUtil_ScaleTexture(MonoObject* source, int32_t w, int32_t h) {
  auto scaled = Velmora::Utils::TextureUtil::ScaleTexture(Velmora::ScriptApi::Unwrap<Engine::Texture2D>(source), w, h);
  if (!scaled) return nullptr;
  Engine::AssetStore::Register(scaled);  // the script holds it by id
  return Velmora::ScriptApi::WrapRaw(scaled.get());
}

}  // namespace Bindings
