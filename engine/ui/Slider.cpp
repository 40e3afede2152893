#include "engine/ui/Slider.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/TypeRegistry.h"

namespace Engine {

namespace {
float Clamp01(float value) { return std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f); }
}  // namespace

void Slider::Bind(TypeBinder<Slider>& type) {
  type.Field("value", &Slider::value_).Field("onValueChanged", &Slider::onValueChanged);
  type.Method("SetValue", &Slider::SetValue);
}

void Slider::SetValue(float value) {
  float clamped = Clamp01(value);
  if (clamped == value_) return;
  value_ = clamped;
  onValueChanged.Invoke();
}

void Slider::SetValueWithoutNotify(float value) { value_ = Clamp01(value); }

}  // namespace Engine
