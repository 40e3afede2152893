/*
 * Drives a controller through a small panel built from JSON and checks its two effects: which
 * child objects are shown, and which animation plays on the animator layer that bears the
 * controller's name. BuildPanel builds the scene and steps one frame, in which the owner's Start
 * hands the controller its game object and applies the state loaded from the scene. Tests then
 * call SetState and read the outcome through Shown and TabLayer. They rely on that first frame,
 * because without a game object a controller changes the children but plays no animation.
 */
#include "views/Controller.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "bridge/HostTypes.h"
#include "engine/anim/Animator.h"
#include "engine/scene/ObjectTemplate.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/TypeRegistry.h"
#include "tests/support/EngineTest.h"
#include "views/ControlledObject.h"
#include "views/ExitMachine.h"

namespace Velmora::Support {
namespace {

using Engine::Animator;
using Engine::SceneObject;

// Stands in for a view: holds controllers and applies them when it starts.
class ControllerOwner : public Engine::Behaviour {
 public:
  // Must match the type string in kPanel, or the scene could not create this behaviour.
  static constexpr const char* kTypeName = "Tests.ControllerOwner";
  static void Bind(Engine::TypeBinder<ControllerOwner>& type) {
    type.Field("controllers", &ControllerOwner::controllers);
  }
  std::vector<Controller> controllers;

 protected:
  void Start() override {
    for (Controller& controller : controllers) {
      // The scene text does not set the game object, so it has to be filled in before the state is
      // applied; otherwise the animation would not play.
      controller.gameObject = &sceneObject();
      // The loaded state is already the current one, so setting it again would count as no change.
      // Calling this directly applies it the first time.
      controller.OnStateChanged();
    }
  }
};

// A panel whose animator has a base layer and a "tab" layer, and four
// controlled children: default states, ["a", "b"], [] and null.
constexpr const char* kPanel = R"({"objects": [{"id": 1, "name": "Panel", "behaviours": [
  {"type": "Engine.Animator", "fields": {"layers": [
    {"name": "Base", "default": "Idle", "states": [{"name": "Idle", "length": 1, "loop": true}, {"name": "a"}]},
    {"name": "tab", "default": "Rest", "states": [{"name": "Rest"}, {"name": "default", "length": 1},
                                                 {"name": "a", "length": 1}, {"name": "b", "length": 1}]}]}},
  {"type": "Tests.ControllerOwner", "fields": {"controllers": [
    {"name": "tab", "_state": "default", "objects": [2, 3, 4, 5]}]}}],
  "children": [
    {"id": 2, "name": "Default", "behaviours": [{"type": "Velmora.Support.ControlledObject"}]},
    {"id": 3, "name": "AB", "behaviours": [{"type": "Velmora.Support.ControlledObject", "fields": {"viewStates": ["a", "b"]}}]},
    {"id": 4, "name": "Never", "behaviours": [{"type": "Velmora.Support.ControlledObject", "fields": {"viewStates": []}}]},
    {"id": 5, "name": "NoState", "behaviours": [{"type": "Velmora.Support.ControlledObject", "fields": {"viewStates": null}}]}
  ]}]})";

class ControllerTest : public Engine::Testing::EngineTest {
 protected:
  ControllerTest() {
    RegisterHostTypes();
    Engine::TypeRegistry::Register<ControllerOwner>();
  }

