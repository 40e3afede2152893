// The controls as the pointer event system drives them.
#include <gtest/gtest.h>

#include "engine/ui/EventSystem.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/ToggleGroup.h"
#include "tests/engine/ui/PointerTest.h"

namespace Engine {
namespace {

class PointerControlTest : public Testing::PointerTest {
 protected:
  // Three toggles side by side in a group, at screen x 200, 400 and 600.
  ToggleGroup& MakeGroup(bool allowSwitchOff) {
    SceneObject& row = Make("Row", nullptr, {0, 0}, {600, 100}, /*image=*/false);
    auto& group = row.AddBehaviour<ToggleGroup>();
    group.allowSwitchOff = allowSwitchOff;
    for (int i = 0; i < 3; ++i) {
      auto& toggle = Make("T" + std::to_string(i), &row, {-200.0f + 200.0f * static_cast<float>(i), 0}, {100, 100})
                         .AddBehaviour<Toggle>();
      toggle.SetGroup(&group);
      toggle.onValueChanged.AddListener([this, &toggle] {
        events.push_back(toggle.sceneObject().name + (toggle.isOn() ? ":on" : ":off"));
      });
      toggles.push_back(&toggle);
    }
    return group;
  }
  std::vector<Toggle*> toggles;

  // A 200x200 viewport in the screen's centre (300..500 x 200..400) showing a
  // 200x1000 content whose top rests at the viewport's top (anchored y 0; 800 pixels hidden).
  ScrollRect& MakeScrollView(MovementType movement) {
    SceneObject& view = Make("View", nullptr, {0, 0}, {200, 200});
    view.AddBehaviour<RectMask2D>();
    SceneObject& content = Make("Content", &view, {0, 0}, {200, 1000}, /*image=*/false);
    content.rectTransform()->anchorMin = content.rectTransform()->anchorMax = {0.5f, 1};
    content.rectTransform()->pivot = {0.5f, 1};
    auto& scroll = view.AddBehaviour<ScrollRect>();
    scroll.content = &content;
    scroll.horizontal = false;
    scroll.inertia = false;
    scroll.movementType = movement;
    scroll.onValueChanged.AddListener([this] { ++changes; });
    return scroll;
  }
  static float Y(const ScrollRect& scroll) { return scroll.content->rectTransform()->anchoredPosition.y; }
  int changes = 0;
};

TEST_F(PointerControlTest, AToggleGroupKeepsOneToggleOn) {
  MakeGroup(/*allowSwitchOff=*/false);
  Step();  // the group starts with none on: the first is turned on
  EXPECT_TRUE(toggles[0]->isOn());
  EXPECT_EQ(Events(), "T0:on");

  Click({600, 300});
  EXPECT_EQ(Events(), "T0:off T2:on");
  Click({600, 300});  // the one that is on stays on
  EXPECT_TRUE(toggles[2]->isOn());
  EXPECT_EQ(Events(), "");
  toggles[1]->interactable = false;
  Click({400, 300});
  EXPECT_EQ(Events(), "");
  EXPECT_EQ(toggles[2]->group()->ActiveToggles(), std::vector<Toggle*>{toggles[2]});
}

TEST_F(PointerControlTest, AGroupThatAllowsSwitchingOffLetsTheLastOneGo) {
  MakeGroup(/*allowSwitchOff=*/true);
  Step();
  EXPECT_EQ(Events(), "");  // none on, and none turned on
  Click({200, 300});
  Click({400, 300});
  EXPECT_EQ(Events(), "T0:on T0:off T1:on");
  Click({400, 300});
  EXPECT_EQ(Events(), "T1:off");
  EXPECT_FALSE(toggles[1]->group()->AnyTogglesOn());
}

TEST_F(PointerControlTest, AClampedScrollViewStopsAtItsEdgesAndReportsItsNormalizedPosition) {
  ScrollRect& scroll = MakeScrollView(MovementType::Clamped);
  Step();
  EXPECT_FLOAT_EQ(scroll.normalizedPosition().y, 1);  // the top shows
  Drag({400, 250}, {400, 350}, 4);  // the content goes up by 100 of its 800 hidden pixels
  EXPECT_FLOAT_EQ(Y(scroll), 100);
  EXPECT_FLOAT_EQ(scroll.normalizedPosition().y, 0.875f);
  EXPECT_GT(changes, 0);

  Drag({400, 250}, {400, 100}, 2);  // down past the top: stopped there
  EXPECT_FLOAT_EQ(Y(scroll), 0);
  Drag({400, 210}, {400, 390}, 3);
  Drag({400, 210}, {400, 390}, 3);
  Drag({400, 210}, {400, 390}, 3);
  Drag({400, 210}, {400, 390}, 3);
  Drag({400, 210}, {400, 390}, 3);  // 900 pixels up: stopped at the bottom
  EXPECT_FLOAT_EQ(Y(scroll), 800);
  EXPECT_FLOAT_EQ(scroll.normalizedPosition().y, 0);

  changes = 0;
  scroll.SetVerticalNormalizedPosition(0.5f);
  EXPECT_FLOAT_EQ(Y(scroll), 400);
  EXPECT_EQ(changes, 1);
  scroll.SetVerticalNormalizedPosition(0.5f);
  EXPECT_EQ(changes, 1);  // no move, no change
}

TEST_F(PointerControlTest, AnElasticScrollViewGivesPastItsEdgeAndSpringsBack) {
  ScrollRect& scroll = MakeScrollView(MovementType::Elastic);
  Press({400, 300});
  for (int k = 1; k <= 4; ++k) Move({400, 300.0f - 25.0f * static_cast<float>(k)});
  // Pulled 100 pixels down past the top: it shows less than that, but some.
  const float pulled = -Y(scroll);
  EXPECT_GT(pulled, 10);
  EXPECT_LT(pulled, 100);
  Release({400, 200});
  Step();
  EXPECT_LT(-Y(scroll), pulled);  // on its way back
  EXPECT_GT(-Y(scroll), 0);
  Step(10);
  EXPECT_NEAR(Y(scroll), 0, 0.01);
  EXPECT_FLOAT_EQ(scroll.normalizedPosition().y, 1);
}

TEST_F(PointerControlTest, AnInputFieldTakesTheFocusWhenPressedAndSubmitsOnReturn) {
  auto& field = Make("Name", nullptr, {0, 100}, {300, 60}).AddBehaviour<InputField>();
  Make("Elsewhere", nullptr, {0, -200}, {300, 60});
  field.characterLimit = 5;
  std::vector<std::string> seen;
  field.onSubmit.AddListener([&] { seen.push_back("submit " + field.text()); });
  field.onEndEdit.AddListener([&] { seen.push_back("end " + field.text()); });
  auto type = [](const std::string& text) {
    InputEvent e;
    e.kind = InputEvent::Kind::TextTyped;
    e.text = text;
    Input::Post(e);
  };
  auto key = [](KeyCode code) {
    InputEvent e;
    e.kind = InputEvent::Kind::KeyDown;
    e.key = code;
    Input::Post(e);
    e.kind = InputEvent::Kind::KeyUp;
    Input::Post(e);
  };

  type("ignored");  // not focused yet
  Step();
  EXPECT_FALSE(field.isFocused());
  Click({400, 400});
  EXPECT_TRUE(field.isFocused());
  EXPECT_TRUE(field.keyboardVisible());
  EXPECT_EQ(EventSystem::Get().currentSelected(), &field.sceneObject());
  type("héllo world");
  Step();
  EXPECT_EQ(field.text(), "héllo");  // cut to five characters
  key(KeyCode::LeftArrow);
  Step();
  key(KeyCode::Backspace);
  Step();
  EXPECT_EQ(field.text(), "hélo");
  EXPECT_EQ(field.caretPosition(), 3);
  key(KeyCode::Return);
  Step();
  EXPECT_FALSE(field.isFocused());
  EXPECT_FALSE(field.keyboardVisible());
  EXPECT_EQ(seen, (std::vector<std::string>{"submit hélo", "end hélo"}));

  // Focused again, then something else is pressed: the edit ends.
  seen.clear();
  Click({400, 400});
  EXPECT_TRUE(field.isFocused());
  Click({400, 100});
  EXPECT_FALSE(field.isFocused());
  EXPECT_EQ(seen, (std::vector<std::string>{"end hélo"}));
}

}  // namespace
}  // namespace Engine
