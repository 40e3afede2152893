#pragma once
// Start-up: the behaviour that brings the game script to life. It stands in
// the scene loaded once the resources are current, next to a disabled view.
//
// On its first start in a process (no live Game bridge yet) it
//   - during its Start: sets Game::project from the setting `scriptProject`,
//     creates the script domain and reads the assembly's bytes,
//     Loader::LoadBinary("script/" + Game::project + ".dll", ".bytes");
//   - at the end of that frame: loads the assembly, runs the registrations
//     (the script's default JSON mapper, bridge/ScriptJsonMapper.h, then
//     App::Register's five tables), initialises the generated bindings, sets
//     Game::appdomain and creates the scene object "Game" (kept across scene
//     changes) with a Loader, then a Game behaviour, whose creation calls the
//     script's "Awake"; finally enables `view`, whose start reaches the script.
// Once a live bridge exists, a later Enter only enables its view in its Start.
//
// Missing bytes, an unloadable assembly or no script runtime end the start-up
// with an error line giving the reason: no "Game" object, no bridge,
// Game::appdomain stays empty and the view stays disabled. Main thread only.

#include "engine/scene/Behaviour.h"
#include "engine/scene/Object.h"
#include "engine/scene/Routine.h"
#include "engine/script/ScriptDomain.h"
#include "views/View.h"

namespace Engine {
template <class T>
class TypeBinder;
}

namespace App {

class Enter : public Engine::Behaviour {
 public:
  static constexpr const char* kTypeName = "App.Enter";
  static void Bind(Engine::TypeBinder<Enter>& type);  // view

  Engine::Ref<Velmora::View> view;  // enabled once the script is ready; may be empty

 protected:
  void Awake() override;  // Loader::Init, so the loader works before any Loader behaviour exists
  void Start() override;

 private:
  Engine::Routine _loadHotFixAssembly();
  void _initializeScriptHost();  // the registrations, in order: JSON mapper, Register's five
  void _onHotFixLoaded();        // bindings, the bridge, the view

  Engine::ScriptDomain* _appdomain = nullptr;
};

}  // namespace App
