#pragma once
// A controller: a named state holder inside a view (or a check group) that
// changes the view's look without script code. Setting its state
//   1. plays the animation state of the same name, from its start, on the
//      layer named after the controller of the animator on `gameObject`, and
//   2. shows exactly those of its controlled objects that belong to the state.
//
// It is plain data, not a behaviour: the owning behaviour holds it in a field
// ("controllers") and hands it its `gameObject` when it starts. Nothing here
// fails: a missing game object, animator, layer or state only means that no
// animation plays. An animator with a single layer never plays controller
// states, so a lone base layer is left to the view's own animations.
//
// Scene form (gameObject is not read; the owner sets it):
//   { "name": "tab", "_state": "default", "forcedPlay": false, "objects": [3, 4] }
// "objects" are ids of scene objects carrying a ControlledObject. Every member
// is optional; "_state" may be null (no state).

#include <string>
#include <vector>

#include "engine/scene/FieldTraits.h"
#include "engine/scene/Object.h"
#include "views/ControlledObject.h"

namespace Velmora::Support {

class Controller {
 public:
  std::string name = "tab";  // the controller's name and the animator layer it plays on
  ViewState _state = std::string();  // the current state; empty or absent for none
  bool forcedPlay = false;  // setting the current state again replays its animation
  std::vector<Engine::Ref<ControlledObject>> objects;  // shown and hidden by state
  Engine::Ref<Engine::SceneObject> gameObject;  // carries the animator; set by the owner

  const ViewState& GetState() const { return _state; }
  // A different state (exact; absent differs from empty) is applied; the
  // current one only replays the animation, and only with forcedPlay.
  void SetState(ViewState state);
  // Applies the current state: Play, then each live entry of `objects` in order.
  void OnStateChanged();
  // Plays the current state on the layer named `name`, if there is one.
  void Play();
};

}  // namespace Velmora::Support

namespace Engine {

template <>
struct FieldTraits<Velmora::Support::Controller> {
  static std::string Kind() { return "controller"; }
  static FieldError Read(const nlohmann::json& j, Velmora::Support::Controller& v, const FieldContext& context);
  static void Copy(const Velmora::Support::Controller& from, Velmora::Support::Controller& to, const CloneMap& map);
};

}  // namespace Engine
