/*
 * Polls one key each frame and forwards its press and release to a view, the press first. Both
 * events carry the same key name, and without a view or a key the frame's work ends at once.
 */
#include "views/InputTrigger.h"

#include <string>

#include "engine/input/Input.h"
#include "engine/scene/TypeRegistry.h"
#include "views/View.h"

namespace Velmora::Support {

void InputTrigger::Bind(Engine::TypeBinder<InputTrigger>& type) {
  type.Field("view", &InputTrigger::view)
      .Field("keyCode", &InputTrigger::keyCode)
      .Field("isDown", &InputTrigger::isDown)
      .Field("isUp", &InputTrigger::isUp);
}

void InputTrigger::Update() {
  if (!view || keyCode == Engine::KeyCode::None) return;
  // Built once before either event, so both send the same text.
  const std::string name(Engine::KeyCodeName(keyCode));
  if (isDown && Engine::Input::GetKeyDown(keyCode)) view->Trigger(&sceneObject(), "KeyDown", name);
  // The view may have gone with the first event.
  if (isUp && view && Engine::Input::GetKeyUp(keyCode)) view->Trigger(&sceneObject(), "KeyUp", name);
}

}  // namespace Velmora::Support
