#pragma once
// A button: a control that, when pressed, invokes its click event (a scene's
// try-again or play control). The engine is headless: Press() stands for a
// click or tap, from input handling, a console command or a test.
//
// Scene fields: "interactable" (false: presses are ignored), "onClick" (event
// listeners, Event.h). Main thread only.

#include "engine/scene/Behaviour.h"
#include "engine/scene/Event.h"

namespace Engine {

template <class T>
class TypeBinder;

class Button : public Behaviour {
 public:
  static constexpr const char* kTypeName = "Engine.UI.Button";
  static void Bind(TypeBinder<Button>& type);

  // Invokes onClick when the button can be pressed now: interactable, and
  // enabled on an active object (a hidden panel's button does nothing).
  // True when onClick was invoked.
  bool Press();

  bool interactable = true;
  Event onClick;
};

}  // namespace Engine