  // Builds the panel and runs its first frame (the owner's Start applies the scene's state).
  SceneObject& BuildPanel(const std::string& json = kPanel) {
    // Start runs in the Step below, not in Build, so a test that skips the Step sees the panel
    // before its state is applied.
    auto scene = Engine::ObjectTemplate::FromText(json, "panel.json");
    EXPECT_NE(scene, nullptr);
    auto roots = scene->Build();
    EXPECT_EQ(roots.size(), 1u);
    Step();
    return *roots[0];
  }
  // The reference points into the owner's vector, so changes made through it reach the panel's
  // real controller.
  static Controller& TabOf(SceneObject& panel) { return panel.GetBehaviour<ControllerOwner>()->controllers.at(0); }
  // Which children are shown, as "Default AB" (in child order).
  static std::string Shown(SceneObject& panel) {
    std::string shown;
    // Hidden children are inactive, so they must be included in the search and then filtered by
    // their own active flag.
    for (ControlledObject* object : panel.GetBehavioursInChildren<ControlledObject>(/*includeInactive=*/true))
      if (object->sceneObject().activeSelf()) shown += (shown.empty() ? "" : " ") + object->sceneObject().name;
    return shown;
  }
  static Engine::AnimatorStateInfo TabLayer(SceneObject& panel) {
    Animator* animator = panel.GetBehaviour<Animator>();
    // The layer is looked up by name because its index varies: 1 in kPanel, but 0 once the base
    // layer is cut out.
    return animator->GetCurrentAnimatorStateInfo(animator->GetLayerIndex("tab"));
  }
};

TEST_F(ControllerTest, TheSceneStateIsAppliedWhenTheOwnerStarts) {
  SceneObject& panel = BuildPanel();
  EXPECT_TRUE(log.lines().empty()) << log.Text();
  EXPECT_EQ(Shown(panel), "Default");
  // The layer's own default is "Rest", so finding "default" here shows that Start played the
  // scene's state.
  EXPECT_EQ(TabLayer(panel).name, "default");
}

TEST_F(ControllerTest, EachStateShowsExactlyTheObjectsThatListIt) {
  struct Case {
    ViewState state;
    const char* shown;
  };
  SceneObject& panel = BuildPanel();
  // Matching is case-sensitive, so "A" shows nothing. The empty and the absent state both show
  // "NoState", whose list is null, while "Never" with its empty list stays hidden throughout. The
  // final "b" checks that objects come back after states that hid them.
  for (const Case& c : {Case{"a", "AB"}, Case{"b", "AB"}, Case{"default", "Default"}, Case{"A", ""},
                        Case{"c", ""}, Case{"", "NoState"}, Case{std::nullopt, "NoState"}, Case{"b", "AB"}}) {
    TabOf(panel).SetState(c.state);
    EXPECT_EQ(Shown(panel), c.shown) << c.state.value_or("(absent)");
  }
  EXPECT_TRUE(log.lines().empty()) << log.Text();
}

TEST_F(ControllerTest, AbsentAndEmptyStatesAreDifferentStates) {
  SceneObject& panel = BuildPanel();
  Controller& tab = TabOf(panel);
  tab.SetState("");
  panel.transform().GetChild(3)->SetActive(false);  // "NoState", hidden behind the controller's back
  // Both states show the same object, so the result alone could not tell them apart. Were this
  // call taken for no change, "NoState" would stay hidden.
  tab.SetState(std::nullopt);
  EXPECT_FALSE(tab.GetState().has_value());
  EXPECT_EQ(Shown(panel), "NoState");
}

TEST_F(ControllerTest, ANewStatePlaysOnTheLayerNamedAfterTheController) {
  SceneObject& panel = BuildPanel();
  Animator* animator = panel.GetBehaviour<Animator>();
  TabOf(panel).SetState("a");
  EXPECT_EQ(TabLayer(panel).name, "a");
  EXPECT_EQ(TabLayer(panel).normalizedTime, 0);
  EXPECT_EQ(animator->GetCurrentAnimatorStateInfo(0).name, "Idle") << "the base layer has an \"a\" too";
  TabOf(panel).SetState("c");  // no such state on the layer: the animation stays
  EXPECT_EQ(TabLayer(panel).name, "a");
  EXPECT_TRUE(log.lines().empty()) << log.Text();
}

