#pragma once
// A check group: the engine's toggle group, selected by index, which reports
// the selection as the state of its own Controller (views/Controller.h): the
// decimal index of the selected toggle, or no state when none is.
//
// The toggles counted are those among this object's active descendants, in
// hierarchy order. At start the controller takes this object's name; then,
// when `chooseOne` is set and no toggle was on in the scene, the first toggle
// is selected (state "0"); otherwise the controller applies the state it has.
// A user's click changes the toggles through the toggle group only; the
// controller's state follows SetSelectedIndex (and the start), not clicks.
//
// Scene fields: those of Engine.UI.ToggleGroup, "chooseOne" (default true),
// "controller" (views/Controller.h's form; its gameObject stays empty, so it
// only shows and hides its objects). Main thread only.

#include <cstdint>
#include <vector>

#include "engine/ui/Toggle.h"
#include "engine/ui/ToggleGroup.h"
#include "views/Controller.h"

namespace Velmora::UI {

class CheckGroup : public Engine::ToggleGroup {
 public:
  static constexpr const char* kTypeName = "Velmora.UI.CheckGroup";
  static void Bind(Engine::TypeBinder<CheckGroup>& type);

  bool chooseOne = true;  // exactly one toggle must be on
  Support::Controller controller;

  // The index of the first toggle that is on; -1 when none is.
  int32_t SelectedIndex() const;
  // In range: that toggle is switched on (the group switches the others off)
  // and the controller's state becomes the index. Out of range: nothing when
  // `chooseOne` is set or the group does not allow switching off; otherwise
  // every toggle is switched off and the controller has no state.
  void SetSelectedIndex(int32_t index);

 protected:
  void Start() override;

 private:
  std::vector<Engine::Toggle*> Toggles() const;
};

}  // namespace Velmora::UI
