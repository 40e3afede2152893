/*
 * Checks how a canvas gets its rectangle and how its settings load from a scene description,
 * without looking at pixels. The fixture fixes the screen at 800 x 600, and the first test then
 * changes the screen, the render mode and the nesting, calling Step before it reads the new
 * layout. The second builds canvases from JSON text and checks the resulting fields and the logged
 * error.
 */
#include "engine/ui/Canvas.h"

#include <gtest/gtest.h>

#include "engine/platform/Device.h"
#include "engine/scene/ObjectTemplate.h"
#include "engine/scene/SceneObject.h"
#include "tests/support/EngineTest.h"

namespace Engine {
namespace {

class CanvasTest : public Testing::EngineTest {
 protected:
  CanvasTest() {
    Device::setScreenWidth(800);
    Device::setScreenHeight(600);
  }
  // The screen size is set through static functions, so it belongs to no single test and has to be
  // reset after each one.
  ~CanvasTest() override { Device::Reset(); }
};

// A canvas is the screen; a child stretched over it has the screen's size.
TEST_F(CanvasTest, TheRectangleFollowsTheScreenInScreenSpaceModes) {
  SceneObject& root = SceneObject::Create("Canvas");
  Canvas& canvas = root.AddBehaviour<Canvas>();
  SceneObject& panel = SceneObject::Create("Panel", &root);
  RectTransform& stretched = panel.AddRectTransform();
  stretched.anchorMin = {0, 0};
  stretched.anchorMax = {1, 1};
  stretched.sizeDelta = {0, 0};
  ASSERT_NE(root.rectTransform(), nullptr);
  // The rectangle is measured from the pivot, here the centre, hence -400 and -300. No Step has
  // run yet: adding the canvas is enough to create and size the RectTransform.
  EXPECT_EQ(root.rectTransform()->rect(), (Rect{-400, -300, 800, 600}));
  EXPECT_EQ(root.rectTransform()->LocalPivotPosition(), (Vector2{400, 300}));

  Device::setScreenWidth(1280);
  Device::setScreenHeight(720);
  Step();
  EXPECT_EQ(stretched.rect(), (Rect{-640, -360, 1280, 720}));

  canvas.renderMode = RenderMode::ScreenSpaceCamera;
  Device::setScreenWidth(1024);
  Step();
  EXPECT_EQ(stretched.rect().width, 1024.0f);

  // A canvas inside another is laid out like any child.
  SceneObject& popup = SceneObject::Create("Popup", &panel);
  popup.AddRectTransform().sizeDelta = {10, 20};
  EXPECT_FALSE(popup.AddBehaviour<Canvas>().followsScreen());
  Step();
  EXPECT_EQ(popup.rectTransform()->rect(), (Rect{-5, -10, 10, 20}));

  canvas.renderMode = RenderMode::WorldSpace;
  // In world space the canvas keeps the size it is given, and the stretched panel follows that
  // instead of the screen.
  root.rectTransform()->sizeDelta = {4, 3};
  Step();
  EXPECT_EQ(stretched.rect(), (Rect{-2, -1.5f, 4, 3}));
}

TEST_F(CanvasTest, ACanvasFromASceneFileRendersThroughItsCamera) {
  // The camera is referenced by its object id, and renderMode is given both by name and by number,
  // where 2 is WorldSpace.
  auto scene = ObjectTemplate::FromText(R"({"objects": [
      {"id": 1, "name": "UI Camera", "behaviours": [{"type": "Engine.Camera"}]},
      {"name": "Canvas", "behaviours": [{"type": "Engine.UI.Canvas", "fields": {
          "renderMode": "ScreenSpaceCamera", "worldCamera": 1, "sortingOrder": 3}}]},
      {"name": "Sign", "behaviours": [{"type": "Engine.UI.Canvas", "fields": {"renderMode": 2, "planeDistance": 5}}]},
      {"name": "Odd", "behaviours": [{"type": "Engine.UI.Canvas", "fields": {"renderMode": "Hologram"}}]}]})",
                                        "canvas.json");
  ASSERT_NE(scene, nullptr);
  auto roots = scene->Build();
  ASSERT_EQ(roots.size(), 4u);
  // An unknown mode name logs one error and the object is still built, ending up as
  // ScreenSpaceOverlay.
  EXPECT_EQ(log.Count(LogLevel::Error, "renderMode"), 1) << log.Text();

  auto* canvas = roots[1]->GetBehaviour<Canvas>();
  ASSERT_NE(canvas, nullptr);
  EXPECT_EQ(canvas->renderMode, RenderMode::ScreenSpaceCamera);
  EXPECT_EQ(canvas->worldCamera.get(), roots[0]->GetBehaviour<Camera>());
  // Not given in the JSON for this canvas, so it keeps its default.
  EXPECT_EQ(canvas->planeDistance, 100.0f);
  EXPECT_EQ(canvas->sortingOrder, 3);
  EXPECT_EQ(roots[1]->rectTransform()->rect().width, 800.0f);

  auto* sign = roots[2]->GetBehaviour<Canvas>();
  EXPECT_EQ(sign->renderMode, RenderMode::WorldSpace);
  EXPECT_EQ(sign->planeDistance, 5.0f);
  EXPECT_EQ(roots[3]->GetBehaviour<Canvas>()->renderMode, RenderMode::ScreenSpaceOverlay);
}

}  // namespace
}  // namespace Engine
