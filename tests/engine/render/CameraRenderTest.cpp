// Cameras drawn on the headless context: clears, viewports, culling masks,
// placement by orthographic and perspective projections, render textures.
#include <gtest/gtest.h>

#include "engine/assets/Material.h"
#include "engine/assets/RenderTexture.h"
#include "engine/assets/Sprite.h"
#include "engine/render/Camera.h"
#include "engine/render/Graphics.h"
#include "engine/render/LayerMask.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/scene/SceneObject.h"
#include "tests/support/RenderTest.h"

namespace Engine {
namespace {

constexpr Color32 kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255}, kBlack{0, 0, 0, 255};

// Adds scene helpers to the render fixture. With AddCamera's defaults the world origin lies at the
// centre of the picture, so a point (x, y) is found at pixel (kWidth / 2 + x, kHeight / 2 + y),
// with y growing upwards in both. The tests below pick their sample pixels by this rule.
class CameraRenderTest : public Testing::RenderTest {
 protected:
  static Camera& AddCamera(const char* name, Color background, float depth = 0) {
    SceneObject& object = SceneObject::Create(name);
    // Ten units in front of the plane z = 0, where most of the squares lie; the cameras look along
    // +z.
    object.transform().localPosition = {0, 0, -10};
    Camera& camera = object.AddBehaviour<Camera>();
    camera.clearFlags = CameraClearFlags::SolidColor;
    camera.backgroundColor = background;
    camera.orthographic = true;
    // The size is half the visible height, so kHeight units fill kHeight pixels.
    camera.orthographicSize = kHeight / 2.0f;  // one world unit a pixel
    // Cameras draw in order of rising depth, so one with a higher depth paints over those below
    // it.
    camera.depth = depth;
    return camera;
  }
  // A square sprite renderer of `size` world units (pixelsPerUnit 1) at `position`.
  static SpriteRenderer& AddSquare(const char* name, Vector3 position, float size, Color32 color, int layer = 0) {
    SceneObject& object = SceneObject::Create(name);
    object.transform().localPosition = position;
    object.layer = layer;
    auto& renderer = object.AddBehaviour<SpriteRenderer>();
    auto texture = Solid(4, 4, color);
    // The texture is 4 pixels wide, so 4 / size pixels per unit makes it `size` units wide: for 8
    // that is 0.5 pixels per unit, and 4 / 0.5 = 8. The pivot (0.5, 0.5) puts the centre of the
    // square at the object's position.
    renderer.sprite = Sprite::Create(texture, {0, 0, 4, 4}, {0.5f, 0.5f}, 4 / size);
    return renderer;
  }
};

TEST_F(CameraRenderTest, ASolidColourCameraClearsTheScreenToItsBackground) {
  AddCamera("Main", {1, 0, 0, 1});
  auto picture = Frame();
  // Fatal, because the lines below dereference the picture.
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width(), kWidth);
  EXPECT_EQ(picture->height(), kHeight);
  EXPECT_TRUE(Testing::Near(kRed, PixelAt(*picture, 0, 0)));
  // Opposite corners, so a clear that covers just part of the screen is noticed.
  EXPECT_TRUE(Testing::Near(kRed, PixelAt(*picture, kWidth - 1, kHeight - 1)));
}

TEST_F(CameraRenderTest, AViewportRectangleLimitsTheClearAndTheDrawingToItsPart) {
  AddCamera("Back", {0, 0, 1, 1}, 0);
  Camera& left = AddCamera("Left", {0, 1, 0, 1}, 1);
  // Given in fractions of the screen: the left half at full height.
  left.rect = {0, 0, 0.5f, 1};
  auto picture = Frame();
  EXPECT_TRUE(Testing::Near(kGreen, PixelAt(*picture, 5, 20)));
  // This pixel and the next one checked lie on either side of the border, so a viewport that is
  // off by one column fails.
  EXPECT_TRUE(Testing::Near(kGreen, PixelAt(*picture, kWidth / 2 - 1, 20)));
  EXPECT_TRUE(Testing::Near(kBlue, PixelAt(*picture, kWidth / 2, 20)));
  EXPECT_TRUE(Testing::Near(kBlue, PixelAt(*picture, kWidth - 1, 20)));
  EXPECT_EQ(left.pixelRect(), (Rect{0, 0, kWidth / 2.0f, kHeight}));
}

