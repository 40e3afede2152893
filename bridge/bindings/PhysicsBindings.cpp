// Colliders in the script API (managed/Engine/Physics.cs).
#include <mono/metadata/object.h>

#include "ScriptBindings.g.h"

#include "bridge/ScriptApi.h"
#include "engine/physics/Collider.h"

using Velmora::ScriptApi::LiveOrRaise;

namespace Bindings {

// Lets scripts read and write a collider's trigger flag: both calls resolve the handle with
// LiveOrRaise, and a null result reads as false and drops the write.
bool Velmora_Engine_Collider_get_isTrigger(MonoObject* self) {
  auto* collider = LiveOrRaise<Engine::Collider>(self, "Collider");
  return collider && collider->isTrigger;
}
void Velmora_Engine_Collider_set_isTrigger(MonoObject* self, bool value) {
  if (auto* collider = LiveOrRaise<Engine::Collider>(self, "Collider")) collider->isTrigger = value;
}

}  // namespace Bindings
