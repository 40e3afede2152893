#pragma once
// A key trigger: turns a key of the device (an engine key code, such as Escape
// for the Android back button) into events of a view. Each frame, with a view
// and a key: "KeyDown" when `isDown` and the key went down in this frame, then
// "KeyUp" when `isUp` and it went up, each with the key code's name as its data
// (both in one frame for a key tapped within it). No sound, no group. A key
// name the engine does not know is an error when the scene is read.
//
// Scene fields: "view" (local id), "keyCode" (a key code's name or number; "None"
// or 0 disables the trigger), "isDown", "isUp". Main thread only.

#include "engine/input/KeyCode.h"
#include "engine/scene/Behaviour.h"

namespace Engine {
template <class T>
class TypeBinder;
}  // namespace Engine

namespace Velmora {
class View;
}  // namespace Velmora

namespace Velmora::Support {

class InputTrigger : public Engine::Behaviour {
 public:
  static constexpr const char* kTypeName = "Velmora.Support.InputTrigger";
  static void Bind(Engine::TypeBinder<InputTrigger>& type);

  Engine::Ref<View> view;
  Engine::KeyCode keyCode = Engine::KeyCode::None;
  bool isDown = false;
  bool isUp = false;

 protected:
  void Update() override;
};

}  // namespace Velmora::Support
