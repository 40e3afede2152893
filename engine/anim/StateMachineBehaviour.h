#pragma once
// A state hook: code attached to one state of an animator, told when that state
// is entered and when it is left. Views use it to finish work when an opening
// or closing animation stops being the current state.
//
// Hooks belong to the animator. They are attached in code
// (Animator::AddStateBehaviour) or declared on a state in the animator's scene
// form by a registered type name with field values, as behaviours are (see
// Animator.h). Copying an animator copies the hooks of registered types, each
// with its fields, through the type registry; a hook of an unregistered type
// is not copied (a warning says so). OnStateEnter may call Play on the
// animator (the later call wins); a Play from OnStateExit is overridden by the
// Play that is leaving the state. Errors escaping a hook are logged and do not
// stop the animator. Main thread only.

#include "engine/scene/Object.h"

namespace Engine {

class Animator;
struct AnimatorStateInfo;

class StateMachineBehaviour : public Object {
 public:
  StateMachineBehaviour() : Object(IdSpace::Asset) {}

  // The state became the layer's current state while the animator was active
  // (Play, or the animator becoming active with this state current).
  virtual void OnStateEnter(Animator& animator, const AnimatorStateInfo& state, int layerIndex) {}
  // The state stopped being current: another state was played on the layer, or
  // the animator was disabled, deactivated or destroyed. `state` is as it was left.
  virtual void OnStateExit(Animator& animator, const AnimatorStateInfo& state, int layerIndex) {}
};

}  // namespace Engine
