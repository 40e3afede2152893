/*
 * Holds a value between 0 and 1 and mirrors it in the right anchor of the fill rectangle. Presses
 * and drags go through FollowPointer into SetValue, which clamps, stores, resizes the bar and then
 * tells listeners; SetValueWithoutNotify does the same without the last step.
 */
#include "engine/ui/Slider.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/SceneObject.h"
#include "engine/scene/TypeRegistry.h"
#include "engine/ui/EventSystem.h"

namespace Engine {

namespace {
// Every comparison with NaN is false, so std::clamp would pass it through.
float Clamp01(float value) { return std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f); }
}  // namespace

void Slider::Bind(TypeBinder<Slider>& type) {
  type.Field("value", &Slider::value_)
      .Field("interactable", &Slider::interactable)
      .Field("fillRect", &Slider::fillRect)
      .Field("onValueChanged", &Slider::onValueChanged);
  type.Method("SetValue", &Slider::SetValue);
}

void Slider::SetValue(float value) {
  float clamped = Clamp01(value);
  // An unchanged value ends here, so a listener that sets the same value again does not recurse.
  if (clamped == value_) return;
  value_ = clamped;
  UpdateFill();
  onValueChanged.Invoke();
}

void Slider::SetValueWithoutNotify(float value) {
  value_ = Clamp01(value);
  UpdateFill();
}

void Slider::UpdateFill() {
  SceneObject* fill = fillRect.get();
  RectTransform* rect = fill ? fill->rectTransform() : nullptr;
  if (!rect) return;
  rect->anchorMin = {0, 0};
  rect->anchorMax = {value_, 1};
}

// A slider is dragged at once, without waiting for the drag threshold.
void Slider::OnInitializePotentialDrag(PointerEventData& eventData) { eventData.useDragThreshold = false; }

void Slider::FollowPointer(const PointerEventData& eventData) {
  const RectTransform* rect = sceneObject().rectTransform();
  if (!interactable || !isActiveAndEnabled() || !rect) return;
  const auto local = ScreenPointToLocal(sceneObject(), eventData.position);
  const Rect area = rect->rect();
  if (!local || area.width <= 0) return;
  // With xMin -100 and width 200, x 50 gives 0.75; SetValue clamps pointers beyond either end.
  SetValue((local->x - area.xMin()) / area.width);
}

}  // namespace Engine
