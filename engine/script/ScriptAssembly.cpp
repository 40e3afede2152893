/*
 * Reads an assembly's name and looks up its types through the metadata image, turning a failed
 * lookup into a script error.
 */
#include "engine/script/ScriptAssembly.h"

namespace Engine {

std::string ScriptAssembly::Name() const { return image_ ? mono_image_get_name(image_) : ""; }

ScriptResult<ScriptType> ScriptAssembly::GetType(std::string_view fullName) const {
  if (ScriptType type = ScriptType::Find(image_, fullName)) return type;
  return ScriptType::NotLoaded(fullName);
}

}  // namespace Engine
