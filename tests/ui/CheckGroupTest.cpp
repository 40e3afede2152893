/*
 * Checks how a group of toggles, its selected index and its controller's state follow one another.
 * The fixture ties three toggles and three pages to one group, and the tests compare the toggles,
 * the state and often the pages after a start, a selection by index or a click. Selecting by index
 * moves both toggles and state, while a click moves the toggles alone.
 */
#include "ui/CheckGroup.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/engine/ui/PointerTest.h"
#include "views/ControlledObject.h"

namespace Velmora::UI {
namespace {

using Engine::SceneObject;
using Support::ViewState;

// A group "Tabs" of three toggles side by side (centres at x 300, 400 and 500,
// y 300) and a page per index that the controller shows.
class CheckGroupTest : public Engine::Testing::PointerTest {
 protected:
  CheckGroupTest() {
    Engine::TypeRegistry::Register<CheckGroup>();
    SceneObject& object = Make("Tabs", nullptr, {0, 0}, {300, 100}, false);
    group = &object.AddBehaviour<CheckGroup>();
    for (int i = 0; i < 3; ++i) {
      SceneObject& tab = Make("Tab" + std::to_string(i), &object, {-100.0f + 100.0f * i, 0}, {100, 100});
      Engine::Toggle& toggle = tab.AddBehaviour<Engine::Toggle>();
      toggle.SetGroup(group);
      toggles.push_back(&toggle);
      auto& page = SceneObject::Create("Page" + std::to_string(i)).AddBehaviour<Support::ControlledObject>();
      // Page i answers to the state "i" alone, so state "2" gives "001" from Pages() and no state
      // gives "000".
      page.SetViewStates(std::vector<std::string>{std::to_string(i)});
      group->controller.objects.emplace_back(&page);
      pages.push_back(&page.sceneObject());
    }
  }
  // One digit for each toggle in index order, hidden ones included: "001" means just the third is
  // on.
  std::string On() const {
    std::string on;
    for (auto* t : toggles) on += t->isOn() ? "1" : "0";
    return on;
  }
  std::string Pages() const {
    std::string shown;
    for (auto* p : pages) shown += p->activeSelf() ? "1" : "0";
    return shown;
  }
  CheckGroup* group;
  std::vector<Engine::Toggle*> toggles;
  std::vector<SceneObject*> pages;
};

TEST_F(CheckGroupTest, WithNoneOnTheFirstIsChosenAtStart) {
  Step();
  EXPECT_EQ(group->controller.name, "Tabs");
  EXPECT_EQ(On(), "100");
  EXPECT_EQ(group->controller.GetState(), ViewState("0"));
  EXPECT_EQ(Pages(), "100");
  EXPECT_EQ(group->SelectedIndex(), 0);
}

TEST_F(CheckGroupTest, WithOneOnTheControllerKeepsItsOwnState) {
  toggles[2]->SetIsOn(true);
  // The state differs from the toggle that is on, so a start that copied the toggle's index would
  // give "2" and show the third page instead.
  group->controller._state = "1";
  Step();
  EXPECT_EQ(On(), "001");
  EXPECT_EQ(group->controller.GetState(), ViewState("1"));
  EXPECT_EQ(Pages(), "010") << "the scene's state applied";
}

TEST_F(CheckGroupTest, SelectingByIndexSwitchesTheToggleAndSetsTheState) {
  Step();
  group->SetSelectedIndex(2);
  EXPECT_EQ(On(), "001");
  EXPECT_EQ(group->SelectedIndex(), 2);
  EXPECT_EQ(group->controller.GetState(), ViewState("2"));
  EXPECT_EQ(Pages(), "001");

  group->SetSelectedIndex(5);  // out of range, chooseOne set: nothing
  group->SetSelectedIndex(-1);
  EXPECT_EQ(On(), "001");
  EXPECT_EQ(group->controller.GetState(), ViewState("2"));
}

TEST_F(CheckGroupTest, OutOfRangeSwitchesAllOffOnlyWhenNoneMayBeOn) {
  // Going to -1 clears the toggles and the state only with chooseOne off and allowSwitchOff on;
  // otherwise index 1 and its state stay.
  struct Case {
    bool chooseOne, allowSwitchOff;
    const char* on;
    ViewState state;
  } cases[] = {
      {false, true, "000", std::nullopt},
      {false, false, "010", ViewState("1")},
      {true, true, "010", ViewState("1")},
  };
  for (const Case& c : cases) {
    group->chooseOne = c.chooseOne;
    group->allowSwitchOff = c.allowSwitchOff;
    // The cases share one group, so each first returns to index 1; otherwise the first case's
    // cleared toggles would carry over into the second.
    group->SetSelectedIndex(1);
    group->SetSelectedIndex(-1);
    EXPECT_EQ(On(), c.on) << c.chooseOne << c.allowSwitchOff;
    EXPECT_EQ(group->controller.GetState(), c.state) << c.chooseOne << c.allowSwitchOff;
  }
  EXPECT_EQ(group->SelectedIndex(), 1);
  group->allowSwitchOff = true;
  group->chooseOne = false;
  // With three toggles the last index is 2, so 3 is just past the end and is treated like -1.
  group->SetSelectedIndex(3);
  EXPECT_EQ(group->SelectedIndex(), -1);
  EXPECT_EQ(Pages(), "000");
}

TEST_F(CheckGroupTest, AUsersClickMovesTheTogglesButNotTheState) {
  Step();
  Click({500, 300});
  EXPECT_EQ(On(), "001");
  EXPECT_EQ(group->SelectedIndex(), 2);
  EXPECT_EQ(group->controller.GetState(), ViewState("0"));
}

TEST_F(CheckGroupTest, HiddenTogglesAreNotCounted) {
  Step();
  toggles[0]->sceneObject().SetActive(false);
  group->SetSelectedIndex(1);
  EXPECT_TRUE(toggles[2]->isOn()) << "index 1 among the shown toggles is the third";
  EXPECT_FALSE(toggles[1]->isOn());
  // Reading counts as writing does: with the first toggle hidden, toggles[2] is reported as 1, not
  // 2.
  EXPECT_EQ(group->SelectedIndex(), 1);
}

}  // namespace
}  // namespace Velmora::UI
