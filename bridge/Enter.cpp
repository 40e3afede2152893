/*
 * Brings the script up as one coroutine: the domain and the assembly bytes are obtained during
 * Start, and the rest runs at the end of that frame. Each step needs the one before it, so a
 * failed check logs its reason and leaves the coroutine before anything is registered or created.
 * The domain is published in Game::appdomain just before the Game behaviour that depends on it.
 */
#include "bridge/Enter.h"

#include <optional>
#include <string>
#include <vector>

#include "bridge/Game.h"
#include "bridge/Register.h"
#include "bridge/ScriptApi.h"
#include "bridge/ScriptJsonMapper.h"
#include "core/Loader.h"
#include "update/ReleaseRollback.h"
#include "engine/platform/Settings.h"
#include "engine/scene/Log.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/TypeRegistry.h"

namespace App {

void Enter::Bind(Engine::TypeBinder<Enter>& type) { type.Field("view", &Enter::view); }

void Enter::Awake() { Velmora::Loader::Init(); }

void Enter::Start() {
  if (Velmora::Game::IsLive()) {
    if (view) view->SetEnabled(true);
    return;
  }
  StartRoutine(_loadHotFixAssembly());
}

Engine::Routine Enter::_loadHotFixAssembly() {
  Velmora::Game::project = Engine::Settings::Current().scriptProject;
  _appdomain = Velmora::ScriptApi::CreateDomain();
  // With scriptProject "demo" this is "script/demo.dll", and the error below speaks of
  // "script/demo.dll.bytes".
  const std::string name = "script/" + Velmora::Game::project + ".dll";
  std::optional<std::vector<uint8_t>> bytes = Velmora::Loader::LoadBinary(name, ".bytes");
  co_await Engine::EndOfFrame{};

  // Both results are tested only after the wait. A missing runtime is logged but not passed to
  // ReleaseRollback, unlike the two failures below.
  if (!_appdomain) {
    Engine::Log::Error("[Enter] the script cannot start: there is no script runtime");
    co_return;
  }
  if (!bytes) {
    Engine::Log::ErrorFormat("[Enter] the script cannot start: {0}{1}.bytes was not found",
                             Velmora::Loader::PathOfBinary, name);
    ReleaseRollback::FailedToStart(name + ".bytes was not found");
    co_return;
  }
  auto loaded = _appdomain->LoadAssembly(*bytes, Velmora::Game::project + ".dll");
  if (!loaded) {
    Engine::Log::ErrorFormat("[Enter] the script cannot start: {0}", loaded.error().message);
    ReleaseRollback::FailedToStart(loaded.error().message);
    co_return;
  }
  _initializeScriptHost();
  _onHotFixLoaded();
}

void Enter::_initializeScriptHost() {
  // Without a mapper the script still starts; its JsonUtil.ParseObject then says so.
  Velmora::ScriptJsonMapper::Install(*_appdomain);
  Register::Base(*_appdomain);
  Register::Comparison(*_appdomain);
  Register::Events(*_appdomain);
  Register::Tweens(*_appdomain);
  Register::WebSockets(*_appdomain);
}

void Enter::_onHotFixLoaded() {
  Velmora::ScriptApi::InitializeBindings(*_appdomain);
  // Has to come before the Game behaviour is added: its Awake throws when the domain is empty.
  Velmora::Game::appdomain = _appdomain;
  Engine::SceneObject& game = Engine::SceneObject::Create("Game");
  game.AddBehaviour<Velmora::Loader>();
  game.AddBehaviour<Velmora::Game>();  // finds the entry type and calls the script's "Awake"
  game.DontDestroyOnLoad();
  if (view) view->SetEnabled(true);
}

}  // namespace App
