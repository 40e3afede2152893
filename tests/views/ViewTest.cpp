/*
 * Checks a view's life from start to close, and how it finds its objects, controllers and camera.
 * Most tests build the shop from scene text and step a frame so that it starts. With a bridge to
 * the "Recorder" scripts, the journal lists the calls that reached the script side, and clearing
 * it just before an action leaves only that action's calls to compare. Two kinds of id appear:
 * starts and closes carry the view's own id, while trigger events carry the id of its scene
 * object. The last fixture repeats the closing with a template loaded from a bundle.
 */
#include "views/View.h"

#include <gtest/gtest.h>

#include <string>

#include "bridge/Game.h"
#include "bridge/ScriptApi.h"
#include "engine/anim/Animator.h"
#include "engine/render/Camera.h"
#include "engine/scene/ObjectTemplate.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "tests/support/GameBridgeFixture.h"
#include "tests/support/LoaderFixture.h"
#include "views/ExitMachine.h"

namespace Velmora {
namespace {

using Engine::Ref;
using Engine::SceneObject;
using Testing::ClearJournal;
using Testing::Journal;

// A shop view: canvas (at a plane distance of 7), animator (Open, Close; a "tab" layer), a controller
// showing A or B, two objects named "Label" in viewObjects (the deeper one
// last), and a nested Normal view.
constexpr const char* kShop = R"({"objects": [{"id": 1, "name": "Shop", "rect": {}, "behaviours": [
  {"type": "Engine.UI.Canvas", "fields": {"planeDistance": 7}},
  {"type": "Engine.Animator", "fields": {"layers": [
    {"name": "Base", "default": "Idle", "states": [{"name": "Idle", "length": 1, "loop": true},
                                                   {"name": "Open", "length": 0.5}, {"name": "Close", "length": 0.5}]},
    {"name": "tab", "states": [{"name": "a"}, {"name": "b"}]}]}},
  {"type": "Velmora.View", "fields": {"type": "Bind", "viewName": "Shop", "viewObjects": [4, 5, 6],
    "controllers": [{"name": "tab", "_state": "b", "objects": [2, 3]}]}}],
  "children": [
    {"id": 2, "name": "A", "behaviours": [{"type": "Velmora.Support.ControlledObject", "fields": {"viewStates": ["a"]}}]},
    {"id": 3, "name": "B", "behaviours": [{"type": "Velmora.Support.ControlledObject", "fields": {"viewStates": ["b"]}}]},
    {"id": 7, "name": "Panel", "children": [
      {"id": 4, "name": "Label"},
      {"id": 8, "name": "Deep", "children": [{"id": 5, "name": "Icon"}, {"id": 6, "name": "Label"}]}]},
    {"id": 9, "name": "Nested", "behaviours": [{"type": "Velmora.View", "fields": {"viewName": "Inner"}}]}
  ]}]})";

// The shop is returned built but not yet started, so a test can still change what the start reads,
// such as the camera name, before its first Step.
class ViewTest : public Testing::BridgeTest {
 protected:
  // Builds the shop (under `parent`, if given); it starts in the next frame.
  static View& BuildShop(const std::string& json = kShop, SceneObject* parent = nullptr) {
    auto shop = Engine::ObjectTemplate::FromText(json, "shop.json");
    EXPECT_NE(shop, nullptr);
    auto roots = shop->Build(parent);
    // The view is on the root object, which comes first in the result; the nested view is not a
    // root.
    return *roots.at(0)->GetBehaviour<View>();
  }
  static std::string PathOf(SceneObject* object) { return object ? object->Path() : "null"; }
  static std::string Id(const Engine::Object& object) { return std::to_string(object.GetInstanceID()); }
};

TEST_F(ViewTest, ABindViewStartsOpenWithItsControllersAppliedBeforeTheScriptHearsOfIt) {
  CreateBridge("Recorder");
  View& view = BuildShop();
  // Cleared between build and first frame, so the expected line proves that the announcement comes
  // from the start and not from building.
  ClearJournal();
  Step();
  // "shown=B" is the point of the order: the controller's stored state "b" has already hidden A
  // and shown B when the script looks at the view.
  EXPECT_EQ(Journal(), "StartView " + Id(view) + " Shop Shop shown=B Panel Nested");
  EXPECT_NE(view.GetInstanceID(), view.sceneObject().GetInstanceID()) << "the view id is not the event key";
  EXPECT_EQ(view.sceneObject().GetBehaviour<Engine::Animator>()->GetCurrentAnimatorStateInfo(0).name, "Open");
  EXPECT_TRUE(log.lines().empty()) << log.Text();
}

