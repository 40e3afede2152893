// The controls as the pointer event system drives them.
#include <gtest/gtest.h>

#include "engine/ui/EventSystem.h"
#include "engine/scene/ObjectTemplate.h"
#include "engine/ui/InputField.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Slider.h"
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

// Let go while moving, the content keeps going and slows down; the wheel moves it by lines.
TEST_F(PointerControlTest, AScrollViewWithInertiaCoastsAndTheWheelScrollsIt) {
  ScrollRect& scroll = MakeScrollView(MovementType::Clamped);
  scroll.inertia = true;
  Step();
  Drag({400, 210}, {400, 330}, 4);  // 30 pixels a frame
  const float released = Y(scroll);
  EXPECT_GT(scroll.velocity().y, 0);
  Step();
  const float firstStep = Y(scroll) - released;
  Step();
  const float secondStep = Y(scroll) - released - firstStep;
  EXPECT_GT(firstStep, 0);
  EXPECT_GT(secondStep, 0);
  EXPECT_LT(secondStep, firstStep);
  scroll.StopMovement();
  const float stopped = Y(scroll);
  Step();
  EXPECT_FLOAT_EQ(Y(scroll), stopped);

  scroll.scrollSensitivity = 20;
  InputEvent wheel;
  wheel.kind = InputEvent::Kind::Scroll;
  wheel.scroll = {0, -2};  // turned down: the content goes up
  Input::Post(wheel);
  Move({400, 300});
  EXPECT_FLOAT_EQ(Y(scroll), stopped + 40);
}

// A slider follows the pointer from its press on, without waiting for the drag threshold.
TEST_F(PointerControlTest, ASliderFollowsThePointerAcrossIt) {
  auto& slider = Make("Volume", nullptr, {0, 0}, {200, 20}).AddBehaviour<Slider>();  // x 300..500
  slider.onValueChanged.AddListener([this] { ++changes; });
  Press({350, 300});
  EXPECT_FLOAT_EQ(slider.value(), 0.25f);
  Move({352, 300});  // 2 pixels: below the threshold, still a drag of the slider
  EXPECT_FLOAT_EQ(slider.value(), 0.26f);
  Move({600, 300});  // past its end
  EXPECT_FLOAT_EQ(slider.value(), 1);
  Release({600, 300});
  EXPECT_EQ(changes, 3);
  slider.interactable = false;
  Click({300, 300});
  EXPECT_FLOAT_EQ(slider.value(), 1);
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

namespace Engine {
namespace {

// A column of items, spaced and padded, grows the content that holds it; a hidden item takes no room.
TEST_F(PointerControlTest, AVerticalLayoutStacksTheChildrenAndFitsTheContent) {
  auto scene = ObjectTemplate::FromText(R"({"objects": [{"id": 1, "name": "List", "rect": {"sizeDelta": [200, 10]},
      "behaviours": [{"type": "Engine.UI.VerticalLayoutGroup", "fields": {
          "padding": [4, 6, 5, 5], "spacing": 10, "childForceExpand": true, "fitContent": true}}],
      "children": [{"name": "A", "rect": {"sizeDelta": [30, 50]}}, {"name": "Hidden", "active": false, "rect": {}},
                   {"name": "B", "rect": {"sizeDelta": [30, 40]}}, {"name": "C", "rect": {"sizeDelta": [30, 50]}}]}]})",
                                        "list.json");
  ASSERT_NE(scene, nullptr);
  SceneObject* list = scene->Build().front();
  EXPECT_TRUE(log.lines().empty()) << log.Text();
  EXPECT_FLOAT_EQ(list->rectTransform()->rect().height, 5 + 50 + 10 + 40 + 10 + 50 + 5);
  const char* names[] = {"A", "B", "C"};
  const float tops[] = {-5, -65, -115};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(names[i]);
    RectTransform* item = list->transform().Find(names[i])->rectTransform();
    EXPECT_FLOAT_EQ(item->anchoredPosition.y, tops[i]);
    EXPECT_FLOAT_EQ(item->anchoredPosition.x, 4);
    EXPECT_FLOAT_EQ(item->rect().width, 190);  // stretched inside the padding
  }
}

}  // namespace
}  // namespace Engine
