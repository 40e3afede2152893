// A skeleton graphic drawn on the headless context: its slots' sprites where
// the pose puts them, tinted by the graphic's colour, and following the pose
// as the animation advances.
#include <gtest/gtest.h>

#include "engine/anim/SkeletonData.h"
#include "engine/anim/SkeletonGraphic.h"
#include "engine/render/Camera.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "tests/support/RenderTest.h"

namespace Engine {
namespace {

constexpr Color32 kBlack{0, 0, 0, 255}, kWhite{255, 255, 255, 255}, kYellow{255, 255, 0, 255},
    kMagenta{255, 0, 255, 255}, kRed{255, 0, 0, 255};

// A body on the root at (10, 10) and a hand on an arm 20 to its right, both
// 8 x 8 sprites of one atlas (white and yellow halves). "raise" turns the
// root a quarter at 0.25 s, which lifts the arm above the body.
constexpr const char* kArm = R"({
  "bones": [{"name": "root", "x": 10, "y": 10}, {"name": "arm", "parent": "root", "x": 20}],
  "attachments": {
    "body": {"sprite": {"texture": "atlas", "rect": [0, 0, 8, 8]}},
    "hand": {"sprite": {"texture": "atlas", "rect": [8, 0, 8, 8]}}
  },
  "slots": [{"name": "body", "bone": "root", "attachment": "body"}, {"name": "hand", "bone": "arm", "attachment": "hand"}],
  "animations": {"raise": {"duration": 1,
    "bones": {"root": {"rotate": [{"time": 0, "value": 0, "stepped": true}, {"time": 0.25, "value": 90}]}}}}
})";

class SkeletonRenderTest : public Testing::RenderTest {
 protected:
  SkeletonGraphic& AddSkeleton() {
    Camera& camera = SceneObject::Create("Camera").AddBehaviour<Camera>();
    camera.clearFlags = CameraClearFlags::SolidColor;
    camera.backgroundColor = {0, 0, 0, 1};
    SceneObject& canvas = SceneObject::Create("Canvas");
    canvas.AddRectTransform();
    canvas.AddBehaviour<Canvas>();
    SceneObject& object = SceneObject::Create("Skeleton", &canvas);
    RectTransform& rect = object.AddRectTransform();
    rect.anchorMin = rect.anchorMax = rect.pivot = {0, 0};  // the skeleton's origin at the screen's lower left
    rect.sizeDelta = {kWidth, kHeight};
    auto atlas = Sharp(16, 8);
    std::vector<Color32> pixels(16 * 8);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = i % 16 < 8 ? kWhite : kYellow;
    atlas->SetPixels32(pixels);
    atlas->Apply();
    std::string error;
    auto data = SkeletonData::FromJson(kArm, "arm", [atlas](const std::string&) { return atlas; }, error);
    EXPECT_TRUE(data) << error;
    auto& graphic = object.AddBehaviour<SkeletonGraphic>();
    graphic.color = {1, 0, 1, 1};
    graphic.startingAnimation = "raise";
    graphic.SetSkeletonData(data);
    return graphic;
  }
};

TEST_F(SkeletonRenderTest, SlotsAreDrawnWherePosePutsThemTintedInOneDrawCall) {
  AddSkeleton();
  auto picture = Frame();
  EXPECT_TRUE(Testing::Near(kMagenta, PixelAt(*picture, 7, 7)));  // white body, tinted
  EXPECT_TRUE(Testing::Near(kMagenta, PixelAt(*picture, 13, 13)));
  EXPECT_TRUE(Testing::Near(kBlack, PixelAt(*picture, 15, 10)));
  EXPECT_TRUE(Testing::Near(kRed, PixelAt(*picture, 27, 7)));  // yellow hand, tinted
  EXPECT_TRUE(Testing::Near(kRed, PixelAt(*picture, 33, 13)));
  EXPECT_TRUE(Testing::Near(kBlack, PixelAt(*picture, 10, 30)));
  EXPECT_EQ(Renderer::lastFrame().drawCalls, 1);  // both slots from one atlas
}

TEST_F(SkeletonRenderTest, SlotsFollowThePoseAsTheAnimationAdvances) {
  AddSkeleton();
  Frame();
  auto picture = Frame();  // 0.25 s: the root has turned, the arm points up
  EXPECT_TRUE(Testing::Near(kMagenta, PixelAt(*picture, 10, 10)));
  EXPECT_TRUE(Testing::Near(kRed, PixelAt(*picture, 7, 27)));
  EXPECT_TRUE(Testing::Near(kRed, PixelAt(*picture, 13, 33)));
  EXPECT_TRUE(Testing::Near(kBlack, PixelAt(*picture, 30, 10)));
}

}  // namespace
}  // namespace Engine
