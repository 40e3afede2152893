#include "views/ExitMachine.h"

#include <gtest/gtest.h>

#include "engine/anim/Animator.h"
#include "engine/scene/SceneObject.h"
#include "tests/support/EngineTest.h"

namespace Velmora::State {
namespace {

using Engine::Animator;
using Engine::Ref;
using Engine::SceneObject;

// A view's root: "Idle" (the default) and a half-second "Close" that carries the hook.
class ExitMachineTest : public Engine::Testing::EngineTest {
 protected:
  Animator& MakeView(ExitType runType) {
    SceneObject& view = SceneObject::Create("View");
    Animator& animator = view.AddBehaviour<Animator>();
    int base = animator.AddLayer("Base", "Idle");
    animator.AddState(base, "Idle", 1, /*loop=*/true);
    animator.AddState(base, "Close", 0.5f);
    EXPECT_NE(animator.AddStateBehaviour<ExitMachine>("Close", base, runType), nullptr);
    Step();
    return animator;
  }
};

TEST_F(ExitMachineTest, LeavingTheHookedStateDoesWhatItsRunTypeSays) {
  enum class After { Enabled, Disabled, Gone };  // the animator once "Close" is left
  struct Case {
    ExitType runType;
    After animator;
  };
  for (Case c : {Case{ExitType::DoNothing, After::Enabled}, Case{ExitType::DisableAnimator, After::Disabled},
                 Case{ExitType::DestroySceneObject, After::Gone}, Case{static_cast<ExitType>(7), After::Enabled}}) {
    SCOPED_TRACE(static_cast<int>(c.runType));
    Animator& animator = MakeView(c.runType);
    Ref<SceneObject> view = &animator.sceneObject();
    Ref<Animator> alive = &animator;
    animator.Play("Close");
    Step(8);  // the closing animation ends but stays current: nothing yet
    ASSERT_TRUE(view);
    EXPECT_TRUE(animator.enabled());

    animator.Play("Idle");
    Step();
    // The object and its animator go together or stay together, whatever the run type.
    ASSERT_EQ(static_cast<bool>(view), c.animator != After::Gone);
    ASSERT_EQ(static_cast<bool>(alive), c.animator != After::Gone);
    if (c.animator != After::Gone) {
      EXPECT_EQ(alive->enabled(), c.animator == After::Enabled);
      Engine::Destroy(view.get());
    }
    Step();
  }
  EXPECT_TRUE(log.lines().empty()) << log.Text();
}

TEST_F(ExitMachineTest, LeavingOtherStatesDoesNothing) {
  Animator& animator = MakeView(ExitType::DestroySceneObject);
  Ref<SceneObject> view = &animator.sceneObject();
  animator.Play("Idle");  // leaves "Idle", not "Close"
  Step();
  EXPECT_TRUE(view);
}

// The hooked state is also left when the animator stops: the hook must not
// trip over the stop that caused it.
TEST_F(ExitMachineTest, StoppingTheAnimatorInTheHookedStateRunsTheHook) {
  struct Case {
    ExitType runType;
    bool destroyObject;  // else the animator is disabled
  };
  for (Case c : {Case{ExitType::DisableAnimator, false}, Case{ExitType::DisableAnimator, true},
                 Case{ExitType::DestroySceneObject, false}, Case{ExitType::DestroySceneObject, true}}) {
    Animator& animator = MakeView(c.runType);
    Ref<SceneObject> view = &animator.sceneObject();
    animator.Play("Close");
    Step();
    if (c.destroyObject)
      Engine::Destroy(view.get());
    else
      animator.SetEnabled(false);
    Step();
    SCOPED_TRACE(static_cast<int>(c.runType) * 10 + c.destroyObject);
    EXPECT_EQ(static_cast<bool>(view), !c.destroyObject && c.runType == ExitType::DisableAnimator);
    if (view) {
      EXPECT_FALSE(animator.enabled());
      animator.SetEnabled(true);  // starts again from the default state
      Step();
      EXPECT_EQ(animator.GetCurrentAnimatorStateInfo(0).name, "Idle");
      Engine::Destroy(view.get());
      Step();
    }
  }
  EXPECT_TRUE(log.lines().empty()) << log.Text();
}

}  // namespace
}  // namespace Velmora::State
