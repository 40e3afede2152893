#include "views/ExitMachine.h"

#include "engine/anim/Animator.h"
#include "engine/scene/SceneObject.h"

namespace Velmora::State {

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
