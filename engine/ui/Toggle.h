#pragma once
// A toggle: a control that is on or off (a check box, a tab) and flips when clicked.
// In a ToggleGroup at most one toggle is on; turning one on turns the others off.
//
// Scene fields: "isOn", "interactable", "group" (local id of an object with a
// ToggleGroup), "onValueChanged" (event listeners, Event.h). Main thread only.

#include "engine/scene/Behaviour.h"
#include "engine/scene/Event.h"
#include "engine/ui/EventHandlers.h"

namespace Engine {

template <class T>
class TypeBinder;
class ToggleGroup;

class Toggle : public Behaviour, public IPointerClickHandler {
 public:
  static constexpr const char* kTypeName = "Engine.UI.Toggle";
  static void Bind(TypeBinder<Toggle>& type);

  bool isOn() const { return isOn_; }
  // Sets the state and invokes onValueChanged when it changed. In a group that does
  // not allow switching off, the toggle that is on cannot be turned off this way.
  void SetIsOn(bool value);
  void SetIsOnWithoutNotify(bool value);
  // Joins `group` (nullptr: none), leaving the old one.
  void SetGroup(ToggleGroup* group);
  ToggleGroup* group() const;

  // A click of the pointer event system, when interactable: flips the state.
  void OnPointerClick(PointerEventData& eventData) override;

  bool interactable = true;
  Event onValueChanged;

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class ToggleGroup;
  void Set(bool value, bool notify);
  bool isOn_ = false;
  Ref<ToggleGroup> group_;
};

}  // namespace Engine
