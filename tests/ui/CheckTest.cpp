#include "ui/Check.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/engine/ui/PointerTest.h"
#include "views/Trigger.h"
#include "views/View.h"

namespace Velmora::UI {
namespace {

using Engine::SceneObject;

class CheckTest : public Engine::Testing::PointerTest {
 protected:
  CheckTest() {
    Engine::TypeRegistry::Register<Check>();
    Engine::TypeRegistry::Register<Trigger>();
    Engine::TypeRegistry::Register<View>();
  }
  // A 200x100 check in the screen's centre with the children `names` (no graphics).
  Check& MakeCheck(std::initializer_list<const char*> names) {
    SceneObject& object = Make("Check", nullptr, {0, 0}, {200, 100});
    for (const char* name : names) Make(name, &object, {0, 0}, {10, 10}, false);
    return object.AddBehaviour<Check>();
  }
  // "+" for each shown child, "-" for each hidden one, in order.
  static std::string Shown(const Check& check) {
    std::string shown;
    for (SceneObject* child : check.sceneObject().transform().children()) shown += child->activeSelf() ? "+" : "-";
    return shown;
  }
};

TEST_F(CheckTest, ChildrenAreShownByTheBeginningOfTheirNames) {
  Check& check = MakeCheck({"on_icon", "unchecked", "label", "online"});
  Step();
  EXPECT_EQ(Shown(check), "-++-") << "off at start";
  Click({400, 300});
  EXPECT_TRUE(check.isOn());
  EXPECT_EQ(Shown(check), "+-++");
  Click({400, 300});
  EXPECT_EQ(Shown(check), "-++-");
  check.SetIsOn(true);  // from code as well
  EXPECT_EQ(Shown(check), "+-++");
}

TEST_F(CheckTest, ACheckWithATriggerInAGroupLeavesClicksToTheGroup) {
  Check& check = MakeCheck({"on", "un"});
  Trigger& trigger = check.sceneObject().AddBehaviour<Trigger>();
  trigger.view = &canvas->sceneObject().AddBehaviour<View>();
  Step();
  Click({400, 300});
  EXPECT_TRUE(check.isOn()) << "a trigger of no group lets the click flip the check";

  trigger.group = canvas;  // a list widget, told of the trigger's clicks
  trigger.groupIndex = 0;
  Click({400, 300});
  EXPECT_TRUE(check.isOn()) << "the click changed nothing";
  trigger.SetSelected(true);  // the group's selection
  trigger.SetSelected(false);
  EXPECT_FALSE(check.isOn());
  EXPECT_EQ(Shown(check), "-+");
}

TEST_F(CheckTest, AClickThatEndsADragFlipsNothing) {
  Check& check = MakeCheck({});
  Trigger& trigger = check.sceneObject().AddBehaviour<Trigger>();
  Step();
  Engine::PointerEventData data;
  trigger.OnBeginDrag(data);
  check.OnPointerClick(data);
  EXPECT_FALSE(check.isOn());
  trigger.OnPointerClick(data);  // the trigger's clearing of its flag comes first this time
  data.dragging = true;
  check.OnPointerClick(data);
  EXPECT_FALSE(check.isOn());
  data.dragging = false;
  check.OnPointerClick(data);
  EXPECT_TRUE(check.isOn());
}

}  // namespace
}  // namespace Velmora::UI
