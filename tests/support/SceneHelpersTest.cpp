// The small scene helpers: per-object material copies, height order of
// children, screenshots of chosen cameras, the frame-rate counter, the stamp.
#include <gtest/gtest.h>

#include "engine/assets/Material.h"
#include "engine/assets/RenderTexture.h"
#include "engine/assets/Sprite.h"
#include "engine/render/Camera.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "support/FPS.h"
#include "support/MaterialSetter.h"
#include "support/Screenshot.h"
#include "support/SiblingLayer.h"
#include "support/Stamp.h"
#include "tests/support/RenderTest.h"

namespace Velmora::Support {
namespace {

using Engine::SceneObject;

class SceneHelpersTest : public Engine::Testing::RenderTest {};

TEST_F(SceneHelpersTest, AMaterialSetterWorksOnItsOwnCopyAndGivesItToTheGraphic) {
  auto shared = Engine::Material::Create(Engine::Shader::Find("UI/Default"), "shared");
  // A value unlike any the setter would write, so that a change to the template or a missing copy
  // shows up.
  shared->SetFloat("_Value", 7);
  SceneObject& object = SceneObject::Create("Gauge");
  Engine::Image& image = object.AddBehaviour<Engine::Image>();
  object.SetActive(false);  // fields first, then Awake, as a scene builds it
  auto& setter = object.AddBehaviour<MaterialSetter>();
  setter.material = shared;
  setter.ratio = 2;
  object.SetActive(true);
  const auto& copy = setter.GetCopyMaterial();
  ASSERT_TRUE(copy);
  EXPECT_NE(copy, shared);
  EXPECT_EQ(copy->name, "Gauge");
  EXPECT_EQ(copy->GetFloat("_Value"), 2);  // the initial value 1 times the ratio
  EXPECT_EQ(image.material, copy);
  setter.SetValue(0.25f);
  // The ratio of 2 applies to later values as well: 0.25 becomes 0.5.
  EXPECT_EQ(copy->GetFloat("_Value"), 0.5f);
  EXPECT_EQ(shared->GetFloat("_Value"), 7);  // the template is never touched

  SceneObject& plain = SceneObject::Create("Plain");
  // With no material there is nothing to copy, and SetValue has to cope with that.
  auto& without = plain.AddBehaviour<MaterialSetter>();
  without.SetValue(0.5f);
  EXPECT_FALSE(without.GetCopyMaterial());

  SceneObject& keyless = SceneObject::Create("Keyless");
  keyless.SetActive(false);
  auto& noKey = keyless.AddBehaviour<MaterialSetter>();
  noKey.material = shared;
  noKey.key.clear();
  keyless.SetActive(true);
  noKey.SetValue(0.5f);
  ASSERT_TRUE(noKey.GetCopyMaterial());
  EXPECT_EQ(noKey.GetCopyMaterial()->GetFloat("_Value"), 7);  // copied, never changed
}

TEST_F(SceneHelpersTest, SiblingLayerOrdersChildrenHigherFirst) {
  SceneObject& map = SceneObject::Create("Map");
  auto& layer = map.AddBehaviour<SiblingLayer>();
  const float heights[] = {10, -5, 3};
  std::vector<SceneObject*> children;
  for (float y : heights) {
    children.push_back(&SceneObject::Create("Child", &map));
    children.back()->transform().localPosition.y = y;
  }
  // GenerateNodes collects the children and their heights, and SortNodes then orders what was
  // collected, so they are called in this order. Heights 10, -5 and 3 put the children at places
  // 0, 2 and 1.
  layer.GenerateNodes();
  layer.SortNodes();
  EXPECT_EQ(children[0]->transform().GetSiblingIndex(), 0);
  EXPECT_EQ(children[1]->transform().GetSiblingIndex(), 2);
  EXPECT_EQ(children[2]->transform().GetSiblingIndex(), 1);
  // The higher value compares as smaller, which is what puts it first in an ascending sort.
  // Comparing needs no transform, so null will do.
  const TransformValue high{nullptr, 3}, low{nullptr, 1};
  EXPECT_EQ(high.CompareTo(low), -1);
  EXPECT_EQ(low.CompareTo(high), 1);
  EXPECT_EQ(low.CompareTo(low), 0);
}

TEST_F(SceneHelpersTest, GenerateNodesReusesItsEntriesWhenChildrenGo) {
  SceneObject& map = SceneObject::Create("Map");
  auto& layer = map.AddBehaviour<SiblingLayer>();
  for (int i = 0; i < 5; ++i) SceneObject::Create("Child " + std::to_string(i), &map);
  layer.GenerateNodes();
  ASSERT_EQ(layer.values().size(), 5u);
  // Kept to show that the list is reused: the first entry must still be at this address after it
  // shrinks from five to three.
  const TransformValue* first = &layer.values()[0];
  // Destroying waits for the end of the frame, so the first call does not shift the indices and
  // GetChild(3) is still Child 3. That leaves children 0, 2 and 4.
  Engine::Destroy(map.transform().GetChild(1));
  Engine::Destroy(map.transform().GetChild(3));
  Step();  // removed at the end of the frame
  layer.GenerateNodes();
  ASSERT_EQ(layer.values().size(), 3u);
  EXPECT_EQ(&layer.values()[0], first);  // the same entries, rebound
  EXPECT_EQ(layer.values()[1].transform->name, "Child 2");
  EXPECT_EQ(layer.values()[2].transform->name, "Child 4");
  layer.SortNodes();  // all at height 0: every child still listed once
  EXPECT_EQ(map.transform().childCount(), 3);
}

TEST_F(SceneHelpersTest, AScreenshotDrawsItsCamerasInOrderIntoOnePicture) {
  SceneObject& rig = SceneObject::Create("Rig");
  auto& screenshot = rig.AddBehaviour<Screenshot>();
  EXPECT_FALSE(screenshot.GetTexture());  // no cameras

  // The return type is spelled out because a deduced one would drop the reference and copy the
  // camera.
  auto makeCamera = [](const char* name, Engine::CameraClearFlags flags) -> Engine::Camera& {
    SceneObject& object = SceneObject::Create(name);
    object.transform().localPosition = {0, 0, -10};
    auto& camera = object.AddBehaviour<Engine::Camera>();
    camera.clearFlags = flags;
    camera.backgroundColor = {1, 0, 0, 1};
    camera.orthographic = true;
    // Half the screen height as the orthographic size makes one unit equal one pixel.
    camera.orthographicSize = kHeight / 2.0f;
    return camera;
  };
  Engine::Camera& back = makeCamera("Back", Engine::CameraClearFlags::SolidColor);
  // Draws no objects, so this camera adds just its red background.
  back.cullingMask = 0;
  // Clears nothing, so the red from the first camera stays under what this one draws.
  Engine::Camera& front = makeCamera("Front", Engine::CameraClearFlags::Nothing);
  SceneObject& square = SceneObject::Create("Square");
  auto& renderer = square.AddBehaviour<Engine::SpriteRenderer>();
  // Four pixels at 0.5 pixels a unit make 8 units, so the square covers 8 by 8 pixels in the
  // middle of the screen: (32, 24) lies inside it and (1, 1) outside.
  renderer.sprite = Engine::Sprite::Create(Solid(4, 4, {0, 255, 0, 255}), {0, 0, 4, 4}, {0.5f, 0.5f}, 0.5f);  // 8 units
  // The order matters: with the cameras swapped, the red clear would wipe out the green square.
  screenshot.cameras = {&back, &front};

  auto picture = screenshot.GetTexture();
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width(), kWidth);
  EXPECT_EQ(picture->format(), Engine::TextureFormat::RGB24);
  EXPECT_EQ(picture->GetPixel(1, 1), (Engine::Color{1, 0, 0, 1}));
  EXPECT_EQ(picture->GetPixel(kWidth / 2, kHeight / 2), (Engine::Color{0, 1, 0, 1}));
  EXPECT_FALSE(back.targetTexture);  // both draw to the screen again
  EXPECT_FALSE(front.targetTexture);

