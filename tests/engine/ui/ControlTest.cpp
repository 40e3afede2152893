/*
 * Loads a button and a slider from scene text, builds the objects and drives the controls by
 * direct calls, with no pointer input. The fixture registers the engine types first, since the
 * scene text refers to behaviours by name. Each test then counts listener calls to tell an
 * accepted change from an ignored one.
 */
#include <gtest/gtest.h>

#include "engine/scene/ObjectTemplate.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/TypeRegistry.h"
#include "engine/ui/Button.h"
#include "engine/ui/Slider.h"
#include "tests/support/EngineTest.h"

namespace Engine {
namespace {

class ControlTest : public Testing::EngineTest {
 protected:
  ControlTest() { RegisterEngineTypes(); }
};

// A button's click listener from a scene file reaches the named method; a
// hidden or non-interactable button ignores presses.
TEST_F(ControlTest, AButtonFromASceneCallsItsPersistentListenerWhenPressed) {
  // The listener targets id 1, the Panel, with the argument false, so a press should run
  // SetActive(false) on it.
  auto scene = ObjectTemplate::FromText(R"({"objects": [
      {"id": 1, "name": "Panel"},
      {"id": 2, "name": "Retry", "behaviours": [{"type": "Engine.UI.Button",
          "fields": {"onClick": [{"target": 1, "method": "SetActive", "argument": false}]}}]}]})",
                                        "buttons.json");
  ASSERT_NE(scene, nullptr);
  auto roots = scene->Build();
  ASSERT_EQ(roots.size(), 2u);
  // An empty log shows that the type, the field and the listener's target were taken without
  // complaint.
  EXPECT_TRUE(log.lines().empty()) << log.Text();
  SceneObject* panel = roots[0];
  auto* button = roots[1]->GetBehaviour<Button>();
  ASSERT_NE(button, nullptr);

  int runtimeClicks = 0;
  button->onClick.AddListener([&] { ++runtimeClicks; });
  EXPECT_TRUE(button->Press());
  EXPECT_FALSE(panel->activeSelf());
  EXPECT_EQ(runtimeClicks, 1);

  button->interactable = false;
  EXPECT_FALSE(button->Press());
  button->interactable = true;
  // Interactable is true again here, so only the inactive object can refuse this press.
  roots[1]->SetActive(false);
  EXPECT_FALSE(button->Press());
  EXPECT_EQ(runtimeClicks, 1);
}

TEST_F(ControlTest, ASliderKeepsItsValueBetweenZeroAndOneAndReportsChanges) {
  auto scene = ObjectTemplate::FromText(
      R"({"objects": [{"name": "Bar", "behaviours": [{"type": "Engine.UI.Slider", "fields": {"value": 0.25}}]}]})",
      "slider.json");
  ASSERT_NE(scene, nullptr);
  auto roots = scene->Build();
  ASSERT_EQ(roots.size(), 1u);
  auto* slider = roots[0]->GetBehaviour<Slider>();
  ASSERT_NE(slider, nullptr);
  EXPECT_EQ(slider->value(), 0.25f);

  int changes = 0;
  slider->onValueChanged.AddListener([&] { ++changes; });
  struct Case {
    float set;
    float expected;
    int changes;
  };
  // The counts accumulate over the cases. Setting 0.5 again reports nothing, 7 is clamped to 1 and
  // -3 to 0. NaN also becomes 0, which is already the value, so the count stays 3.
  for (Case c : {Case{0.5f, 0.5f, 1}, Case{0.5f, 0.5f, 1}, Case{7.0f, 1.0f, 2}, Case{-3.0f, 0.0f, 3},
                 Case{std::nanf(""), 0.0f, 3}}) {
    slider->SetValue(c.set);
    EXPECT_EQ(slider->value(), c.expected) << c.set;
    EXPECT_EQ(changes, c.changes) << c.set;
  }
  slider->SetValueWithoutNotify(0.75f);
  EXPECT_EQ(slider->value(), 0.75f);
  EXPECT_EQ(changes, 3);
}

}  // namespace
}  // namespace Engine