TEST_F(ViewTest, OnlyBindViewsAnnounceThemselvesAndCloseExactlyOnce) {
  struct Case {
    const char* type;
    bool announced;
  };
  for (const Case& c : {Case{"Bind", true}, Case{"Normal", false}, Case{"ItemRenderer", false}}) {
    SCOPED_TRACE(c.type);
    // Each case gets a new world, and so a new bridge, to keep one case's views and calls out of
    // the next.
    Engine::World::Reset(std::make_unique<Engine::SteppingClock>(kFrame));
    CreateBridge("Recorder");
    std::string json = kShop;
    // 14 is the length of the text "type": "Bind" with its quotes. Only the shop's own view
    // matches; the nested view gives no type, and no case expects an announcement from it.
    json.replace(json.find(R"("type": "Bind")"), 14, std::string(R"("type": ")") + c.type + "\"");
    SceneObject& parent = SceneObject::Create("Parent");
    View& view = BuildShop(json, &parent);
    const std::string id = Id(view);
    ClearJournal();
    Step();
    Engine::Destroy(parent);  // the view goes with its parent
    // Two frames rather than one, so that a second CloseView in a later frame would show up in the
    // journal.
    Step(2);
    EXPECT_EQ(Journal(), c.announced ? "StartView " + id + " Shop Shop shown=B Panel Nested; CloseView " + id + " Shop" : "");
    EXPECT_TRUE(log.lines().empty()) << log.Text();
  }
}

TEST_F(ViewTest, TriggerEventsAreKeyedByTheViewObjectAndAlwaysCarryThreeItems) {
  CreateBridge("Recorder");
  View& view = BuildShop();
  Step();
  SceneObject& button = *view.sceneObject().transform().Find("Panel/Label");
  ClearJournal();
  view.Trigger(&button, "click", "");
  // An event without a sender, like one from a key, still sends three items with null in the first
  // place, just as empty data above keeps the third.
  view.Trigger(nullptr, "key", "Escape");
  const std::string key = Id(view.sceneObject());
  // The key is an instance id and may be negative, so whatever handles it must accept the sign.
  ASSERT_EQ(key[0], '-');
  EXPECT_EQ(Journal(), "OnEvent " + key + " 3 [Label, click, ]; OnEvent " + key + " 3 [null, key, Escape]");

  Engine::Destroy(Game::sharedGame.get());
  ClearJournal();
  // No frame passes after the Destroy, so the event has to be dropped at once and not only when
  // the bridge is cleaned up.
  view.Trigger(&button, "click", "");
  EXPECT_EQ(Journal(), "") << "no live bridge: dropped";
}

TEST_F(ViewTest, GetViewObjectUsesTheNameIndexForPlainNamesAndPathsOtherwise) {
  View& view = BuildShop();
  Step();
  struct Case {
    const char* name;
    const char* found;
  };
  // A plain name is looked up in the index of viewObjects first and then among direct children.
  // Objects 4 and 6 are both called "Label"; 6 is listed later and wins, so the nearer one is
  // reachable only by its path.
  for (const Case& c : {
           Case{"Label", "Shop/Panel/Deep/Label"},  // the later of two alike names, deeper than a child
           Case{"Icon", "Shop/Panel/Deep/Icon"},
           Case{"Panel/Label", "Shop/Panel/Label"},  // a path ignores the index
           Case{"Panel/Deep/Icon", "Shop/Panel/Deep/Icon"},
           Case{"Panel", "Shop/Panel"},  // not indexed: a direct child
           Case{"Deep", "null"},         // neither indexed nor a direct child
           Case{"Panel/Nope", "null"},
           Case{"", "null"},
       })
    EXPECT_EQ(PathOf(view.GetViewObject(c.name)), c.found) << c.name;

  // The lookups above have already built the index, so an object added now is not found by its
  // plain name, though it is in the list.
  view.viewObjects.push_back(view.sceneObject().transform().Find("Panel/Deep"));
  EXPECT_EQ(view.GetViewObject("Deep"), nullptr) << "the index is built once";
  EXPECT_EQ(view.GetViewComponent<View>("Nested")->viewName, "Inner");
  // Panel exists but carries no View, which gives the same null as a missing object.
  EXPECT_EQ(view.GetViewComponent<View>("Panel"), nullptr);
  // The result points into the view's own list, so a change of state through it acts on the view
  // itself. Names are matched with their case.
  EXPECT_EQ(view.GetController("tab"), &view.controllers[0]);
  EXPECT_EQ(view.GetController("Tab"), nullptr);
}

