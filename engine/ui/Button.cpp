/*
 * Runs the click event for pointer clicks and code presses alike, through one check that the
 * button can be pressed now.
 */
#include "engine/ui/Button.h"

#include "engine/scene/TypeRegistry.h"

namespace Engine {

void Button::Bind(TypeBinder<Button>& type) {
  type.Field("interactable", &Button::interactable).Field("onClick", &Button::onClick);
}

bool Button::Press() {
  if (!interactable || !isActiveAndEnabled()) return false;
  onClick.Invoke();
  return true;
}

void Button::OnPointerClick(PointerEventData&) { Press(); }

}  // namespace Engine
