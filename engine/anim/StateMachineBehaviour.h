#pragma once
// A state hook: code attached to one state of an animator, told when that state
// is entered and when it is left. Views use it to finish work when an opening
// or closing animation stops being the current state.
//
// Hooks are attached in code (Animator::AddStateBehaviour) and belong to the
// animator; cloning an animator copies its layers and states but not its hooks.
// OnStateEnter may call Play on the animator (the later call wins); a Play
// from OnStateExit is overridden by the Play that is leaving the state. Errors escaping a
// hook are logged and do not stop the animator. Main thread only.

namespace Engine {

class Animator;
struct AnimatorStateInfo;

class StateMachineBehaviour {
 public:
  virtual ~StateMachineBehaviour() = default;

  // The state became the layer's current state while the animator was active
  // (Play, or the animator becoming active with this state current).
  virtual void OnStateEnter(Animator& animator, const AnimatorStateInfo& state, int layerIndex) {}
  // The state stopped being current: another state was played on the layer, or
  // the animator was disabled, deactivated or destroyed. `state` is as it was left.
  virtual void OnStateExit(Animator& animator, const AnimatorStateInfo& state, int layerIndex) {}
};

}  // namespace Engine
