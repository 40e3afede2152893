/*
 * Tears down the world, then the host objects scripts hold.
 */
#include "bridge/Shutdown.h"

#include "bridge/ScriptApi.h"
#include "engine/scene/World.h"

namespace Velmora {

void Shutdown() {
  Engine::World::Reset();
  ScriptApi::ReleaseAllHeld();
}

}  // namespace Velmora