TEST_F(ViewTest, TheCanvasFollowsTheCameraNamedInTheScene) {
  struct Case {
    const char* viewCamera;
    bool attached;
  };
  for (const Case& c : {Case{"UICamera", true}, Case{"Missing", false}}) {
    SCOPED_TRACE(c.viewCamera);
    Engine::World::Reset(std::make_unique<Engine::SteppingClock>(kFrame));
    // A second camera, created first, shows that the view picks by name and does not settle for
    // whichever camera it meets.
    SceneObject::Create("Other").AddBehaviour<Engine::Camera>();
    Engine::Camera& ui = SceneObject::Create("UICamera").AddBehaviour<Engine::Camera>();
    View& view = BuildShop();
    // Set before the first Step, because the view attaches to the named camera when it starts.
    view.viewCamera = c.viewCamera;
    Step();
    auto* canvas = view.sceneObject().GetBehaviour<Engine::Canvas>();
    EXPECT_EQ(view.cameraSet(), c.attached);
    EXPECT_EQ(canvas->worldCamera.get(), c.attached ? &ui : nullptr);
    EXPECT_EQ(canvas->renderMode,
              c.attached ? Engine::RenderMode::ScreenSpaceCamera : Engine::RenderMode::ScreenSpaceOverlay);
    EXPECT_EQ(canvas->planeDistance, c.attached ? 100 : 7) << "the view's distance, or the scene's untouched";
    // A name that matches nothing is kept as it was, unlike SetViewCamera(nullptr), which empties
    // it.
    EXPECT_EQ(view.viewCamera, c.viewCamera);
  }
}

TEST_F(ViewTest, SetViewCameraWithoutACameraReturnsToTheOverlay) {
  Engine::Camera& ui = SceneObject::Create("UICamera").AddBehaviour<Engine::Camera>();
  View& view = BuildShop();
  Step();
  auto* canvas = view.sceneObject().GetBehaviour<Engine::Canvas>();
  view.SetViewCamera(&ui, 30);
  EXPECT_EQ(canvas->planeDistance, 30);
  EXPECT_EQ(view.viewCamera, "UICamera");
  // Dropping the camera also empties the stored name and returns the canvas to the overlay.
  view.SetViewCamera(nullptr, 0);
  EXPECT_EQ(canvas->worldCamera.get(), nullptr);
  EXPECT_EQ(canvas->renderMode, Engine::RenderMode::ScreenSpaceOverlay);
  EXPECT_EQ(view.viewCamera, "");

  View& bare = SceneObject::Create("Bare").AddBehaviour<View>();  // no canvas
  bare.SetViewCamera(&ui, 30);
  // Without a canvas the call still counts as having set a camera, but the name is not stored. So
  // cameraSet() alone does not tell that a canvas follows one.
  EXPECT_TRUE(bare.cameraSet());
  EXPECT_EQ(bare.viewCamera, "");
}

TEST_F(ViewTest, ExitPlaysCloseWhoseHookEndsTheViewOrDestroysAtOnce) {
  struct Case {
    bool closeState;
  };
  for (const Case& c : {Case{true}, Case{false}}) {
    SCOPED_TRACE(c.closeState ? "with Close" : "without Close");
    Engine::World::Reset(std::make_unique<Engine::SteppingClock>(kFrame));
    CreateBridge("Recorder");
    std::string json = kShop;
    if (!c.closeState) {
      const std::string close = R"(, {"name": "Close", "length": 0.5})";
      // The leading comma belongs to the removed text, so the list of states stays valid JSON.
      // With no "Close" to play, Exit has to destroy the view itself.
      json.erase(json.find(close), close.size());
    }
    View& view = BuildShop(json);
    auto* animator = view.sceneObject().GetBehaviour<Engine::Animator>();
    // The hook acts when the state is left, not when its animation ends, so whatever plays "Close"
    // must also move on from it.
    if (c.closeState) animator->AddStateBehaviour<State::ExitMachine>("Close", 0, State::ExitType::DestroySceneObject);
    // The reference turns false once the view is destroyed, so it can be tested where a plain
    // pointer could not.
    Ref<View> alive = &view;
    const std::string id = Id(view);
    Step();
    ClearJournal();
    view.Exit();
    // Eight frames are 1 s, twice the length of "Close". The state names no successor, so it stays
    // current until the Play below leaves it.
    Step(8);  // the closing animation has ended but is still the current state
    if (c.closeState) {
      EXPECT_TRUE(alive) << "the view stays until its closing state is left";
      EXPECT_EQ(Journal(), "");
      animator->Play("Idle");
      Step();
    }
    EXPECT_FALSE(alive);
    EXPECT_EQ(Journal(), "CloseView " + id + " Shop");
  }
}

