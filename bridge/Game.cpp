/*
 * Connects the engine to the script's entry class. Awake looks the class's methods up once and
 * installs the hooks; after that, engine callbacks, views and native messages become calls through
 * the stored handles. Apart from Update's thunk, these calls end in RunGuarded, which logs a
 * script error and returns it instead of throwing. For calls about a view, the error also goes to
 * the script's OnGlobalException. Both project and appdomain must be set before Awake runs.
 */
#include "bridge/Game.h"

#include <array>

#include "bridge/ExternalInterface.h"
#include "bridge/ScriptApi.h"
#include "update/ReleaseRollback.h"
#include "engine/scene/Log.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Time.h"
#include "engine/scene/TypeRegistry.h"
#include "engine/scene/World.h"
#include "views/View.h"

namespace Velmora {

namespace {

void LogScriptError(const Engine::ScriptError& error) {
  Engine::Log::Error("[Game] " + (error.fullText.empty() ? error.message : error.fullText));
}

// How views reach the script: each hook finds the live bridge at the call.
ViewScriptHooks ViewHooks() {
  ViewScriptHooks hooks;
  hooks.startView = [](View& view) {
    if (Game::IsLive()) Game::sharedGame->StartView(view);
  };
  hooks.closeView = [](View& view) {
    if (Game::IsLive()) Game::sharedGame->CloseView(view);
  };
  hooks.trigger = [](View& view, Engine::SceneObject* sender, const std::string& type, const std::string& data) {
    if (!Game::IsLive()) return;
    // The script receives one array in fixed order: sender, type, data.
    const std::array<Engine::ScriptObject, 3> items{ScriptApi::Wrap(sender), Engine::ScriptObject::FromString(type),
                                                    Engine::ScriptObject::FromString(data)};
    // The event name is the id of the view's scene object in decimal, so 42 becomes "42";
    // StartView and CloseView push the view's own id instead.
    Game::sharedGame->DispatchEvent(std::to_string(view.sceneObject().GetInstanceID()),
                                    ScriptApi::NewObjectArray(items));
  };
  return hooks;
}

}  // namespace

void Game::Bind(Engine::TypeBinder<Game>& type) { type.Field("interval", &Game::interval); }

void Game::Awake() {
  // With project "demo" the entry type is "demo.Game".
  entryType_ = project + ".Game";
  if (!appdomain) throw ScriptCallError(Engine::ScriptError::Host("no script domain to find " + entryType_ + " in"));
  Engine::ScriptResult<Engine::ScriptType> found = appdomain->GetType(entryType_);
  if (!found) {
    App::ReleaseRollback::FailedToStart("no type " + entryType_);
    throw ScriptCallError(found.error());
  }
  const Engine::ScriptType& type = found.value();

  // The number is the parameter count and has to match the pushes made below, such as 3 for
  // StartView and 2 for CloseView. A method that is not found raises nothing here: the lifecycle
  // and view calls throw once they are due, while OnMessage, OnGlobalException and OnEvent are
  // skipped.
  Engine::ScriptMethod awake = type.GetMethod("Awake", 0);
  _methodUpdate = type.GetMethod("Update", 0);
  _methodOnDestroy = type.GetMethod("OnDestroy", 0);
  _methodOnApplicationPause = type.GetMethod("OnApplicationPause", 1);
  _methodStartView = type.GetMethod("StartView", 3);
  _methodCloseView = type.GetMethod("CloseView", 2);
  _methodOnMessage = type.GetMethod("OnMessage", 1);
  _methodOnGlobalException = type.GetMethod("OnGlobalException", 2);
  _methodOnEvent = type.GetMethod("OnEvent", 2);
  // Update runs every frame: through the method's thunk when its signature is
  // the plain static void(); anything else takes the general path, which
  // reports the mismatch at the call as a script error.
  if (_methodUpdate)
    if (auto thunk = Engine::ScriptThunk<void()>::Create(_methodUpdate)) updateThunk_ = thunk.value();

  sharedGame = this;
  // Messages keep reaching the script through this bridge's handle even once
  // the bridge is gone, as DispatchMessage itself tests only the domain.
  External::ExternalInterface::onMessage = [onMessage = _methodOnMessage](const std::string& json) {
    DeliverMessage(onMessage, json);
  };
  View::script = ViewHooks();
  App::ReleaseRollback::ReachedAwake();  // the release starts: the one before it may go
  // Runs last, so a message sent while the script's Awake is running already finds the hook. A
  // script error in it is only logged, but a missing Awake throws.
  Invoke(awake, "Awake", nullptr);
}

void Game::Update() {
  const float now = Engine::Time::time();
  if (now - _lastUpdate < interval) return;
  // Restarts from now, so time beyond the interval is not carried over: with an interval of 0.05 s
  // and frames of 0.02 s, the script runs on every third frame, 0.06 s apart.
  _lastUpdate = now;
  if (!updateThunk_) return Invoke(_methodUpdate, "Update", nullptr);
  // The thunk bypasses Invoke, so the domain test made there is repeated here.
  if (!appdomain) return;
  if (auto done = updateThunk_.Call(); !done) LogScriptError(done.error());
}

void Game::OnDestroy() { Invoke(_methodOnDestroy, "OnDestroy", nullptr); }

void Game::OnApplicationPause(bool paused) {
  if (!appdomain) return;
  // Tested after the domain, so without a domain the call is dropped quietly even when the method
  // is missing.
  RequireMethod(_methodOnApplicationPause, "OnApplicationPause");
  Engine::InvocationContext ctx(_methodOnApplicationPause);
  ctx.PushBool(paused);
  Invoke(ctx, nullptr);
}

void Game::StartView(View& view) {
  if (!appdomain) return;
  RequireMethod(_methodStartView, "StartView");
  Engine::InvocationContext ctx(_methodStartView);
  ctx.PushInt32(view.GetInstanceID());
  ctx.PushString(view.viewName);
  ctx.PushObject(ScriptApi::Wrap(&view.sceneObject()));
  const std::string tag = view.viewName;  // the script may rename the view while handling the call
  Invoke(ctx, &tag);
}

void Game::CloseView(View& view) {
  if (!appdomain) return;
  RequireMethod(_methodCloseView, "CloseView");
  Engine::InvocationContext ctx(_methodCloseView);
  ctx.PushInt32(view.GetInstanceID());
  ctx.PushString(view.viewName);
  // Copied before the call for the same reason as in StartView; on an error it becomes the second
  // argument of OnGlobalException.
  const std::string tag = view.viewName;
  Invoke(ctx, &tag);
}

void Game::DispatchMessage(const std::string& json) { DeliverMessage(_methodOnMessage, json); }

void Game::DeliverMessage(const Engine::ScriptMethod& onMessage, const std::string& json) {
  if (!appdomain || !onMessage) return;
  Engine::InvocationContext ctx(onMessage);
  ctx.PushString(json);
  // Calls RunGuarded directly, so an error in the script's OnMessage is logged and goes no
  // further.
  RunGuarded(ctx);
}

void Game::DispatchGlobalException(const std::string& eType, const std::string& eData) {
  if (!appdomain || !_methodOnGlobalException) return;
  Engine::InvocationContext ctx(_methodOnGlobalException);
  ctx.PushString(eType);
  ctx.PushString(eData);
  // The null tag stops a loop: an error inside OnGlobalException is logged and not dispatched
  // again.
  Invoke(ctx, nullptr);
}

void Game::DispatchEvent(const std::string& eType, const Engine::ScriptObject& eData) {
  if (!appdomain || !_methodOnEvent) return;
  Engine::InvocationContext ctx(_methodOnEvent);
  ctx.PushString(eType);
  ctx.PushObject(eData);
  Invoke(ctx, nullptr);
}

void Game::Quit() { Engine::World::Get().RequestQuit(); }

void Game::RequireMethod(const Engine::ScriptMethod& m, const char* name) const {
  if (!m) throw ScriptCallError(Engine::ScriptError::Host(entryType_ + " has no method \"" + name + "\" to call"));
}

void Game::Invoke(const Engine::ScriptMethod& m, const char* name, const std::string* tag) {
  if (!appdomain) return;
  RequireMethod(m, name);
  Engine::InvocationContext ctx(m);
  Invoke(ctx, tag);
}

void Game::Invoke(Engine::InvocationContext& ctx, const std::string* tag) {
  std::optional<Engine::ScriptError> error = RunGuarded(ctx);
  // A tag marks a call whose errors the script should hear about. It gets the short message, while
  // the log prefers the full text.
  if (error && tag) DispatchGlobalException(error->message, *tag);
}

// Returns the error, or nullopt on success; the script method's own return value is dropped.
std::optional<Engine::ScriptError> Game::RunGuarded(Engine::InvocationContext& ctx) {
  Engine::ScriptResult<Engine::ScriptObject> result = ctx.Invoke();
  if (result) return std::nullopt;
  LogScriptError(result.error());
  return result.error();
}

}  // namespace Velmora
