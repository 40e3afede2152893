// The one list of the app's registrable types, and its built-in scenes.
#include "app/BuiltInScenes.h"
#include "app/Commands.h"
#include "app/Greeter.h"
#include "bridge/Enter.h"
#include "bridge/HostTypes.h"
#include "engine/scene/SceneManager.h"

namespace App {

void RegisterBuiltInScenes() {
  for (const BuiltInScene& scene : BuiltInScenes())
    Engine::SceneManager::Register(std::string(scene.name), std::string(scene.json));
}

void RegisterAppTypes() {
  Velmora::RegisterHostTypes();  // the engine's types, then the host's
  Engine::TypeRegistry::Register<Greeter>();
  Engine::TypeRegistry::Register<Enter>();
  RegisterBuiltInScenes();
}

}  // namespace App
