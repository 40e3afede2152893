// The Game bridge of the script API (managed/Game.cs).
#include "ScriptBindings.g.h"

#include "bridge/Game.h"
#include "bridge/ScriptApi.h"

using Engine::ScriptObject;
using Velmora::Game;
using Velmora::ScriptApi::LiveOrRaise;

namespace Bindings {

// Connects scripts to the game bridge in two ways: version, project, the shared instance and Quit
// go to static members, while the dispatch calls and the interval need a live Game resolved from
// the wrapper. Without one, the call is dropped or yields 0.
MonoObject* Velmora_Game_get_version() { return ScriptObject::NewString(Game::version); }
MonoObject* Velmora_Game_get_project() { return ScriptObject::NewString(Game::project); }
void Velmora_Game_set_project(MonoObject* value) { Game::project = ScriptObject::ReadString(value); }
MonoObject* Velmora_Game_get_sharedGame() { return Velmora::ScriptApi::WrapRaw(Game::sharedGame.get()); }
void Velmora_Game_Quit() { Game::Quit(); }

void Velmora_Game_DispatchMessage(MonoObject* self, MonoObject* json) {
  if (auto* game = LiveOrRaise<Game>(self, "Game")) game->DispatchMessage(ScriptObject::ReadString(json));
}
void Velmora_Game_DispatchGlobalException(MonoObject* self, MonoObject* eType, MonoObject* eData) {
  if (auto* game = LiveOrRaise<Game>(self, "Game"))
    game->DispatchGlobalException(ScriptObject::ReadString(eType), ScriptObject::ReadString(eData));
}
void Velmora_Game_DispatchEvent(MonoObject* self, MonoObject* eType, MonoObject* eData) {
  // Only the event type is read as a string. The data is wrapped in a ScriptObject as it came,
  // whereas DispatchGlobalException turns both of its arguments into host strings.
  if (auto* game = LiveOrRaise<Game>(self, "Game")) game->DispatchEvent(ScriptObject::ReadString(eType), ScriptObject(eData));
}

float Velmora_Game_get_interval(MonoObject* self) {
  auto* game = LiveOrRaise<Game>(self, "Game");
  return game ? game->interval : 0;
}
void Velmora_Game_set_interval(MonoObject* self, float value) {
  if (auto* game = LiveOrRaise<Game>(self, "Game")) game->interval = value;
}

}  // namespace Bindings
