/*
 * Keeps managed objects alive from C++ through garbage collector handles and converts strings,
 * ints and bools between the two sides. Each non-null ScriptObject owns one handle, taken and
 * released through NewHandle and FreeHandle, which also keep the shared live count. Reads resolve
 * the handle to the object first, then check its class before touching its contents.
 */
#include "engine/script/ScriptObject.h"

#include <mono/metadata/appdomain.h>
#include <mono/metadata/class.h>
#include <mono/metadata/object.h>

#include "engine/platform/TextEncoding.h"
#include "engine/scene/Log.h"
#include "engine/script/ScriptDomain.h"
#include "engine/script/ScriptType.h"

namespace Engine {
namespace {

size_t liveHandles = 0;

// Handle 0 stands for null and is never counted. The handle is strong but not pinned: it keeps the
// object alive while the collector stays free to move it.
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

// Exact class only: a boxed long or an enum based on int is not an int here.
bool IsA(MonoObject* object, MonoClass* type) { return object && mono_object_get_class(object) == type; }

void WarnKind(const ScriptObject& object, const char* wanted) {
  Log::WarningFormat("script object of type {0} read as {1}; answering the default", object.TypeName(), wanted);
}

}  // namespace

ScriptObject::ScriptObject(MonoObject* object) : handle_(NewHandle(object)) {}
// A copy takes a second handle to the same managed object, so either one can be destroyed first.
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
  // Without this test a self-move would free the handle and then zero it, losing the object.
  if (this != &other) {
    FreeHandle(handle_);
    handle_ = other.handle_;
    other.handle_ = 0;
  }
  return *this;
}

ScriptObject::~ScriptObject() { FreeHandle(handle_); }

ScriptObject ScriptObject::FromString(std::string_view utf8) { return ScriptObject(NewString(utf8)); }

// Resolved on every call because the object may have moved; native code should not store the raw
// pointer in place of the handle.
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
  // Null reads as 0 silently; only an object of another class is warned about.
  if (!object) return 0;
  if (!IsA(object, mono_get_int32_class())) {
    WarnKind(*this, "int");
    return 0;
  }
  // Unboxing gives a pointer into the boxed object, so the value is copied out at once.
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

// Does not check the class: the argument must be null or a managed string, which AsString verifies
// beforehand.
std::string ScriptObject::ReadString(MonoObject* string) {
  if (!string) return {};
  auto* managed = reinterpret_cast<MonoString*>(string);
  return Utf16ToUtf8({reinterpret_cast<const char16_t*>(mono_string_chars(managed)),
                      static_cast<size_t>(mono_string_length(managed))});
}

MonoObject* ScriptObject::NewString(std::string_view utf8) {
  ScriptDomain* domain = ScriptDomain::Get();
  if (!domain) {
    Log::Error("a script string was made before the script domain was created");
    return nullptr;
  }
  std::u16string text = Utf8ToUtf16(utf8);
  // The length is in UTF-16 units, not UTF-8 bytes: "é" is two bytes but one unit. The new string
  // has no handle yet; FromString wraps it in one.
  return reinterpret_cast<MonoObject*>(mono_string_new_utf16(
      domain->get(), reinterpret_cast<const mono_unichar2*>(text.data()), static_cast<int32_t>(text.size())));
}

size_t ScriptObject::LiveHandleCount() { return liveHandles; }

}  // namespace Engine
