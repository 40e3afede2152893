/*
 * Keeps on/off controls and lets a group hold at most one of its registered members on. Toggle's
 * own changes pass through Set, which applies the group's rule and then has TurnedOn switch the
 * others off. Enabling, disabling and regrouping keep the group's list of raw pointers current.
 * The group writes isOn_ directly on its members, because Set would refuse to turn one off when
 * allowSwitchOff is false.
 */
#include "engine/ui/Toggle.h"

#include <algorithm>

#include "engine/scene/TypeRegistry.h"
#include "engine/ui/ToggleGroup.h"

namespace Engine {

void Toggle::Bind(TypeBinder<Toggle>& type) {
  type.Field("isOn", &Toggle::isOn_)
      .Field("interactable", &Toggle::interactable)
      .Field("group", &Toggle::group_)
      .Field("onValueChanged", &Toggle::onValueChanged);
  type.Method("SetIsOn", &Toggle::SetIsOn);
}

ToggleGroup* Toggle::group() const { return group_.get(); }
void Toggle::SetIsOn(bool value) { Set(value, true); }
void Toggle::SetIsOnWithoutNotify(bool value) { Set(value, false); }

void Toggle::Set(bool value, bool notify) {
  if (value == isOn_) return;
  ToggleGroup* group = group_.get();
  const bool grouped = group && isActiveAndEnabled();
  if (grouped && !value && !group->allowSwitchOff) return;  // the group keeps one on
  // Stored before the group acts, so listeners of the toggles being turned off already see this
  // one on; its own listeners run last.
  isOn_ = value;
  if (grouped && value) group->TurnedOn(*this, notify);
  if (notify) onValueChanged.Invoke();
}

void Toggle::SetGroup(ToggleGroup* group) {
  if (group_.get() == group) return;
  // A disabled toggle is not in the list; OnEnable will register it with whichever group it then
  // has.
  if (ToggleGroup* old = group_.get(); old && isActiveAndEnabled()) old->Unregister(*this);
  group_ = group;
  if (group && isActiveAndEnabled()) {
    group->Register(*this);
    // A toggle that joins while on wins over the one that was on.
    if (isOn_) group->TurnedOn(*this, true);
  }
}

void Toggle::OnPointerClick(PointerEventData&) {
  if (interactable && isActiveAndEnabled()) SetIsOn(!isOn_);
}

void Toggle::OnEnable() {
  if (ToggleGroup* group = group_.get()) group->Register(*this);
}

void Toggle::OnDisable() {
  if (ToggleGroup* group = group_.get()) group->Unregister(*this);
}

void ToggleGroup::Bind(TypeBinder<ToggleGroup>& type) {
  type.Field("allowSwitchOff", &ToggleGroup::allowSwitchOff);
  type.Method("SetAllTogglesOff", &ToggleGroup::SetAllTogglesOff);
}

bool ToggleGroup::AnyTogglesOn() const {
  return std::any_of(toggles_.begin(), toggles_.end(), [](const Toggle* t) { return t->isOn(); });
}

std::vector<Toggle*> ToggleGroup::ActiveToggles() const {
  std::vector<Toggle*> on;
  for (Toggle* t : toggles_)
    if (t->isOn()) on.push_back(t);
  return on;
}

void ToggleGroup::SetAllTogglesOff() {
  // Walks a copy, since a listener that enables, disables or regroups a toggle changes toggles_
  // during the loop.
  for (Toggle* t : std::vector<Toggle*>(toggles_)) {
    if (!t->isOn_) continue;
    t->isOn_ = false;
    t->onValueChanged.Invoke();
  }
}

void ToggleGroup::Start() {
  // A scene may set several on, or none: keep the first that is on, or turn the first on.
  std::vector<Toggle*> on = ActiveToggles();
  // Order is that of registration: with A off, B on and C on, B stays and C goes off.
  if (!on.empty())
    TurnedOn(*on.front(), true);
  else if (!allowSwitchOff && !toggles_.empty())
    toggles_.front()->SetIsOn(true);
}

void ToggleGroup::Register(Toggle& toggle) {
  if (std::find(toggles_.begin(), toggles_.end(), &toggle) == toggles_.end()) toggles_.push_back(&toggle);
}

void ToggleGroup::Unregister(Toggle& toggle) { std::erase(toggles_, &toggle); }

void ToggleGroup::TurnedOn(Toggle& toggle, bool notify) {
  for (Toggle* other : std::vector<Toggle*>(toggles_)) {
    if (other == &toggle || !other->isOn_) continue;
    other->isOn_ = false;
    if (notify) other->onValueChanged.Invoke();
  }
}

}  // namespace Engine
