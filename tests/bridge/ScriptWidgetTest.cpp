// The widgets and the easter egg as a real C# script compiled against
// Velmora.dll uses them (tests/scripts/WidgetScripts.cs): what the script sets
// is what the widget holds, and clicks through the pointer event system then
// act on what the script set.
#include <gtest/gtest.h>

#include <string>

#include "engine/anim/SkeletonGraphic.h"
#include "engine/assets/AssetStore.h"
#include "engine/scene/Time.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "support/Egg.h"
#include "tests/engine/ui/PointerTest.h"
#include "tests/support/ScriptTest.h"
#include "ui/Button.h"
#include "ui/Check.h"
#include "ui/CheckGroup.h"
#include "ui/ClickPlay.h"

namespace Velmora {
namespace {

using Engine::SceneObject;

class ScriptWidgetTest : public Engine::Testing::PointerTest {
 protected:
  ScriptWidgetTest() : scripts(Testing::LoadTestScript("WidgetScripts")) {}
  // This body runs before the scripts member and the pointer fixture are torn down. The asset
  // store is static, so what a test leaves in it would reach the next one.
  ~ScriptWidgetTest() override { Engine::AssetStore::Clear(); }
  std::string Call(const char* method, SceneObject& panel) {
    return Testing::CallWithObjects(scripts, "WidgetScripts.Probe", method, {&panel});
  }
  Engine::ScriptAssembly scripts;
};

TEST_F(ScriptWidgetTest, CaptionsAreReadAndWrittenAndTheButtonStillClicks) {
  // The canvas centre is at (400, 300) on the screen, so this button spans 300..500 by 250..350
  // and the click below lands on it. Its label sits two levels down, under Face, while the label
  // of Sound is a direct child; the text field has to be found in both.
  SceneObject& play = Make("Play", nullptr, {0, 0}, {200, 100});
  Make("Label", &Make("Face", &play, {0, 0}, {200, 100}, false), {0, 0}, {200, 100}, false)
      .AddBehaviour<Engine::Text>();
  auto& button = play.AddBehaviour<UI::Button>();
  SceneObject& sound = Make("Sound", nullptr, {0, 200}, {100, 50});
  Make("Label", &sound, {0, 0}, {100, 50}, false).AddBehaviour<Engine::Text>();
  auto& check = sound.AddBehaviour<UI::Check>();
  Make("Bare", nullptr, {0, -200}, {100, 50}).AddBehaviour<UI::Button>();
  Step();
  // The canvas object is passed, not one widget, so that one script call can reach all three.
  EXPECT_EQ(Call("Caption", canvas->sceneObject()), "True|Start|True|Music|True|True|True");
  EXPECT_EQ(button.GetTextField()->text, "Start");
  EXPECT_EQ(check.GetTextField()->text, "Music");
  EXPECT_TRUE(check.isOn());
  Click({400, 300});
  EXPECT_EQ(Testing::CallWithTexts(scripts, "WidgetScripts.Probe", "Clicks", {}), "1");
}

TEST_F(ScriptWidgetTest, AGroupIsSelectedByIndexAndItsControllerFollows) {
  SceneObject& tabs = Make("Tabs", nullptr, {0, 0}, {300, 100}, false);
  auto& group = tabs.AddBehaviour<UI::CheckGroup>();
  // The tabs are centred at -100, 0 and 100 and are 100 wide, so they fill the 300 of the parent
  // side by side.
  for (int i = 0; i < 3; ++i)
    Make("Tab" + std::to_string(i), &tabs, {-100.0f + 100.0f * i, 0}, {100, 100})
        .AddBehaviour<Engine::Toggle>()
        .SetGroup(&group);
  Step();
  EXPECT_EQ(Call("Select", tabs), "0:0:Tabs|2:2|-1:True|False");
  // The script's last selection is -1, which leaves the controller with no state at all, not with
  // an empty string.
  EXPECT_EQ(group.controller._state, std::nullopt);
}

TEST_F(ScriptWidgetTest, ClickPlayIsWiredFromTheScript) {
  SceneObject& taps = Make("Taps", nullptr, {0, 0}, {800, 600}, false);
  auto& play = taps.AddBehaviour<UI::ClickPlay>();
  // Starts inactive, so that its being active at the end can only come from what follows.
  Make("Marker", &taps, {0, 0}, {20, 20}).SetActive(false);
  Make("Effect", &taps, {0, 0}, {20, 20}, false).AddBehaviour<Engine::SkeletonGraphic>().startingAnimation = "pop";
  EXPECT_EQ(Call("Wire", taps), "True|Marker|pop");
  ASSERT_TRUE(play.target);
  Step();
  Engine::InputEvent touch;
  touch.kind = Engine::InputEvent::Kind::TouchBegan;
  touch.position = {500, 400};
  Engine::Input::Post(touch);
  // The same event is posted again with its position kept, so the touch ends where it began.
  touch.kind = Engine::InputEvent::Kind::TouchEnded;
  Engine::Input::Post(touch);
  Step(2);
  EXPECT_TRUE(play.target->activeSelf());
  // The touch at (500, 400) less the canvas centre (400, 300) gives (100, 100) in the parent's
  // space.
  EXPECT_EQ(play.target->transform().localPosition, (Engine::Vector3{100, 100, 0}));
}

TEST_F(ScriptWidgetTest, TheEggTakesTheScriptsBurst) {
  auto& egg = Make("Egg", nullptr, {0, 0}, {200, 100}).AddBehaviour<Support::Egg>();
  // The text shows the burst as 6 clicks at 0.2 and then as 2 at 0.5, so the clicks below depend
  // on the script's values.
  EXPECT_EQ(Call("Quicken", egg.sceneObject()), "6:0.2|2:0.5|128x128|True");
  Step();
  Click({400, 300});
  // A gap of 0.5 s is longer than 0.2 but still within the script's 0.5, so the limit itself
  // counts as quick.
  Step(2);  // 0.5 s after the first
  Click({400, 300});
  EXPECT_FALSE(SceneObject::Find("Canvas/egg"));
  Click({400, 300});
  EXPECT_TRUE(SceneObject::Find("Canvas/egg")) << "the third click, two quick ones after the first";
}

}  // namespace
}  // namespace Velmora
