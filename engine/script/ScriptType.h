#pragma once
// A managed class, found by full name through ScriptAssembly::GetType or
// ScriptDomain::GetType.
//
// Full names are the runtime's: "Namespace.Name", "Name" for the global
// namespace, and "Namespace.Outer+Inner" (or "Outer/Inner") for nested types.
// A type that is not there answers the ScriptError "type X is not loaded".
//
// A light handle, valid for the life of the process (assemblies are never
// unloaded). Main thread only.

#include <string>
#include <string_view>

#include <mono/metadata/object-forward.h>

#include "engine/script/ScriptError.h"
#include "engine/script/ScriptMethod.h"

namespace Engine {

class ScriptType {
 public:
  ScriptType() = default;
  explicit ScriptType(MonoClass* type) : class_(type) {}

  explicit operator bool() const { return class_ != nullptr; }
  bool operator==(const ScriptType& other) const { return class_ == other.class_; }

  std::string FullName() const;  // "Game.Main", "Game.Outer+Inner"; "" for the empty handle
  ScriptType BaseType() const;   // empty for System.Object and interfaces
  bool IsSubclassOf(const ScriptType& base) const;  // true for the type itself too

  // The method of that name and parameter count (-1: any count) declared on
  // this type or, failing that, on the nearest base class that has one; the
  // empty handle when none has. Overloads with the same name and count are
  // not told apart: the first one declared wins.
  ScriptMethod GetMethod(std::string_view name, int paramCount) const;

  MonoClass* get() const { return class_; }

  // The type of that full name in one image, or the empty handle.
  static ScriptType Find(MonoImage* image, std::string_view fullName);
  static ScriptError NotLoaded(std::string_view fullName);  // "type X is not loaded"

 private:
  MonoClass* class_ = nullptr;
};

}  // namespace Engine
