/*
 * Checks that a caption can be read and written on a button and on a check through the Text found
 * below the control. Tests build their controls under the canvas, act through SetText or a
 * simulated click, and compare the control's answer with the label looked up in the scene by path.
 */
#include "ui/Caption.h"

#include <gtest/gtest.h>

#include "engine/ui/Text.h"
#include "tests/engine/ui/PointerTest.h"
#include "ui/Button.h"
#include "ui/Check.h"

namespace Velmora::UI {
namespace {

using Engine::SceneObject;

class CaptionTest : public Engine::Testing::PointerTest {
 protected:
  CaptionTest() {
    Engine::TypeRegistry::Register<UI::Button>();
    Engine::TypeRegistry::Register<Check>();
  }
  // A 200x100 control in the screen's centre whose label is a grandchild ("Face/Label").
  template <class Control>
  Control& MakeCaptioned(const char* name) {
    SceneObject& object = Make(name, nullptr, {0, 0}, {200, 100});
    SceneObject& face = Make("Face", &object, {0, 0}, {200, 100}, false);
    Make("Label", &face, {0, 0}, {200, 100}, false).AddBehaviour<Engine::Text>().text = "old";
    return object.AddBehaviour<Control>();
  }
};

TEST_F(CaptionTest, WritingBeforeAnyReadFindsTheGrandchildLabel) {
  UI::Button& button = MakeCaptioned<UI::Button>("Play");
  Check& check = MakeCaptioned<Check>("Sound");
  // Nothing has looked the label up yet, so the SetText below has to find it by itself; a read
  // placed before it would hide a failure there.
  EXPECT_FALSE(button.textField);
  button.SetText("Start");
  check.SetText("Music");
  auto* label = SceneObject::Find("Canvas/Play/Face/Label")->GetBehaviour<Engine::Text>();
  EXPECT_EQ(label->text, "Start");
  EXPECT_EQ(button.GetTextField(), label);
  EXPECT_EQ(button.textField.get(), label) << "remembered";
  EXPECT_EQ(check.Text(), "Music");
  EXPECT_EQ(SceneObject::Find("Canvas/Sound/Face/Label")->GetBehaviour<Engine::Text>()->text, "Music");
}

TEST_F(CaptionTest, AControlWithoutALabelHasNoCaption) {
  UI::Button& button = Make("Bare", nullptr, {0, 0}, {200, 100}).AddBehaviour<UI::Button>();
  button.SetText("ignored");
  EXPECT_EQ(button.Text(), std::nullopt);
  EXPECT_EQ(button.GetTextField(), nullptr);
}

TEST_F(CaptionTest, TheCaptionedButtonStillClicks) {
  UI::Button& button = MakeCaptioned<UI::Button>("Play");
  int clicks = 0;
  button.onClick.AddListener([&] { ++clicks; });
  Step();
  // The control is 200x100 around (400, 300), so it spans x 300 to 500 and y 250 to 350; (100,
  // 100) lies outside and leaves the count at 1.
  Click({400, 300});
  EXPECT_EQ(clicks, 1);
  Click({100, 100});  // beside it
  EXPECT_EQ(clicks, 1);
}

}  // namespace
}  // namespace Velmora::UI
