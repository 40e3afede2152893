#pragma once
// A toggle group: of its toggles (those whose "group" names it, enabled on
// active objects) at most one is on. Turning one on turns the one that was on
// off. Unless `allowSwitchOff`, one is always on: clicking it leaves it on, and
// when the group starts with none on, its first toggle is turned on.
//
// Scene fields: "allowSwitchOff". Main thread only.

#include <vector>

#include "engine/scene/Behaviour.h"

namespace Engine {

template <class T>
class TypeBinder;
class Toggle;

class ToggleGroup : public Behaviour {
 public:
  static constexpr const char* kTypeName = "Engine.UI.ToggleGroup";
  static void Bind(TypeBinder<ToggleGroup>& type);

  bool allowSwitchOff = false;

  bool AnyTogglesOn() const;
  std::vector<Toggle*> ActiveToggles() const;  // those that are on
  const std::vector<Toggle*>& toggles() const { return toggles_; }
  // Turns every toggle off, allowSwitchOff or not, telling each one's listeners.
  void SetAllTogglesOff();

 protected:
  void Start() override;

 private:
  friend class Toggle;
  void Register(Toggle& toggle);
  void Unregister(Toggle& toggle);
  void TurnedOn(Toggle& toggle, bool notify);  // turns the others off
  std::vector<Toggle*> toggles_;
};

}  // namespace Engine
