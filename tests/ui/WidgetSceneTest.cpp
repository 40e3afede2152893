// The widgets as scene files and templates describe them: every field the
// scene sets is read, and references inside the file reach their objects.
#include <gtest/gtest.h>

#include "engine/anim/SkeletonGraphic.h"
#include "engine/scene/ObjectTemplate.h"
#include "engine/ui/Text.h"
#include "support/Egg.h"
#include "tests/engine/ui/PointerTest.h"
#include "ui/Button.h"
#include "ui/Check.h"
#include "ui/CheckGroup.h"
#include "ui/ClickPlay.h"
#include "views/ControlledObject.h"

namespace Velmora::UI {
namespace {

using Engine::SceneObject;

// Loads one menu scene from JSON text, runs it briefly and compares the live widgets with what the
// text says. The fixture registers the behaviour types first, because the scene names them by type
// string. The test then parses the text, builds the objects, steps the engine so that start-up
// work happens, and finds each object by its path from the root. The checks cover plain values as
// well as fields that point to other objects by id.
class WidgetSceneTest : public Engine::Testing::PointerTest {
 protected:
  WidgetSceneTest() {
    Engine::TypeRegistry::Register<UI::Button>();
    Engine::TypeRegistry::Register<Check>();
    Engine::TypeRegistry::Register<CheckGroup>();
    Engine::TypeRegistry::Register<ClickPlay>();
    Engine::TypeRegistry::Register<Support::Egg>();
    Engine::TypeRegistry::Register<Support::ControlledObject>();
    Engine::TypeRegistry::Register<Engine::SkeletonGraphic>();
  }
};

TEST_F(WidgetSceneTest, EveryFieldIsReadFromTheScene) {
  // Ids give other fields something to refer to, and they may point forward: the button in object
  // 2 names label 3, which comes later. The 3 in requestClick is a plain number, not a reference.
  auto scene = Engine::ObjectTemplate::FromText(R"({"objects": [{"id": 1, "name": "Menu", "rect": {}, "children": [
    {"id": 2, "name": "Play", "rect": {}, "behaviours": [
      {"type": "Velmora.UI.Button", "fields": {"textField": 3, "interactable": false}}],
     "children": [{"name": "Other", "behaviours": [{"type": "Engine.UI.Text"}]},
                  {"id": 3, "name": "Caption", "behaviours": [{"type": "Engine.UI.Text", "fields": {"text": "Go"}}]}]},
    {"id": 4, "name": "Tabs", "rect": {}, "behaviours": [
      {"type": "Velmora.UI.CheckGroup", "fields": {"chooseOne": false, "allowSwitchOff": true,
        "controller": {"name": "ignored", "_state": "1", "objects": [7]}}}],
     "children": [
       {"id": 5, "name": "Tab0", "rect": {}, "behaviours": [
         {"type": "Velmora.UI.Check", "fields": {"group": 4, "textField": 6}}],
        "children": [{"id": 6, "name": "Label", "behaviours": [{"type": "Engine.UI.Text"}]}]},
       {"name": "Tab1", "rect": {}, "behaviours": [{"type": "Velmora.UI.Check", "fields": {"group": 4, "isOn": true}}]}]},
    {"id": 7, "name": "Page1", "behaviours": [{"type": "Velmora.Support.ControlledObject", "fields": {"viewStates": ["1"]}}]},
    {"id": 8, "name": "Taps", "rect": {}, "behaviours": [
      {"type": "Velmora.UI.ClickPlay", "fields": {"target": 9, "skeleton": 10}}],
     "children": [{"id": 9, "name": "Marker", "rect": {}},
                  {"id": 10, "name": "Effect", "rect": {}, "behaviours": [{"type": "Engine.UI.SkeletonGraphic"}]}]},
    {"name": "Egg", "rect": {}, "behaviours": [
      {"type": "Velmora.Support.Egg", "fields": {"requestClick": 3, "requestInterval": 0.5}}]}]}]})",
                                                "menu.json");
  // An assert, since the next line dereferences the scene.
  ASSERT_NE(scene, nullptr);
  scene->Build();
  // The group's controller applies its state at start, so the checks below need this step.
  Step();
  EXPECT_EQ(log.Text().find("Error"), std::string::npos) << log.Text();

  auto* button = SceneObject::Find("Menu/Play")->GetBehaviour<UI::Button>();
  EXPECT_FALSE(button->interactable);
  // Play has two children with a Text. Only id 3 holds "Go", so taking the first child's Text
  // would fail here.
  EXPECT_EQ(button->Text(), "Go") << "the named label, not the first one";

  auto* group = SceneObject::Find("Menu/Tabs")->GetBehaviour<CheckGroup>();
  EXPECT_FALSE(group->chooseOne);
  EXPECT_TRUE(group->allowSwitchOff);
  // The scene's "ignored" gives way to the name of the object that holds the group.
  EXPECT_EQ(group->controller.name, "Tabs");
  // Tab1 is the second check and the one with isOn set, hence zero-based index 1.
  EXPECT_EQ(group->SelectedIndex(), 1);
  EXPECT_EQ(group->controller.GetState(), Support::ViewState("1"));
  // Page1 is object 7 in the controller's list, and its viewStates contain the current state "1".
  EXPECT_TRUE(SceneObject::Find("Menu/Page1")->activeSelf()) << "the controller applied its state at start";
  auto* tab0 = SceneObject::Find("Menu/Tabs/Tab0")->GetBehaviour<Check>();
  // The scene gives object id 4, but the field yields the CheckGroup on that object.
  EXPECT_EQ(tab0->group(), group);
  EXPECT_EQ(tab0->GetTextField(), SceneObject::Find("Menu/Tabs/Tab0/Label")->GetBehaviour<Engine::Text>());

  auto* play = SceneObject::Find("Menu/Taps")->GetBehaviour<ClickPlay>();
  // Here the id yields the object itself, while skeleton below yields a behaviour on object 10.
  EXPECT_EQ(play->target.get(), SceneObject::Find("Menu/Taps/Marker"));
  EXPECT_EQ(play->skeleton.get(), SceneObject::Find("Menu/Taps/Effect")->GetBehaviour<Engine::SkeletonGraphic>());

  auto* egg = SceneObject::Find("Menu/Egg")->GetBehaviour<Support::Egg>();
  EXPECT_EQ(egg->requestClick, 3);
  // 0.5 is exact in binary, so plain equality is enough.
  EXPECT_EQ(egg->requestInterval, 0.5f);
}

}  // namespace
}  // namespace Velmora::UI
