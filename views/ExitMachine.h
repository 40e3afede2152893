#pragma once
// An exit hook for an animator state: when the animator leaves the state that
// carries it, it does nothing, disables the animator, or destroys the
// animator's scene object. A view with a "Close" state carries the destroying
// kind there, so the view ends once its closing animation is left (a "next"
// state on "Close" leaves it when the animation ends; see Animator.h).
//
// Declared on a state in a scene file or template,
//   "behaviours": [ { "type": "Velmora.State.ExitMachine", "fields": { "runType": 2 } } ]
// or attached in code (Animator::AddStateBehaviour<ExitMachine>(state, layer,
// ExitType::DestroySceneObject)); a copied animator gets its own copy. Scene
// field "runType": the ExitType's number. A run type outside the enumeration
// does nothing. Destroying is the engine's usual deferred destruction: the
// object goes at the end of the frame.

#include <cstdint>

#include "engine/anim/StateMachineBehaviour.h"

namespace Engine {
template <class T>
class TypeBinder;
}  // namespace Engine

namespace Velmora::State {

enum class ExitType : int32_t {
  DoNothing = 0,
  DisableAnimator = 1,
  DestroySceneObject = 2,
};

class ExitMachine : public Engine::StateMachineBehaviour {
 public:
  static constexpr const char* kTypeName = "Velmora.State.ExitMachine";
  static void Bind(Engine::TypeBinder<ExitMachine>& type);  // runType

  explicit ExitMachine(ExitType runType = ExitType::DoNothing) : runType(runType) {}

  ExitType runType;  // what leaving the state does

  void OnStateExit(Engine::Animator& animator, const Engine::AnimatorStateInfo& state, int layerIndex) override;
};

}  // namespace Velmora::State
