#include "bridge/HostTypes.h"

#include "bridge/Game.h"
#include "core/Loader.h"
#include "engine/scene/TypeRegistry.h"
#include "net/Network.h"
#include "support/I18N.h"
#include "update/AutoUpdate.h"
#include "views/ControlledObject.h"
#include "views/ExitMachine.h"
#include "views/View.h"

namespace Velmora {

void RegisterHostTypes() {
  Engine::RegisterEngineTypes();

  // Resource store.
  Engine::TypeRegistry::Register<Loader>();
  Engine::TypeRegistry::Register<Support::I18N>();

  // Script bridge.
  Engine::TypeRegistry::Register<Game>();

  // Views.
  Engine::TypeRegistry::Register<View>();
  Engine::TypeRegistry::Register<Support::ControlledObject>();
  Engine::TypeRegistry::Register<State::ExitMachine>();

  // Networking.
  Engine::TypeRegistry::Register<Network>();

  // Hot update.
  Engine::TypeRegistry::Register<App::AutoUpdate>();
}

}  // namespace Velmora