TEST_F(CameraRenderTest, ClearFlagsNothingKeepsWhatTheCameraBelowDrew) {
  AddCamera("Back", {0, 0, 1, 1}, 0);
  Camera& top = AddCamera("Top", {1, 0, 0, 1}, 1);
  top.clearFlags = CameraClearFlags::Nothing;
  AddSquare("Square", {0, 0, 0}, 8, kGreen);
  // With an empty mask the top camera cannot have drawn the green square, so the green at the
  // centre must be left from the back camera. Had the top one cleared, both samples would be red.
  top.cullingMask = 0;  // draws nothing of the world either
  auto picture = Frame();
  EXPECT_TRUE(Testing::Near(kBlue, PixelAt(*picture, 1, 1)));
  EXPECT_TRUE(Testing::Near(kGreen, PixelAt(*picture, kWidth / 2, kHeight / 2)));
}

TEST_F(CameraRenderTest, TheCullingMaskDrawsOnlyObjectsOnItsLayers) {
  Camera& camera = AddCamera("Main", {0, 0, 0, 1});
  // Bit n of the mask stands for layer n, so this selects layer 8 and leaves out layer 0, where
  // objects are by default.
  camera.cullingMask = 1 << 8;
  AddSquare("Default layer", {-16, 0, 0}, 8, kRed, 0);
  AddSquare("Layer 8", {16, 0, 0}, 8, kGreen, 8);
  AddSquare("Layer 31", {0, 16, 0}, 8, kBlue, 31);
  auto picture = Frame();
  EXPECT_TRUE(Testing::Near(kBlack, PixelAt(*picture, kWidth / 2 - 16, kHeight / 2)));
  EXPECT_TRUE(Testing::Near(kGreen, PixelAt(*picture, kWidth / 2 + 16, kHeight / 2)));
  EXPECT_TRUE(Testing::Near(kBlack, PixelAt(*picture, kWidth / 2, kHeight / 2 + 16)));

  // -1 has all 32 bits set, including the sign bit, which stands for layer 31. The same scene is
  // then drawn again with nothing else changed.
  camera.cullingMask = -1;
  picture = Frame();
  EXPECT_TRUE(Testing::Near(kRed, PixelAt(*picture, kWidth / 2 - 16, kHeight / 2)));
  EXPECT_TRUE(Testing::Near(kBlue, PixelAt(*picture, kWidth / 2, kHeight / 2 + 16)));
}

TEST_F(CameraRenderTest, LayersHaveNamesForMasks) {
  EXPECT_EQ(LayerMask::NameToLayer("UI"), 5);
  LayerMask::SetLayerName(8, "Board");
  // "Default" is layer 0 and adds bit 0, and an unknown name adds nothing: 256 + 1 = 257.
  EXPECT_EQ(LayerMask::GetMask({"Board", "Default", "No such"}), (1 << 8) | 1);
  EXPECT_EQ(LayerMask::LayerToName(8), "Board");
  // 31 is the last layer. The call is refused with an error and the name is not stored, so the
  // mask built from it stays 0.
  LayerMask::SetLayerName(32, "Beyond");
  EXPECT_EQ(log.Count(LogLevel::Error, "out of 0..31"), 1);
  EXPECT_EQ(LayerMask::GetMask({"Beyond"}), 0);
  // The names are shared by the whole process, so they are put back for the tests that follow.
  LayerMask::ResetNames();
  EXPECT_EQ(LayerMask::NameToLayer("Board"), -1);
}

TEST_F(CameraRenderTest, OrthographicPlacementMatchesWorldToScreenPoint) {
  Camera& camera = AddCamera("Main", {0, 0, 0, 1});
  camera.orthographicSize = kHeight / 4.0f;  // two pixels a world unit
  camera.transform().localPosition = {3, 2, -10};
  AddSquare("Square", {10, 6, 0}, 2, kRed);
  const Vector3 screen = camera.WorldToScreenPoint({10, 6, 0});
  // The square lies 10 - 3 = 7 units to the right of the camera and 6 - 2 = 4 above it; at two
  // pixels a unit that is 14 and 8 pixels from the centre.
  EXPECT_FLOAT_EQ(screen.x, kWidth / 2.0f + 14);
  EXPECT_FLOAT_EQ(screen.y, kHeight / 2.0f + 8);
  // z is the distance in front of the camera in world units: from -10 to 0.
  EXPECT_FLOAT_EQ(screen.z, 10);
  auto picture = Frame();
  // The square covers 4 x 4 pixels around that point.
  const int x = static_cast<int>(screen.x), y = static_cast<int>(screen.y);
  // Two units are four pixels, from x - 2 to x + 1. The next pixels outwards, x - 3 and x + 2,
  // must show the background.
  EXPECT_TRUE(Testing::Near(kRed, PixelAt(*picture, x - 2, y - 2)));
  EXPECT_TRUE(Testing::Near(kRed, PixelAt(*picture, x + 1, y + 1)));
  EXPECT_TRUE(Testing::Near(kBlack, PixelAt(*picture, x - 3, y)));
  EXPECT_TRUE(Testing::Near(kBlack, PixelAt(*picture, x + 2, y)));

  const Vector3 back = camera.ScreenToWorldPoint(screen);
  EXPECT_NEAR(back.x, 10, 1e-4);
  EXPECT_NEAR(back.y, 6, 1e-4);
  EXPECT_NEAR(back.z, 0, 1e-4);
  const Ray ray = camera.ScreenPointToRay({screen.x, screen.y, 0});
  // The ray starts on the near plane, not at the camera, so the distance left to the plane z = 0
  // is shorter by nearClipPlane.
  const Vector3 hit = ray.GetPoint(10 - camera.nearClipPlane);
  EXPECT_NEAR(hit.x, 10, 1e-4);
  EXPECT_NEAR(hit.y, 6, 1e-4);
}

