#pragma once
// A slider: a value from 0 to 1 shown as a filled bar (progress displays,
// volume controls). Host code and tests set and read the value; a pointer
// pressed or dragged on an interactable slider sets it from where the pointer
// is across the slider's rectangle, left 0 to right 1 (EventSystem.h).
//
// The bar: `fillRect`, an object with a rectangle inside the slider's (an
// image, say), is stretched from the slider's left edge to the value: its
// anchors become (0, 0) to (value, 1), so with zero offsets it fills that
// part of the slider's rectangle. It follows every change of the value.
//
// Scene fields: "value" (clamped to 0..1 when read), "interactable" (false:
// pointers do not move it), "fillRect" (an object id), "onValueChanged"
// (event listeners, Event.h). Main thread only.

#include "engine/scene/Behaviour.h"
#include "engine/scene/Event.h"
#include "engine/scene/Object.h"
#include "engine/ui/EventHandlers.h"

namespace Engine {

template <class T>
class TypeBinder;

class Slider : public Behaviour,
               public IPointerDownHandler,
               public IInitializePotentialDragHandler,
               public IDragHandler {
 public:
  static constexpr const char* kTypeName = "Engine.UI.Slider";
  static void Bind(TypeBinder<Slider>& type);

  float value() const { return value_; }
  // Clamps `value` to 0..1 (NaN gives 0); invokes onValueChanged when the value changed.
  void SetValue(float value);
  // Sets the value without invoking onValueChanged (restoring a saved state).
  void SetValueWithoutNotify(float value);

  bool interactable = true;
  Ref<SceneObject> fillRect;  // the filled part of the bar; may be none
  Event onValueChanged;

  void Awake() override { UpdateFill(); }

  void OnPointerDown(PointerEventData& eventData) override { FollowPointer(eventData); }
  void OnInitializePotentialDrag(PointerEventData& eventData) override;
  void OnDrag(PointerEventData& eventData) override { FollowPointer(eventData); }

 private:
  void FollowPointer(const PointerEventData& eventData);
  void UpdateFill();
  float value_ = 0;
};

}  // namespace Engine