  auto sprite = screenshot.GetSprite({0, 0, 16, 8});
  ASSERT_TRUE(sprite);
  EXPECT_EQ(sprite->rect(), (Engine::Rect{0, 0, 16, 8}));
  EXPECT_EQ(sprite->pivot(), (Engine::Vector2{0.5f, 0.5f}));
}

TEST_F(SceneHelpersTest, TheFrameRateCounterShowsTheRateOfRealTimeTwiceASecond) {
  // Resetting the world comes first, since objects made earlier would belong to the old one. Each
  // Step now lasts 1/30 s.
  Engine::World::Reset(std::make_unique<Engine::SteppingClock>(1.0 / 30));
  SceneObject& label = SceneObject::Create("Label");
  auto& text = label.AddBehaviour<Engine::Text>();
  // Hidden so that the check below can show that setting a format brings the label back.
  label.SetActive(false);
  auto& fps = SceneObject::Create("Counter").AddBehaviour<FPS>();
  fps.text = &text;
  fps.SetDebugTextFormat("{0} fps");
  EXPECT_TRUE(label.activeSelf());
  int updates = 0;
  for (int frame = 0; frame < 60; ++frame) {
    Step();
    // The text is emptied after each reading, so anything in it means that the counter wrote
    // during this very frame.
    if (text.text.empty()) continue;
    ++updates;
    EXPECT_EQ(text.text, "30.00 fps") << "frame " << frame;
    text.text.clear();
  }
  // 15 frames come to half a second without passing it, so the 16th triggers the update. A fourth
  // would need frame 64, beyond the 60 stepped here.
  EXPECT_EQ(updates, 3);  // after 16, 32 and 48 frames: past each half second, about twice a second
  EXPECT_NEAR(fps.GetFPS(), 30, 1e-3);
}

TEST_F(SceneHelpersTest, TheStampIsA128PixelRgbPictureMadeAnewEachTime) {
  auto stamp = Stamp::Load();
  ASSERT_TRUE(stamp);
  EXPECT_EQ(stamp->width(), 128);
  EXPECT_EQ(stamp->height(), 128);
  EXPECT_EQ(stamp->format(), Engine::TextureFormat::RGB24);
  EXPECT_EQ(stamp->mipmapCount(), 1);
  // Pixels are stored row by row, so this is row 64 and column 120, which is 56 pixels to the
  // right of the centre.
  const Engine::Color32 ring = stamp->GetPixels32()[64 * 128 + 64 + 56];  // on the seal's ring
  EXPECT_GT(ring.r, 150);
  EXPECT_LT(ring.g, 80);
  EXPECT_EQ(stamp->GetPixels32()[0], (Engine::Color32{255, 255, 255, 255}));  // the corner
  // The first stamp is still held, so its address cannot be reused and differing pointers do mean
  // a new picture.
  EXPECT_NE(Stamp::Load(), stamp);
  EXPECT_EQ(log.Count(Engine::LogLevel::Error), 0) << log.Text();
}

}  // namespace
}  // namespace Velmora::Support
