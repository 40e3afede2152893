#pragma once
// The Game bridge: the one behaviour through which the engine's lifecycle, the
// views, native messages and view events reach the game script.
//
// Start-up (App::Enter) loads the script assembly, sets `appdomain`, and adds
// a Game to the persistent scene object "Game". When it awakes the bridge looks
// up the script's entry type `project` + ".Game" in the domain, keeps its
// static methods, becomes `sharedGame` and calls the script's "Awake" (so the
// script already finds the bridge there). From then on it forwards:
//   Update                per frame, at most once per `interval` s of engine time
//   OnApplicationPause    (bool pause)
//   OnDestroy             when the bridge is destroyed
//   StartView, CloseView  (view id, view name[, view object]) for Bind views
//   OnMessage             (json)                DispatchMessage
//   OnGlobalException     (message, tag)        DispatchGlobalException
//   OnEvent               (event key, object[]) DispatchEvent
//
// Every call is guarded: an error the script raises is logged with its full
// text and the bridge stays usable; for StartView and CloseView the error's
// message is also handed to the script's "OnGlobalException" with the view
// name as the tag (an error in that handler is only logged). Until `appdomain`
// is set every forwarding call does nothing.
//
// A call that cannot be made at all fails to its caller with a
// ScriptCallError (an Engine::ScriptError that is also a std::exception, so
// the engine's per-call catch logs its text): the entry type missing at
// creation (no handle kept, `sharedGame` unchanged, no "Awake"), or one of the
// six methods called without a test ("Awake", "Update", "OnDestroy",
// "OnApplicationPause", "StartView", "CloseView") missing from the entry type.
// The three dispatch targets may be missing: the dispatch then does nothing.
//
// The bridge is *live* when `sharedGame` is set and not destroyed
// (IsLive); `sharedGame` is never cleared. Creating the bridge also installs
// External::ExternalInterface::onMessage, forwarding to its DispatchMessage;
// like DispatchMessage it tests only the domain, so messages still reach the
// script after the bridge has been destroyed. It installs View::script too,
// whose hooks forward to the live bridge's StartView, CloseView and
// DispatchEvent (views sit below the bridge and cannot call it themselves).
//
// Main thread only.

#include <optional>
#include <stdexcept>
#include <string>

#include "engine/scene/Behaviour.h"
#include "engine/scene/HostState.h"
#include "engine/scene/Object.h"
#include "engine/script/InvocationContext.h"
#include "engine/script/ScriptDomain.h"
#include "engine/script/ScriptError.h"
#include "engine/script/ScriptMethod.h"
#include "engine/script/ScriptObject.h"
#include "engine/script/ScriptThunk.h"

namespace Engine {
template <class T>
class TypeBinder;
}

namespace Velmora {

class Game;
class View;

// The bridge's static state with its defaults; Game's static members below are
// references into it.
struct GameState {
  std::string version = "1.1.5";  // framework version text
  std::string project = "ZarelProject";
  Engine::Ref<Game> sharedGame;
  Engine::ScriptDomain* appdomain = nullptr;
};

// A bridge call that could not be made (see Game above).
struct ScriptCallError : Engine::ScriptError, std::runtime_error {
  explicit ScriptCallError(Engine::ScriptError error)
      : Engine::ScriptError(std::move(error)), std::runtime_error(Engine::ScriptError::message) {}
};

class Game : public Engine::Behaviour {
 public:
  static constexpr const char* kTypeName = "Velmora.Game";
  static void Bind(Engine::TypeBinder<Game>& type);  // interval

  // The bridge's state record (GameState above, with the defaults).
  static GameState& state() { return Engine::HostState::Record<GameState>(); }

  static inline std::string& version = state().version;  // framework version text
  // Names the entry type and the script file; start-up (App::Enter) sets it
  // from the setting `scriptProject` before either is looked up.
  static inline std::string& project = state().project;
  static inline Engine::Ref<Game>& sharedGame = state().sharedGame;  // the bridge last created; never cleared
  // The domain holding the script assembly; set by start-up before the bridge is created.
  static inline Engine::ScriptDomain*& appdomain = state().appdomain;

  float interval = 0.033f;  // least engine time between two forwarded "Update" calls

  // The live test: `sharedGame` set and not destroyed.
  static bool IsLive() { return static_cast<bool>(sharedGame); }

  // "StartView"(view id, view name, view object) and "CloseView"(view id, view
  // name); errors go to "OnGlobalException" tagged with the view name.
  void StartView(View& view);
  void CloseView(View& view);
  void DispatchMessage(const std::string& json);                                 // "OnMessage"
  void DispatchGlobalException(const std::string& eType, const std::string& eData);  // "OnGlobalException"
  // "OnEvent"(eType, eData); `eData` is a managed object[] passed as one argument.
  void DispatchEvent(const std::string& eType, const Engine::ScriptObject& eData);

  // Asks the engine to end the application after this frame.
  static void Quit();

 protected:
  void Awake() override;  // creation: entry type, methods, sharedGame, "Awake"
  void Update() override;
  void OnDestroy() override;
  void OnApplicationPause(bool paused) override;

 private:
  // Guarded invocation by method: nothing without a domain; a missing method
  // fails to the caller; the call itself is guarded.
  void Invoke(const Engine::ScriptMethod& m, const char* name, const std::string* tag);
  // Guarded invocation by context: runs it, logs a script error and, with a
  // tag, reports it to "OnGlobalException".
  void Invoke(Engine::InvocationContext& ctx, const std::string* tag);
  // Runs the call; a script error is logged and answered.
  static std::optional<Engine::ScriptError> RunGuarded(Engine::InvocationContext& ctx);
  static void DeliverMessage(const Engine::ScriptMethod& onMessage, const std::string& json);
  void RequireMethod(const Engine::ScriptMethod& m, const char* name) const;

  float _lastUpdate = 0;
  Engine::ScriptMethod _methodUpdate;
  Engine::ScriptMethod _methodOnDestroy;
  Engine::ScriptMethod _methodOnApplicationPause;
  Engine::ScriptMethod _methodStartView;
  Engine::ScriptMethod _methodCloseView;
  Engine::ScriptMethod _methodOnMessage;
  Engine::ScriptMethod _methodOnGlobalException;
  Engine::ScriptMethod _methodOnEvent;
  Engine::ScriptThunk<void()> updateThunk_;  // "Update" every frame; empty when its signature does not fit
  std::string entryType_;                    // for error texts
};

}  // namespace Velmora
