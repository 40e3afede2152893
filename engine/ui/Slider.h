#pragma once
// A slider: a value from 0 to 1 shown as a filled bar (progress displays,
// volume controls). The engine is headless: the slider holds its value so that
// host code and tests can set and read it.
//
// Scene fields: "value" (clamped to 0..1 when read), "onValueChanged" (event
// listeners, Event.h). Main thread only.

#include "engine/scene/Behaviour.h"
#include "engine/scene/Event.h"

namespace Engine {

template <class T>
class TypeBinder;

class Slider : public Behaviour {
 public:
  static constexpr const char* kTypeName = "Engine.UI.Slider";
  static void Bind(TypeBinder<Slider>& type);

  float value() const { return value_; }
  // Clamps `value` to 0..1 (NaN gives 0); invokes onValueChanged when the value changed.
  void SetValue(float value);
  // Sets the value without invoking onValueChanged (restoring a saved state).
  void SetValueWithoutNotify(float value);

  Event onValueChanged;

 private:
  float value_ = 0;
};

}  // namespace Engine