TEST_F(CameraRenderTest, PerspectivePlacementShrinksWithDistanceAndMatchesTheScreenPoints) {
  Camera& camera = AddCamera("Main", {0, 0, 0, 1});
  camera.orthographic = false;
  camera.fieldOfView = 90;  // at distance d the screen's half height is d world units
  AddSquare("Near", {-5, 0, 0}, 2, kRed);    // 10 in front: 24 pixels / 10 units
  AddSquare("Far", {10, 0, 10}, 2, kGreen);  // 20 in front: half the size
  const Vector3 nearPoint = camera.WorldToScreenPoint({-5, 0, 0});
  const Vector3 farPoint = camera.WorldToScreenPoint({10, 0, 10});
  // At distance 10 a unit is 24 / 10 = 2.4 pixels, at 20 it is 1.2. The far square is twice as far
  // off to the side, so both centres end up 12 pixels from the middle, one on each side.
  EXPECT_NEAR(nearPoint.x, kWidth / 2.0f - 5 * 2.4f, 1e-3);
  EXPECT_NEAR(farPoint.x, kWidth / 2.0f + 10 * 1.2f, 1e-3);
  EXPECT_NEAR(farPoint.z, 20, 1e-4);
  auto picture = Frame();
  const int ny = kHeight / 2;
  const int nx = static_cast<int>(nearPoint.x), fx = static_cast<int>(farPoint.x);
  // The near square reaches 2.4 pixels from its centre, the far one 1.2.
  EXPECT_TRUE(Testing::Near(kRed, PixelAt(*picture, nx + 1, ny)));
  // Three pixels is past the near square's 2.4. For the far one two pixels are enough to be
  // outside, which shows that it really is drawn smaller.
  EXPECT_TRUE(Testing::Near(kBlack, PixelAt(*picture, nx + 3, ny)));
  EXPECT_TRUE(Testing::Near(kGreen, PixelAt(*picture, fx, ny)));
  EXPECT_TRUE(Testing::Near(kBlack, PixelAt(*picture, fx + 2, ny)));

  const Vector3 back = camera.ScreenToWorldPoint(farPoint);
  EXPECT_NEAR(back.x, 10, 1e-3);
  EXPECT_NEAR(back.z, 10, 1e-3);
  const Ray ray = camera.ScreenPointToRay(farPoint);
  // The point is 10 to the right and 20 ahead. Comparing the ratio keeps the check independent of
  // the length of the direction.
  EXPECT_NEAR(ray.direction.x / ray.direction.z, 10.0f / 20, 1e-4);
}

