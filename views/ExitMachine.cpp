/*
 * Acts on the animator whose state is being left, as runType says: switches it off or hands its
 * scene object to Engine::Destroy. The default branch takes DoNothing and any unknown number
 * alike.
 */
#include "views/ExitMachine.h"

#include "engine/anim/Animator.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/TypeRegistry.h"

namespace Velmora::State {

void ExitMachine::Bind(Engine::TypeBinder<ExitMachine>& type) { type.Field("runType", &ExitMachine::runType); }

void ExitMachine::OnStateExit(Engine::Animator& animator, const Engine::AnimatorStateInfo&, int) {
  switch (runType) {
    case ExitType::DisableAnimator:
      animator.SetEnabled(false);
      break;
    case ExitType::DestroySceneObject:
      Engine::Destroy(animator.sceneObject());
      break;
    default:
      break;
  }
}

}  // namespace Velmora::State
