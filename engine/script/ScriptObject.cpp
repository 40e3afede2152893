#include "engine/script/ScriptObject.h"

#include <mono/metadata/appdomain.h>
#include <mono/metadata/class.h>
#include <mono/metadata/object.h>

#include "engine/scene/Log.h"
#include "engine/script/ScriptDomain.h"
#include "engine/script/ScriptType.h"

namespace Engine {
namespace {

size_t liveHandles = 0;

uint32_t NewHandle(MonoObject* object) {
  if (!object) return 0;
  ++liveHandles;
  return mono_gchandle_new(object, /*pinned=*/false);
}

void FreeHandle(uint32_t handle) {
  if (!handle) return;
  --liveHandles;
  mono_gchandle_free(handle);
}

constexpr char32_t kReplacement = 0xFFFD;

// UTF-8 to UTF-16; a byte that does not start a well-formed sequence (overlong
// forms and encoded surrogates included) becomes one U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text) {
  static constexpr char32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};  // below these a form is overlong
  auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  std::u16string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    unsigned char lead = byte(i);
    size_t follow = lead >= 0xC2 && lead <= 0xDF ? 1 : lead >= 0xE0 && lead <= 0xEF ? 2 : lead >= 0xF0 && lead <= 0xF4 ? 3 : 0;
    char32_t code = lead < 0x80 ? lead : kReplacement;
    size_t length = 1;
    if (follow && i + follow < text.size()) {
      char32_t value = lead & (0x3F >> follow);
      bool good = true;
      for (size_t k = 1; k <= follow && good; ++k) {
        good = (byte(i + k) & 0xC0) == 0x80;
        value = (value << 6) | (byte(i + k) & 0x3F);
      }
      if (good && value >= kMinimum[follow] && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF)) {
        code = value;
        length = follow + 1;
      }
    }
    if (code >= 0x10000) {
      code -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(code));
    }
    i += length;
  }
  return out;
}

void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(const char16_t* text, size_t length) {
  std::string out;
  out.reserve(length);
  for (size_t i = 0; i < length; ++i) {
    char32_t unit = text[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      AppendUtf8(out, kReplacement);
    } else {
      AppendUtf8(out, unit);
    }
  }
  return out;
}

bool IsA(MonoObject* object, MonoClass* type) { return object && mono_object_get_class(object) == type; }

void WarnKind(const ScriptObject& object, const char* wanted) {
  Log::WarningFormat("script object of type {0} read as {1}; answering the default", object.TypeName(), wanted);
}

}  // namespace

ScriptObject::ScriptObject(MonoObject* object) : handle_(NewHandle(object)) {}
ScriptObject::ScriptObject(const ScriptObject& other) : handle_(NewHandle(other.get())) {}
ScriptObject::ScriptObject(ScriptObject&& other) noexcept : handle_(other.handle_) { other.handle_ = 0; }

ScriptObject& ScriptObject::operator=(const ScriptObject& other) {
  if (this != &other) {
    uint32_t handle = NewHandle(other.get());
    FreeHandle(handle_);
    handle_ = handle;
  }
  return *this;
}

ScriptObject& ScriptObject::operator=(ScriptObject&& other) noexcept {
  if (this != &other) {
    FreeHandle(handle_);
    handle_ = other.handle_;
    other.handle_ = 0;
  }
  return *this;
}

ScriptObject::~ScriptObject() { FreeHandle(handle_); }

ScriptObject ScriptObject::FromString(std::string_view utf8) { return ScriptObject(NewString(utf8)); }

MonoObject* ScriptObject::get() const { return handle_ ? mono_gchandle_get_target(handle_) : nullptr; }

std::string ScriptObject::TypeName() const {
  MonoObject* object = get();
  return object ? ScriptType(mono_object_get_class(object)).FullName() : std::string();
}

bool ScriptObject::IsString() const { return IsA(get(), mono_get_string_class()); }

std::string ScriptObject::AsString() const {
  MonoObject* object = get();
  if (!object) return {};
  if (!IsA(object, mono_get_string_class())) {
    WarnKind(*this, "string");
    return {};
  }
  return ReadString(object);
}

int32_t ScriptObject::AsInt32() const {
  MonoObject* object = get();
  if (!object) return 0;
  if (!IsA(object, mono_get_int32_class())) {
    WarnKind(*this, "int");
    return 0;
  }
  return *static_cast<int32_t*>(mono_object_unbox(object));
}

bool ScriptObject::AsBool() const {
  MonoObject* object = get();
  if (!object) return false;
  if (!IsA(object, mono_get_boolean_class())) {
    WarnKind(*this, "bool");
    return false;
  }
  return *static_cast<MonoBoolean*>(mono_object_unbox(object)) != 0;
}

std::string ScriptObject::ReadString(MonoObject* string) {
  if (!string) return {};
  auto* managed = reinterpret_cast<MonoString*>(string);
  return Utf16ToUtf8(reinterpret_cast<const char16_t*>(mono_string_chars(managed)),
                     static_cast<size_t>(mono_string_length(managed)));
}

MonoObject* ScriptObject::NewString(std::string_view utf8) {
  ScriptDomain* domain = ScriptDomain::Get();
  if (!domain) {
    Log::Error("a script string was made before the script domain was created");
    return nullptr;
  }
  std::u16string text = Utf8ToUtf16(utf8);
  return reinterpret_cast<MonoObject*>(mono_string_new_utf16(
      domain->get(), reinterpret_cast<const mono_unichar2*>(text.data()), static_cast<int32_t>(text.size())));
}

size_t ScriptObject::LiveHandleCount() { return liveHandles; }

}  // namespace Engine
