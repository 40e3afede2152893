// A skeleton graphic as a real C# script compiled against Velmora.dll plays
// it (tests/scripts/SkeletonScripts.cs): tracks set and queued from the
// script, completions reaching the script's listeners.
#include <gtest/gtest.h>

#include <string>

#include "bridge/Register.h"
#include "engine/anim/SkeletonData.h"
#include "engine/anim/SkeletonGraphic.h"
#include "engine/scene/SceneObject.h"
#include "engine/script/ScriptDomain.h"
#include "tests/support/EngineTest.h"
#include "tests/support/ScriptTest.h"

namespace Velmora {
namespace {

class ScriptSkeletonTest : public Engine::Testing::EngineTest {
 protected:
  ScriptSkeletonTest() : scripts(Testing::LoadTestScript("SkeletonScripts")) {
    if (Engine::ScriptDomain* domain = Engine::ScriptDomain::Get()) App::Register::Base(*domain);  // as start-up does
  }
  std::string Call(const char* method, Engine::SceneObject& puppet) {
    return Testing::CallWithObjects(scripts, "SkeletonScripts.Probe", method, {&puppet});
  }
  Engine::ScriptAssembly scripts;
};

TEST_F(ScriptSkeletonTest, AScriptPlaysAnimationsAndHearsThemComplete) {
  std::string error;
  auto data = Engine::SkeletonData::FromJson(
      R"({"bones": [{"name": "root"}], "animations": {"click": {"duration": 0.5}, "idle": {"duration": 0.25}}})",
      "puppet", nullptr, error);
  ASSERT_TRUE(data) << error;
  Engine::SceneObject& puppet = Engine::SceneObject::Create("Puppet");
  puppet.AddBehaviour<Engine::SkeletonGraphic>().SetSkeletonData(data);
  EXPECT_EQ(Call("Play", puppet), "True True False click 0");
  EXPECT_TRUE(log.Contains("no animation 'dance'"));
  Step(2);  // 1/4 s at twice the speed: "click" completes and "idle" takes over
  EXPECT_EQ(Call("Journal", puppet), "again click|click now idle");
  Step(1);
  EXPECT_EQ(Call("Journal", puppet), "again click|click|again idle|idle now idle");
}

}  // namespace
}  // namespace Velmora
