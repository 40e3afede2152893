#pragma once
// A managed method, found through ScriptType::GetMethod.
//
// A light handle (a pointer the runtime owns for the life of the process, as
// assemblies are never unloaded): copy it freely, keep it as long as you like.
// The empty handle is what a lookup answers when there is no such method.
// Calls go through InvocationContext (any simple signature, once per context)
// or, for calls made every frame, through ScriptThunk. Main thread only.

#include <string>

#include <mono/metadata/object-forward.h>

#include "engine/script/ScriptValueKind.h"

namespace Engine {

class ScriptType;

class ScriptMethod {
 public:
  ScriptMethod() = default;
  explicit ScriptMethod(MonoMethod* method) : method_(method) {}

  explicit operator bool() const { return method_ != nullptr; }
  bool operator==(const ScriptMethod& other) const { return method_ == other.method_; }

  bool IsStatic() const;
  int ParamCount() const;                          // 0 for the empty handle
  ScriptValueKind ParamKind(int index) const;      // by the table of ScriptValueKind.h; Other when out of range
  ScriptValueKind ReturnKind() const;
  std::string Name() const;                        // "Add"
  std::string FullName() const;                    // "Game.Main.Add(int,int)"
  ScriptType DeclaringType() const;                // the class that declares it (a base, if inherited)

  MonoMethod* get() const { return method_; }

 private:
  MonoMethod* method_ = nullptr;
};

}  // namespace Engine
