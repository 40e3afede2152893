#pragma once
// A button: a control that, when clicked, invokes its click event (a scene's
// try-again or play control). Clicks come from the pointer event system
// (EventSystem.h); Press() is the same click from code (a console command, a test).
//
// Scene fields: "interactable" (false: presses are ignored), "onClick" (event
// listeners, Event.h). Main thread only.

#include "engine/scene/Behaviour.h"
#include "engine/scene/Event.h"
#include "engine/ui/EventHandlers.h"

namespace Engine {

template <class T>
class TypeBinder;

class Button : public Behaviour, public IPointerClickHandler {
 public:
  static constexpr const char* kTypeName = "Engine.UI.Button";
  static void Bind(TypeBinder<Button>& type);

  // Invokes onClick when the button can be pressed now: interactable, and
  // enabled on an active object (a hidden panel's button does nothing).
  // True when onClick was invoked.
  bool Press();

  // A click of the pointer event system: Press().
  void OnPointerClick(PointerEventData& eventData) override;

  bool interactable = true;
  Event onClick;
};

}  // namespace Engine
