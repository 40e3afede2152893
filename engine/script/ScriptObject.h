#pragma once
// A host-side reference to a managed object.
//
// The garbage collector moves and frees managed objects; a ScriptObject holds a
// GC handle, so the object stays alive and reachable for as long as the
// ScriptObject exists, and the handle is released on destruction. Copies take
// their own handle. The null ScriptObject holds no handle.
//
// Text crosses the boundary as UTF-8 on the host side and UTF-16 on the managed
// side. Both directions replace malformed input (bad UTF-8 bytes, unpaired
// surrogates) with U+FFFD instead of failing, since text often comes from data.
//
// Needs the script domain (ScriptDomain::Create) before the first non-null
// object is made. Main thread only.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <mono/metadata/object-forward.h>

namespace Engine {

class ScriptObject {
 public:
  ScriptObject() = default;
  explicit ScriptObject(MonoObject* object);  // nullptr gives the null ScriptObject
  ScriptObject(const ScriptObject& other);
  ScriptObject(ScriptObject&& other) noexcept;
  ScriptObject& operator=(const ScriptObject& other);
  ScriptObject& operator=(ScriptObject&& other) noexcept;
  ~ScriptObject();

  // A managed string with this text; the null object when there is no domain.
  static ScriptObject FromString(std::string_view utf8);

  // The object's current address, or nullptr. Valid until managed code next
  // runs (a collection may move it): read it again instead of keeping it.
  MonoObject* get() const;
  explicit operator bool() const { return handle_ != 0; }

  std::string TypeName() const;  // "System.String", "Game.Player"; "" for null
  bool IsString() const;
  // The value of a string, boxed Int32 or boxed Boolean (results of calls come
  // boxed). Another kind of object logs a warning and gives "", 0 or false;
  // null gives the same without a warning.
  std::string AsString() const;
  int32_t AsInt32() const;
  bool AsBool() const;

  // For internal calls, which receive and return raw managed pointers: the text
  // of a managed string ("" for null), and a new managed string to return at
  // once (not kept: hold a ScriptObject for anything that must live longer).
  static std::string ReadString(MonoObject* string);
  static MonoObject* NewString(std::string_view utf8);

  // GC handles held by ScriptObjects now (invocation contexts included).
  // Lets tests check that every path gives its handles back.
  static size_t LiveHandleCount();

 private:
  uint32_t handle_ = 0;
};

}  // namespace Engine
