// Tweens as a real C# script compiled against Velmora.dll makes them
// (tests/scripts/TweenScripts.cs): the script's getters, setters and
// completions run through the callback signatures start-up registers.
#include <gtest/gtest.h>

#include <string>

#include "bridge/Register.h"
#include "engine/anim/Tween.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Time.h"
#include "engine/script/ScriptDomain.h"
#include "tests/support/EngineTest.h"
#include "tests/support/ScriptTest.h"

namespace Velmora {
namespace {

// Frames of 1/8 s: the fade of 0.5 s takes four.
class ScriptTweenTest : public Engine::Testing::EngineTest {
 protected:
  ScriptTweenTest() : scripts(Testing::LoadTestScript("TweenScripts")) {
    if (Engine::ScriptDomain* domain = Engine::ScriptDomain::Get()) {  // as start-up does
      App::Register::Base(*domain);
      App::Register::Tweens(*domain);
    }
  }
  std::string Call(const char* method, const std::string& text = {}) {
    return Testing::CallWithTexts(scripts, "TweenScripts.Probe", method, {text});
  }
  Engine::ScriptAssembly scripts;
};

TEST_F(ScriptTweenTest, AFloatTweenAndASequenceRunTheScriptsCallbacksInOrder) {
  EXPECT_EQ(Call("StartFade"), "True True");
  EXPECT_EQ(Engine::Tween::ActiveCount(), 2u);
  Step(4);
  // OutQuad from 0.5 to 1: 0.5 + 0.5 * (1 - (1 - t)^2) at t = 1/4, 1/2, 3/4, 1.
  EXPECT_EQ(Call("Journal"), "v=0.71875|v=0.875|v=0.96875|v=1|faded, active=False|fade killed") << log.Text();
  Step(4);
  EXPECT_EQ(Call("Journal"),
            "v=0.71875|v=0.875|v=0.96875|v=1|faded, active=False|fade killed|call at 1|sequence done at 0");
  EXPECT_EQ(Engine::Tween::ActiveCount(), 0u);
  EXPECT_EQ(Call("KillHeld"), "False");  // an ended tween's handle ignores calls
}

TEST_F(ScriptTweenTest, AColourTweenStopsWithoutItsSetterWhenItsTargetGoes) {
  Engine::SceneObject& panel = Engine::SceneObject::Create("Panel");
  ASSERT_EQ(Testing::CallWithObjects(scripts, "TweenScripts.Probe", "StartTint", {&panel}), "made");
  Engine::Time::SetTimeScale(0);  // an unscaled tween moves while game time stands
  Step(2);
  EXPECT_EQ(Call("Journal"), "tint RGBA(1, 0.875, 0.875, 1)|tint RGBA(1, 0.75, 0.75, 1)");
  Engine::Destroy(panel);
  Step(2);
  EXPECT_EQ(Call("Journal"), "tint RGBA(1, 0.875, 0.875, 1)|tint RGBA(1, 0.75, 0.75, 1)|tint ended");

  // Killed with completing: the end value, then the completion (which throws: logged), then the end.
  Engine::SceneObject& other = Engine::SceneObject::Create("Other");
  ASSERT_EQ(Testing::CallWithObjects(scripts, "TweenScripts.Probe", "StartTint", {&other}), "made");
  EXPECT_EQ(Call("KillHeld", "complete"), "False");
  EXPECT_EQ(Call("Journal"), "tint RGBA(1, 0, 0, 1)|tint ended");
  EXPECT_EQ(log.Count(Engine::LogLevel::Error, "never completes"), 1) << log.Text();
}

}  // namespace
}  // namespace Velmora
