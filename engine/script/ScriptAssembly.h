#pragma once
// A managed assembly loaded into the script domain (ScriptDomain::LoadAssembly).
//
// A light handle: the runtime cannot unload an assembly from the one domain,
// so a loaded assembly, and every type and method found in it, stays valid
// until the process ends. References between assemblies loaded from bytes are
// resolved by assembly name, so load a script's dependencies (the API
// assembly) before the script itself. Main thread only.

#include <string>
#include <string_view>

#include <mono/metadata/image.h>
#include <mono/metadata/object-forward.h>

#include "engine/script/ScriptError.h"
#include "engine/script/ScriptType.h"

namespace Engine {

class ScriptAssembly {
 public:
  ScriptAssembly() = default;
  ScriptAssembly(MonoAssembly* assembly, MonoImage* image) : assembly_(assembly), image_(image) {}

  explicit operator bool() const { return assembly_ != nullptr; }
  bool operator==(const ScriptAssembly& other) const { return assembly_ == other.assembly_; }

  // The assembly's own name from its metadata ("Game" for Game.dll): the name
  // other assemblies reference it by. "" for the empty handle.
  std::string Name() const;

  // The type of that full name in this assembly, or "type X is not loaded".
  ScriptResult<ScriptType> GetType(std::string_view fullName) const;

  MonoAssembly* get() const { return assembly_; }
  MonoImage* image() const { return image_; }

 private:
  MonoAssembly* assembly_ = nullptr;
  MonoImage* image_ = nullptr;
};

}  // namespace Engine
