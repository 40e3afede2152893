// The one list of the engine's registrable types.
#include "engine/scene/SceneObject.h"
#include "engine/scene/TypeRegistry.h"

namespace Engine {

void RegisterEngineTypes() { TypeRegistry::Register<SceneObject>(); }

}  // namespace Engine