TEST_F(CameraRenderTest, ACameraDrawsIntoItsRenderTextureAndReadPixelsTakesItBack) {
  auto target = RenderTexture::Create(16, 8, 24, "ARGB32", "target");
  ASSERT_TRUE(target);
  Camera& camera = AddCamera("Offscreen", {0, 1, 0, 1});
  camera.targetTexture = target;
  AddCamera("Screen", {0, 0, 1, 1}, 1);
  auto picture = Frame();
  // Blue here means that the offscreen camera's green went to its texture and not to the screen.
  EXPECT_TRUE(Testing::Near(kBlue, PixelAt(*picture, 0, 0)));  // the screen is untouched by it
  EXPECT_TRUE(target->IsCreated());

  auto copy = Texture2D::Create(20, 10, TextureFormat::RGBA32);
  // ReadPixels reads from the active render texture, so the target has to be set before the call
  // and is cleared again after it.
  RenderTexture::SetActive(target.get());
  // The 16 x 8 block lands at (2, 1) and fills x 2 to 17 and y 1 to 8. The samples are two
  // opposite corners of that block and a pixel just outside each.
  copy->ReadPixels({0, 0, 16, 8}, 2, 1);
  RenderTexture::SetActive(nullptr);
  EXPECT_EQ(copy->GetPixel(2, 1), (Color{0, 1, 0, 1}));
  EXPECT_EQ(copy->GetPixel(17, 8), (Color{0, 1, 0, 1}));
  EXPECT_EQ(copy->GetPixel(1, 1), (Color{0, 0, 0, 0}));   // left of the block
  EXPECT_EQ(copy->GetPixel(18, 9), (Color{0, 0, 0, 0}));  // beyond the source
}

TEST_F(CameraRenderTest, ABlitCopiesThroughAMaterial) {
  auto source = Solid(8, 8, {255, 255, 255, 255});
  auto destination = RenderTexture::Create(8, 8, 0);
  auto tint = Material::Create(Shader::Find("Unlit/Texture"));
  // Multiplies the white source. 0.5 * 255 is 127.5, so the result may round either way, and the
  // comparison with 128 uses Near.
  tint->SetColor("_Color", {1, 0.5f, 0, 1});
  Graphics::Blit(source, destination.get(), tint.get());
  auto copy = Texture2D::Create(8, 8, TextureFormat::RGBA32);
  RenderTexture::SetActive(destination.get());
  copy->ReadPixels({0, 0, 8, 8}, 0, 0);
  // Index 27 is row 3, column 3 of the 8 pixel wide copy: 3 * 8 + 3.
  EXPECT_TRUE(Testing::Near({255, 128, 0, 255}, copy->GetPixels32()[27]));

  auto second = RenderTexture::Create(8, 8, 0);
  // The source is now a render texture and no material is given. The tinted colour must arrive
  // unchanged, not be tinted a second time.
  Graphics::Blit(*destination, second.get());  // a plain copy
  RenderTexture::SetActive(second.get());
  copy->ReadPixels({0, 0, 8, 8}, 0, 0);
  RenderTexture::SetActive(nullptr);
  EXPECT_TRUE(Testing::Near({255, 128, 0, 255}, copy->GetPixels32()[0]));
}

TEST_F(CameraRenderTest, MeshRenderersDrawTheirQuadsWithTheirMaterialsTexture) {
  AddCamera("Main", {0, 0, 0, 1});
  SceneObject& board = SceneObject::Create("Board");
  auto& renderer = board.AddBehaviour<MeshRenderer>();
  renderer.mesh = Mesh::Create();
  // The rectangle gives a corner and a size: x from -20 to -12 and y from -10 to -2. Its centre
  // (-16, -6) is the pixel sampled below.
  renderer.mesh->AddQuad({-20, -10, 8, 8});
  renderer.mesh->AddQuad({10, 0, 4, 4}, {0, 0, 1, 1}, {0, 255, 0, 255});
  renderer.material = Material::Create(Shader::Find("Unlit/Texture"));
  renderer.material->SetTexture("_MainTex", Solid(2, 2, {255, 0, 0, 255}));
  auto picture = Frame();
  EXPECT_TRUE(Testing::Near(kRed, PixelAt(*picture, kWidth / 2 - 16, kHeight / 2 - 6)));
  EXPECT_TRUE(Testing::Near(kBlack, PixelAt(*picture, kWidth / 2 + 12, kHeight / 2 + 2)));  // red x green = black
  EXPECT_TRUE(Testing::Near(kBlack, PixelAt(*picture, kWidth / 2, kHeight / 2)));
  // Both quads belong to one mesh with one material, so they must go out in a single draw call,
  // even though their vertex colours differ.
  EXPECT_EQ(Renderer::lastFrame().drawCalls, 1);
}

TEST_F(CameraRenderTest, ARenderTextureOfAbsurdSizeIsRefusedWithAnError) {
  EXPECT_FALSE(RenderTexture::Create(100000, 64));
  // 1 << 20 is 1048576. The other side is a legal 64 in both calls, so one side out of range is
  // enough for a refusal.
  EXPECT_FALSE(RenderTexture::GetTemporary(64, 1 << 20));
  EXPECT_EQ(log.Count(LogLevel::Error, "out of 1..16384"), 2) << log.Text();
}

}  // namespace
}  // namespace Engine
