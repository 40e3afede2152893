#pragma once
// Tapping a focused text field closes the on-screen keyboard: a press on the
// input field of this object, while the field has the focus (as the last frame
// ended: the press itself selects and focuses the field), clears the event
// system's selection, so the field loses the focus.
//
// The field takes the focus on a click (engine/ui/InputField.h), which comes
// with the release of that same press; that click would give the focus right
// back, so a click that ends such a press leaves the field unfocused at the end
// of its frame. A press on an unfocused field focuses it as usual.
//
// Needs an input field on its object (found when it starts; without one it
// does nothing). No scene fields. Main thread only.

#include "engine/scene/Behaviour.h"
#include "engine/scene/Object.h"
#include "engine/ui/EventHandlers.h"

namespace Engine {
class InputField;
}

namespace Velmora::Support {

class MobileInput : public Engine::Behaviour, public Engine::IPointerDownHandler, public Engine::IPointerClickHandler {
 public:
  static constexpr const char* kTypeName = "Velmora.Support.MobileInput";
  static void Bind(Engine::TypeBinder<MobileInput>&) {}

  void OnPointerDown(Engine::PointerEventData& eventData) override;
  void OnPointerClick(Engine::PointerEventData& eventData) override;

 protected:
  void Start() override;
  void LateUpdate() override;

 private:
  Engine::Ref<Engine::InputField> input_;
  bool focusedBefore_ = false;    // the field's focus at the end of the last frame
  bool releasedAtPress_ = false;  // this press took the focus away
  bool keepReleased_ = false;     // its click came: undo the focus it gave back
};

}  // namespace Velmora::Support