TEST_F(ViewTest, TheScriptDrivesTheViewThroughItsApi) {
  Engine::Camera& ui = SceneObject::Create("UICamera").AddBehaviour<Engine::Camera>();
  View& view = BuildShop();
  Step();
  // One wrapper serves all the calls below, including the last, which asks about the view after
  // disposing of it.
  const Engine::ScriptObject wrapper = ScriptApi::Wrap(&view);
  EXPECT_EQ(Testing::CallScript("GameBridgeScripts.Api", "UseView", {wrapper}),
            "name=Renamed type=Bind label=Label nested=Inner missing=null tab=tab b->a forced=True other=null "
            "open=True close=False destroyed=False");
  // Read back on the native side: the script's changes must reach the view itself, not a copy held
  // by the wrapper. State "a" must also have switched object A on.
  EXPECT_EQ(view.viewName, "Renamed");
  EXPECT_EQ(view.controllers[0].GetState(), "a");
  EXPECT_TRUE(view.sceneObject().transform().Find("A")->activeSelf());

  auto cameraOf = [&](const char* name) {
    return Testing::CallScript("GameBridgeScripts.Api", "CameraOf", {wrapper, Engine::ScriptObject::FromString(name)});
  };
  EXPECT_EQ(cameraOf("UICamera"), "UICamera");
  EXPECT_EQ(view.sceneObject().GetBehaviour<Engine::Canvas>()->worldCamera.get(), &ui);
  EXPECT_EQ(cameraOf("Missing"), "") << "an unknown name returns to the overlay";

  // The wrapper outlives its view and can still answer, reporting it as destroyed instead of
  // failing.
  EXPECT_EQ(Testing::CallScript("GameBridgeScripts.Api", "DisposeThenAsk", {wrapper}), "destroyed=True");
  EXPECT_TRUE(log.lines().empty()) << log.Text();
}

// A view as a game ships it: its template in a bundle, its "Close" state
// carrying the destroying hook and passing on to "Idle" once it has played.
class ViewFromABundleTest : public Testing::LoaderFixture {
 protected:
  Testing::BridgeStatics statics;
};

TEST_F(ViewFromABundleTest, ExitEndsAViewWhoseTemplateHooksItsCloseStateAndSoDoesACopy) {
  std::string shop = kShop;
  const std::string close = R"({"name": "Close", "length": 0.5})";
  // With "next" set, the state passes on to "Idle" by itself, and leaving it runs the hook. No
  // call to Play is needed, unlike in the test that adds the hook in code.
  shop.replace(shop.find(close), close.size(),
               R"({"name": "Close", "length": 0.5, "next": "Idle",
                   "behaviours": [{"type": "Velmora.State.ExitMachine", "fields": {"runType": 2}}]})");
  // The loader is asked for "ui/shop" below and has to arrive at this full asset path in the
  // "app/prefabs" bundle.
  Serve({{"app/prefabs", {{"assets/app/prefabs/ui/shop.prefab", Engine::AssetType::ObjectTemplate, Testing::Stored(shop)}}}});
  Game::project = "Recorder";
  Game::appdomain = ScriptApi::CreateDomain();
  SceneObject::Create("Game").AddBehaviour<Game>();

  SceneObject* loaded = Loader::LoadGameObject("ui/shop");
  ASSERT_NE(loaded, nullptr) << log.Text();
  // Copied before the loop, whose first pass destroys the loaded object. The copy must bring its
  // own closing hook and survive the closing of its source.
  SceneObject& copied = Engine::Instantiate(*loaded);
  for (SceneObject* object : {loaded, &copied}) {
    View& view = *object->GetBehaviour<View>();
    Ref<View> alive = &view;
    const std::string id = std::to_string(view.GetInstanceID());
    Step();
    // The first pass starts both views, so this also drops the copy's announcement and leaves just
    // the close to compare.
    Testing::ClearJournal();
    view.Exit();
    Step(3);  // three eighths of a second into the half-second "Close"
    EXPECT_TRUE(alive) << "the view stays while it closes";
    EXPECT_EQ(Testing::Journal(), "");
    // The fourth frame completes the half second: "Close" ends, passes to "Idle", and the hook
    // destroys the view in that same frame.
    Step();
    EXPECT_FALSE(alive) << (object == loaded ? "loaded" : "copied");
    EXPECT_EQ(Testing::Journal(), "CloseView " + id + " Shop");
  }
  // Only warnings and errors are counted, so plain log lines do not fail the test.
  EXPECT_EQ(log.Count(Engine::LogLevel::Warning) + log.Count(Engine::LogLevel::Error), 0) << log.Text();
}

}  // namespace
}  // namespace Velmora
