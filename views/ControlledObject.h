#pragma once
// A controlled object: a behaviour that lists the view states in which its
// scene object is shown. A Controller tells it each new state; it then
// activates or deactivates its own scene object and does nothing else.
//
// Scene field "viewStates": an array of texts (default ["default"]), or null
// for "shown only when there is no state". Matching is exact and
// case-sensitive; an empty array matches no state at all.
//
// Absent values. A state or a list may be absent (null), which is not the same
// as empty: a std::optional field reads null as absent (engine/scene/FieldTraits.h).

#include <optional>
#include <string>
#include <vector>

#include "engine/scene/Behaviour.h"
#include "engine/scene/FieldTraits.h"

namespace Velmora::Support {

// A view state: absent (nullopt) is "no state", distinct from the empty text.
using ViewState = std::optional<std::string>;
using ViewStates = std::optional<std::vector<std::string>>;

class ControlledObject : public Engine::Behaviour {
 public:
  static constexpr const char* kTypeName = "Velmora.Support.ControlledObject";
  static void Bind(Engine::TypeBinder<ControlledObject>& type);  // viewStates

  // Shows the scene object exactly when ShownIn(viewStates, state).
  void OnStateChanged(const ViewState& state);

  // Absent list: shown when the state is empty or absent. One element: shown
  // in that state. Otherwise: shown in any listed state (none for an empty list).
  static bool ShownIn(const ViewStates& viewStates, const ViewState& state);

  const ViewStates& viewStates() const { return viewStates_; }
  void SetViewStates(ViewStates viewStates) { viewStates_ = std::move(viewStates); }  // objects built in code

 private:
  ViewStates viewStates_ = std::vector<std::string>{"default"};
};

}  // namespace Velmora::Support
