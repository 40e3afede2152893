/*
 * Switches a scene object on or off by matching each new view state against a stored list. The
 * state is not remembered, so a list set later takes effect at the next OnStateChanged.
 */
#include "views/ControlledObject.h"

#include <algorithm>

#include "engine/scene/SceneObject.h"
#include "engine/scene/TypeRegistry.h"

namespace Velmora::Support {

void ControlledObject::Bind(Engine::TypeBinder<ControlledObject>& type) {
  type.Field("viewStates", &ControlledObject::viewStates_);
}

bool ControlledObject::ShownIn(const ViewStates& viewStates, const ViewState& state) {
  if (!viewStates) return !state || state->empty();
  // Also guards the dereference of `state` below.
  if (!state) return false;
  return std::find(viewStates->begin(), viewStates->end(), *state) != viewStates->end();
}

void ControlledObject::OnStateChanged(const ViewState& state) {
  sceneObject().SetActive(ShownIn(viewStates_, state));
}

}  // namespace Velmora::Support
