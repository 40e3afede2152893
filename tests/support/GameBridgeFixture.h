#pragma once
// The Game bridge's tests: the entry types of tests/scripts/GameBridgeScripts.cs
// (one namespace per kind of game script, chosen through Game::project), the
// journal in which those scripts write every call the host makes, and the
// bridge's state made fresh around each test.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "bridge/ExternalInterface.h"
#include "bridge/Game.h"
#include "bridge/HostTypes.h"
#include "engine/scene/HostState.h"
#include "engine/scene/SceneObject.h"
#include "tests/support/EngineTest.h"
#include "tests/support/ScriptTest.h"

namespace Velmora::Testing {

// Loaded once: assemblies stay for the life of the process, and the journal
// helpers below ask for the scripts on every call.
inline Engine::ScriptAssembly GameBridgeScripts() {
  static Engine::ScriptAssembly scripts;
  if (!scripts) scripts = LoadTestScript("GameBridgeScripts");
  return scripts;
}

// Calls a static method of the scripts with object arguments; its text result.
inline std::string CallScript(const std::string& type, const std::string& method,
                              std::initializer_list<Engine::ScriptObject> args = {}) {
  auto found = GameBridgeScripts().GetType(type);
  if (!found) {
    ADD_FAILURE() << found.error().message;
    return {};
  }
  Engine::InvocationContext call(found->GetMethod(method, static_cast<int>(args.size())));
  for (const Engine::ScriptObject& arg : args) call.PushObject(arg);
  auto result = call.Invoke();
  if (!result) {
    ADD_FAILURE() << result.error().fullText;
    return {};
  }
  return result->AsString();
}

// What the scripts recorded since the last ClearJournal, as "Awake ...; StartView ...",
// leaving out the per-frame "Update <frame>" entries, which Updates answers.
inline std::string Journal() { return CallScript("GameBridgeScripts.Journal", "Text"); }
inline std::string Updates() { return CallScript("GameBridgeScripts.Journal", "Updates"); }
inline void ClearJournal() { CallScript("GameBridgeScripts.Journal", "Clear"); }

// Fresh records of the bridge (Game's statics and the native bridge's message
// hook) for one test, and again after it; other fixtures own the rest.
struct BridgeStatics {
  BridgeStatics() {
    RegisterHostTypes();
    GameBridgeScripts();
    MakeFresh();
    ClearJournal();
  }
  ~BridgeStatics() { MakeFresh(); }
  static void MakeFresh() {
    Engine::HostState::MakeFresh<GameState>();
    Engine::HostState::MakeFresh<External::ExternalInterfaceState>();
  }
};

class BridgeTest : public Engine::Testing::EngineTest {
 protected:
  BridgeTest() { log.Clear(); }  // the runtime's start-up line

  // A bridge on the entry type `project`.Game, created as start-up creates it.
  static Game& CreateBridge(const std::string& project) {
    Game::project = project;
    Game::appdomain = ScriptApi::CreateDomain();
    return Engine::SceneObject::Create("Game").AddBehaviour<Game>();
  }

  BridgeStatics statics;
};

}  // namespace Velmora::Testing
