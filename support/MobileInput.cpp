/*
 * Carries one press through three callbacks by flags: LateUpdate notes the focus each frame,
 * OnPointerDown releases the field against that note, and OnPointerClick passes the release on to
 * the next LateUpdate.
 */
#include "support/MobileInput.h"

#include "engine/scene/SceneObject.h"
#include "engine/scene/TypeRegistry.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/InputField.h"

namespace Velmora::Support {

void MobileInput::Start() { input_ = Engine::Ref<Engine::InputField>(sceneObject().GetBehaviour<Engine::InputField>()); }

void MobileInput::OnPointerDown(Engine::PointerEventData&) {
  releasedAtPress_ = false;
  // The press itself selects the field, which focuses it: what counts is the focus before it.
  if (!input_ || !focusedBefore_) return;
  Engine::EventSystem::Get().SetSelected(nullptr);
  input_->DeactivateInputField();
  releasedAtPress_ = true;
}

void MobileInput::OnPointerClick(Engine::PointerEventData&) {
  keepReleased_ = releasedAtPress_;
  releasedAtPress_ = false;
}

void MobileInput::LateUpdate() {
  // The exchange stands first so that the request is spent even when the field is already
  // unfocused, and cannot close a later focus.
  if (std::exchange(keepReleased_, false) && input_ && input_->isFocused()) {
    if (Engine::EventSystem::Get().currentSelected() == &sceneObject()) Engine::EventSystem::Get().SetSelected(nullptr);
    input_->DeactivateInputField();
  }
  focusedBefore_ = input_ && input_->isFocused();
}

}  // namespace Velmora::Support