TEST_F(ControllerTest, SettingTheCurrentStateReplaysOnlyWhenForced) {
  SceneObject& panel = BuildPanel();
  Controller& tab = TabOf(panel);
  tab.SetState("a");
  // Three frames of 1/8 s in a state of length 1 bring the animation to 0.375, so a restart at 0
  // is easy to tell from no restart.
  Step(3);
  // Hidden behind the controller's back: a replay must leave the objects alone.
  SceneObject& ab = *panel.transform().GetChild(1);
  ab.SetActive(false);

  tab.SetState("a");
  EXPECT_EQ(TabLayer(panel).normalizedTime, 0.375f) << "not forced: nothing happens";
  tab.forcedPlay = true;
  tab.SetState("a");
  EXPECT_EQ(TabLayer(panel).name, "a");
  EXPECT_EQ(TabLayer(panel).normalizedTime, 0) << "forced: the animation restarts";
  EXPECT_FALSE(ab.activeSelf());
}

TEST_F(ControllerTest, AnAnimatorWithOneLayerPlaysNothingEvenIfItIsNamedAfterTheController) {
  std::string json = kPanel;
  const std::string base = R"({"name": "Base", "default": "Idle", "states": [{"name": "Idle", "length": 1, "loop": true}, {"name": "a"}]},)";
  // The text must match kPanel character for character: if it is not found, erase throws. Cutting
  // it out leaves "tab" as the only layer, at index 0.
  json.erase(json.find(base), base.size());
  SceneObject& panel = BuildPanel(json);
  Animator* animator = panel.GetBehaviour<Animator>();
  ASSERT_EQ(animator->layerCount(), 1);
  TabOf(panel).SetState("a");
  EXPECT_EQ(Shown(panel), "AB");
  // The objects still follow the new state, but the single layer stays in its default although it
  // has a state "a".
  EXPECT_EQ(animator->GetCurrentAnimatorStateInfo(0).name, "Rest");
}

TEST_F(ControllerTest, AControllerWithoutAGameObjectOnlyShowsAndHides) {
  SceneObject& panel = BuildPanel();
  // The copy's entries still refer to the panel's children, so it can show and hide them, while
  // the panel's own controller keeps its state "default".
  Controller group = TabOf(panel);  // as a check group holds it: no game object
  group.gameObject = nullptr;
  group.SetState("b");
  EXPECT_EQ(Shown(panel), "AB");
  EXPECT_EQ(TabLayer(panel).name, "default");
}

TEST_F(ControllerTest, DestroyedEntriesAreSkipped) {
  SceneObject& panel = BuildPanel();
  Engine::Destroy(panel.transform().GetChild(0));  // "Default"
  Step();
  Controller& tab = TabOf(panel);
  // The null goes in front of the destroyed "Default", so the controller has to pass both kinds of
  // dead entry before it reaches "AB".
  tab.objects.insert(tab.objects.begin(), nullptr);
  tab.SetState("a");
  EXPECT_EQ(Shown(panel), "AB");
}

TEST_F(ControllerTest, ABadSceneControllerIsReportedAndLeftAsItWas) {
  std::string json = kPanel;
  const std::string good = R"("_state": "default")";
  // A number is not a valid state, so reading the field fails. Build still returns the panel, with
  // the whole controller list left empty rather than half filled.
  json.replace(json.find(good), good.size(), R"("_state": 7)");
  auto scene = Engine::ObjectTemplate::FromText(json, "panel.json");
  ASSERT_NE(scene, nullptr);
  auto roots = scene->Build();
  EXPECT_EQ(log.Count(Engine::LogLevel::Error, "_state"), 1) << log.Text();
  EXPECT_TRUE(roots[0]->GetBehaviour<ControllerOwner>()->controllers.empty());
}

TEST_F(ControllerTest, ClonedControllersReferToTheClonedObjects) {
  SceneObject& panel = BuildPanel();
  SceneObject& copy = Engine::Instantiate(panel);
  // The clone's owner needs its own Start to point its controller at the clone instead of the
  // original panel.
  Step();
  Controller& tab = TabOf(copy);
  tab.SetState("a");
  EXPECT_EQ(Shown(copy), "AB");
  // If the cloned entries still referred to the original children, "AB" would have appeared here
  // instead of in the copy.
  EXPECT_EQ(Shown(panel), "Default");
  EXPECT_EQ(TabLayer(copy).name, "a");
  EXPECT_EQ(TabLayer(panel).name, "default");
}

}  // namespace
}  // namespace Velmora::Support
