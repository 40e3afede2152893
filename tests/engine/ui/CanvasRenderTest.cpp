// Canvases drawn on the headless context: images, raw images, tint and alpha,
// sliced sprites, rectangular masks, drawing order, batching, the scaler.
#include <gtest/gtest.h>

#include "engine/assets/Material.h"
#include "engine/assets/Sprite.h"
#include "engine/assets/SpriteAtlas.h"
#include "engine/render/Camera.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/Image.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RectMask2D.h"
#include "tests/support/RenderTest.h"

namespace Engine {
namespace {

// With no camera in the scene, the tests expect kBlack wherever no graphic was drawn, so black
// samples mark the edge of a shape.
constexpr Color32 kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255}, kBlack{0, 0, 0, 255},
    kWhite{255, 255, 255, 255};

// Builds small canvases from code, renders a frame and samples single pixels. Without a scaler one
// canvas unit is one screen pixel, and PixelAt counts from the lower-left corner as AddRect does,
// so a rectangle's numbers can be compared directly with the sampled positions. The far edge is
// exclusive: x 4 with width 10 covers pixels 4 to 13.
class CanvasRenderTest : public Testing::RenderTest {
 protected:
  static Canvas& AddCanvas(const char* name, int sortingOrder = 0) {
    SceneObject& object = SceneObject::Create(name);
    object.AddRectTransform();
    Canvas& canvas = object.AddBehaviour<Canvas>();
    canvas.sortingOrder = sortingOrder;
    return canvas;
  }
  // A rectangle of `pixels` from the lower-left corner of the parent's rectangle.
  static SceneObject& AddRect(const char* name, SceneObject& parent, Rect pixels) {
    SceneObject& object = SceneObject::Create(name, &parent);
    RectTransform& rect = object.AddRectTransform();
    // With both anchors and the pivot on the parent's lower-left corner, anchoredPosition is the
    // rectangle's own lower-left corner and sizeDelta its full size. The parent's size then has no
    // influence, so even a parent of zero size, like Content in the mask test, can hold children.
    rect.anchorMin = rect.anchorMax = rect.pivot = {0, 0};
    rect.anchoredPosition = {pixels.x, pixels.y};
    rect.sizeDelta = {pixels.width, pixels.height};
    return object;
  }
  static Image& AddImage(const char* name, SceneObject& parent, Rect pixels, Color color,
                         std::shared_ptr<Sprite> sprite = nullptr) {
    Image& image = AddRect(name, parent, pixels).AddBehaviour<Image>();
    image.color = color;
    image.sprite = std::move(sprite);
    return image;
  }
  // Blending needs a backdrop that is not black: over black, a half-transparent red could not be
  // told from a darker opaque one.
  static void AddBlueBackground() {
    Camera& camera = SceneObject::Create("Camera").AddBehaviour<Camera>();
    camera.clearFlags = CameraClearFlags::SolidColor;
    camera.backgroundColor = {0, 0, 1, 1};
  }
};

TEST_F(CanvasRenderTest, AnImageIsTintedByItsColourAndBlendsByItsAlpha) {
  AddBlueBackground();
  Canvas& canvas = AddCanvas("Canvas");
  auto white = Sprite::Create(Solid(4, 4, kWhite), {0, 0, 4, 4});
  AddImage("Opaque", canvas.sceneObject(), {4, 4, 10, 10}, {1, 0, 0, 1}, white);
  AddImage("Half", canvas.sceneObject(), {20, 4, 10, 10}, {1, 0, 0, 0.5f}, white);
  AddImage("Plain", canvas.sceneObject(), {36, 4, 10, 10}, {0, 1, 0, 1});  // no sprite: a plain rectangle
  auto picture = Frame();
  EXPECT_TRUE(Testing::Near(kRed, PixelAt(*picture, 4, 4)));
  EXPECT_TRUE(Testing::Near(kRed, PixelAt(*picture, 13, 13)));
  // The opaque square spans 4 to 13, so 14 is the first column past its right edge and shows the
  // background.
  EXPECT_TRUE(Testing::Near(kBlue, PixelAt(*picture, 14, 4)));
  // Half of red 255 plus the remaining half of blue 255 gives about 128 in each channel.
  EXPECT_TRUE(Testing::Near({128, 0, 128, 255}, PixelAt(*picture, 25, 8)));
  EXPECT_TRUE(Testing::Near(kGreen, PixelAt(*picture, 40, 8)));
}

TEST_F(CanvasRenderTest, ARawImageShowsItsUvRectOfATexture) {
  Canvas& canvas = AddCanvas("Canvas");
  auto texture = Sharp(2, 1);
  texture->SetPixels32(std::vector<Color32>{kRed, kGreen});
  texture->Apply();
  auto& raw = AddRect("Raw", canvas.sceneObject(), {0, 0, 20, 20}).AddBehaviour<RawImage>();
  raw.texture = texture;
  // The texture is two pixels wide, red at the left. Starting at u 0.5 with a width of 0.5 selects
  // just the right one, which then fills the whole 20 x 20 rectangle.
  raw.uvRect = {0.5f, 0, 0.5f, 1};  // the green half only
  auto picture = Frame();
  EXPECT_TRUE(Testing::Near(kGreen, PixelAt(*picture, 1, 1)));
  EXPECT_TRUE(Testing::Near(kGreen, PixelAt(*picture, 18, 18)));
  EXPECT_TRUE(Testing::Near(kBlack, PixelAt(*picture, 21, 5)));
}

TEST_F(CanvasRenderTest, ASlicedImageKeepsItsBordersAndStretchesTheMiddle) {
  // A 6 x 6 sprite: a red frame 2 pixels wide around a green middle.
  auto texture = Sharp(6, 6);
  std::vector<Color32> pixels(36, kRed);
  // Rows are stored one after another, so the green middle is at indices 14, 15, 20 and 21.
  for (int y = 2; y < 4; ++y)
    for (int x = 2; x < 4; ++x) pixels[static_cast<size_t>(y * 6 + x)] = kGreen;
  texture->SetPixels32(pixels);
  texture->Apply();
  auto sprite = Sprite::Create(texture, {0, 0, 6, 6}, {0.5f, 0.5f}, 50);  // a sprite pixel is 2 canvas units
  // Two sprite pixels on each side, which at 2 canvas units per pixel become the 4 units checked
  // below.
  sprite->border = {2, 2, 2, 2};
  Canvas& canvas = AddCanvas("Canvas");
  Image& image = AddImage("Panel", canvas.sceneObject(), {0, 0, 40, 30}, {1, 1, 1, 1}, sprite);
  image.type = ImageType::Sliced;
  auto picture = Frame();
  // Borders of 4 canvas units on each side, whatever the size; the middle stretched.
  for (auto [x, y] : {std::pair{0, 0}, {3, 15}, {20, 1}, {39, 29}, {36, 15}, {20, 26}})
    EXPECT_TRUE(Testing::Near(kRed, PixelAt(*picture, x, y))) << x << ", " << y;
  for (auto [x, y] : {std::pair{5, 5}, {20, 15}, {34, 24}})
    EXPECT_TRUE(Testing::Near(kGreen, PixelAt(*picture, x, y))) << x << ", " << y;

  image.type = ImageType::Simple;  // stretched whole: the frame grows with it
  picture = Frame();
  // Stretched whole, each sprite pixel is 40 / 6, about 6.7 units wide, so the left border reaches
  // to about 13.3. Column 10 is now red, where the sliced panel had its green middle.
  EXPECT_TRUE(Testing::Near(kRed, PixelAt(*picture, 10, 15)));
}

TEST_F(CanvasRenderTest, ARectMaskClipsTheGraphicsUnderIt) {
  Canvas& canvas = AddCanvas("Canvas");
  SceneObject& viewport = AddRect("Viewport", canvas.sceneObject(), {10, 10, 20, 20});
  viewport.AddBehaviour<RectMask2D>();
  // The offset is relative to the viewport at (10, 10), so the content starts at (0, 5) on the
  // canvas and the item covers x 0 to 59 and y 5 to 34. It overshoots the mask on all four sides,
  // so the black samples inside that area can come from clipping alone. The item is a grandchild
  // of the mask, which shows that clipping reaches below direct children.
  SceneObject& content = AddRect("Content", viewport, {-10, -5, 0, 0});
  AddImage("Item", content, {0, 0, 60, 30}, {1, 0, 0, 1});
  AddImage("Outside", canvas.sceneObject(), {40, 10, 10, 10}, {0, 1, 0, 1});
  auto picture = Frame();
  EXPECT_TRUE(Testing::Near(kRed, PixelAt(*picture, 10, 10)));
  EXPECT_TRUE(Testing::Near(kRed, PixelAt(*picture, 29, 29)));
  EXPECT_TRUE(Testing::Near(kBlack, PixelAt(*picture, 9, 15)));   // the item reaches here, the mask does not
  EXPECT_TRUE(Testing::Near(kBlack, PixelAt(*picture, 30, 15)));
  EXPECT_TRUE(Testing::Near(kBlack, PixelAt(*picture, 15, 30)));
  EXPECT_TRUE(Testing::Near(kGreen, PixelAt(*picture, 45, 15)));  // not under the mask
}

TEST_F(CanvasRenderTest, GraphicsDrawInHierarchyOrderAndCanvasesBySortingOrder) {
  Canvas& top = AddCanvas("Top", 5);
  Canvas& bottom = AddCanvas("Bottom", -1);  // made later, drawn first
  AddImage("Over", top.sceneObject(), {0, 0, 10, 10}, {0, 1, 0, 1});
  AddImage("Under", bottom.sceneObject(), {0, 0, 20, 20}, {0, 0, 1, 1});
  Image& parent = AddImage("Parent", bottom.sceneObject(), {30, 0, 20, 20}, {1, 0, 0, 1});
  AddImage("Child", parent.sceneObject(), {0, 0, 10, 10}, {0, 1, 0, 1});  // over its parent
  AddImage("Later sibling", bottom.sceneObject(), {45, 0, 10, 10}, {0, 0, 1, 1});
  // Each sample picks out one overlap. (5, 5) is in both canvases, (35, 5) in Parent and Child,
  // and (47, 5) in Parent, which ends at 49, and Later sibling, which starts at 45.
  auto picture = Frame();
  EXPECT_TRUE(Testing::Near(kGreen, PixelAt(*picture, 5, 5)));
  EXPECT_TRUE(Testing::Near(kBlue, PixelAt(*picture, 15, 15)));
  EXPECT_TRUE(Testing::Near(kGreen, PixelAt(*picture, 35, 5)));
  EXPECT_TRUE(Testing::Near(kRed, PixelAt(*picture, 42, 15)));
  EXPECT_TRUE(Testing::Near(kBlue, PixelAt(*picture, 47, 5)));

  parent.sceneObject().transform().SetAsLastSibling();
  picture = Frame();
  EXPECT_TRUE(Testing::Near(kRed, PixelAt(*picture, 47, 15)));
}

TEST_F(CanvasRenderTest, GraphicsOfOneMaterialAndTextureInARowAreOneDrawCall) {
  Canvas& canvas = AddCanvas("Canvas");
  auto atlasTexture = Solid(8, 8, kWhite);
  auto a = Sprite::Create(atlasTexture, {0, 0, 4, 4});
  auto b = Sprite::Create(atlasTexture, {4, 4, 4, 4});
  // The two sprites alternate but cut their areas from the same texture, so what has to match for
  // one draw call is the texture, not the sprite.
  for (int i = 0; i < 20; ++i) AddImage("Item", canvas.sceneObject(), {float(i * 3), 0, 3, 3}, {1, 1, 1, 1}, i % 2 ? a : b);
  Frame();
  EXPECT_EQ(Renderer::lastFrame().drawCalls, 1);

  auto other = Sprite::Create(Solid(4, 4, kWhite), {0, 0, 4, 4});
  AddImage("Other texture", canvas.sceneObject(), {0, 10, 3, 3}, {1, 1, 1, 1}, other);
  AddImage("Back to the atlas", canvas.sceneObject(), {0, 20, 3, 3}, {1, 1, 1, 1}, a);
  Frame();
  // The row of 20, the other texture, then the atlas again. The last image is not joined to the
  // first row, since that would move it before the image drawn between them.
  EXPECT_EQ(Renderer::lastFrame().drawCalls, 3);

  auto material = Material::Create(Shader::Find("UI/Default"));
  // The fourth item is in the middle of the row and splits it into items 0 to 2, item 3 and items
  // 4 to 19. With the two images added above, that makes five calls.
  canvas.sceneObject().transform().GetChild(3)->GetBehaviour<Image>()->material = material;
  Frame();
  EXPECT_EQ(Renderer::lastFrame().drawCalls, 5);  // a material of its own breaks the row
}

TEST_F(CanvasRenderTest, TexturesAreUploadedOnceAndAgainOnlyAfterApply) {
  Canvas& canvas = AddCanvas("Canvas");
  auto texture = Solid(4, 4, kRed);
  AddImage("Image", canvas.sceneObject(), {0, 0, 10, 10}, {1, 1, 1, 1}, Sprite::Create(texture, {0, 0, 4, 4}));
  Frame();
  EXPECT_EQ(Renderer::lastFrame().textureUploads, 1);
  auto picture = Frame();
  // The counter covers the last frame alone: it falls back to 0 instead of staying at 1.
  EXPECT_EQ(Renderer::lastFrame().textureUploads, 0);

  texture->SetPixels32(std::vector<Color32>(16, kGreen));
  picture = Frame();
  EXPECT_EQ(Renderer::lastFrame().textureUploads, 0);
  EXPECT_TRUE(Testing::Near(kRed, PixelAt(*picture, 5, 5)));  // not applied: the GPU keeps the old pixels
  texture->Apply();
  picture = Frame();
  EXPECT_EQ(Renderer::lastFrame().textureUploads, 1);
  EXPECT_TRUE(Testing::Near(kGreen, PixelAt(*picture, 5, 5)));
}

TEST_F(CanvasRenderTest, TheCanvasScalerFitsTheReferenceResolutionToTheScreen) {
  Canvas& canvas = AddCanvas("Canvas");
  auto& scaler = canvas.sceneObject().AddBehaviour<CanvasScaler>();
  scaler.uiScaleMode = ScaleMode::ScaleWithScreenSize;
  scaler.referenceResolution = {32, 24};  // half the screen each way
  // Zero matches the width alone: 64 / 32 gives a factor of 2. The 16 x 12 image then covers 32 x
  // 24 pixels, with its last one at (31, 23).
  scaler.matchWidthOrHeight = 0;
  AddImage("Quarter", canvas.sceneObject(), {0, 0, 16, 12}, {1, 0, 0, 1});
  auto picture = Frame();
  EXPECT_FLOAT_EQ(scaler.ScaleFactorFor({kWidth, kHeight}), 2);
  EXPECT_TRUE(Testing::Near(kRed, PixelAt(*picture, 31, 23)));
  EXPECT_TRUE(Testing::Near(kBlack, PixelAt(*picture, 32, 23)));
  EXPECT_TRUE(Testing::Near(kBlack, PixelAt(*picture, 31, 24)));

  scaler.referenceResolution = {64, 12};  // width says 1, height says 4: the log blend of both
  scaler.matchWidthOrHeight = 0.5f;
  // Halfway between the logarithms of 1 and 4 is the logarithm of 2; a plain average of the
  // factors would give 2.5.
  EXPECT_FLOAT_EQ(scaler.ScaleFactorFor({kWidth, kHeight}), 2);
  scaler.matchWidthOrHeight = 1;
  EXPECT_FLOAT_EQ(scaler.ScaleFactorFor({kWidth, kHeight}), 4);
}

TEST_F(CanvasRenderTest, ACameraCanvasDrawsInItsCamerasPassAndAWorldCanvasAsWorldGeometry) {
  SceneObject& cameraObject = SceneObject::Create("Camera");
  cameraObject.transform().localPosition = {0, 0, -10};
  Camera& camera = cameraObject.AddBehaviour<Camera>();
  camera.clearFlags = CameraClearFlags::SolidColor;
  camera.backgroundColor = {0, 0, 1, 1};
  camera.orthographic = true;
  // Half the screen height makes one world unit one pixel. The viewport is the right half of the
  // screen, x 32 to 63, so the world origin lands on its centre at (48, 24).
  camera.orthographicSize = kHeight / 2.0f;
  camera.rect = {0.5f, 0, 0.5f, 1};
  Canvas& onCamera = AddCanvas("On camera");
  onCamera.renderMode = RenderMode::ScreenSpaceCamera;
  onCamera.worldCamera = &camera;
  AddImage("Full", onCamera.sceneObject(), {0, 0, kWidth, kHeight}, {1, 0, 0, 1});
  Canvas& inWorld = AddCanvas("In world");
  inWorld.renderMode = RenderMode::WorldSpace;
  RectTransform& worldRect = *inWorld.sceneObject().rectTransform();
  worldRect.sizeDelta = {4, 4};
  inWorld.sceneObject().transform().localPosition = {0, 0, -1};
  // Higher than the camera canvas's 0, yet the first picture still expects red at the centre: the
  // sorting order does not lift a world canvas above a camera canvas.
  inWorld.sortingOrder = 1;
  Image& board = AddRect("Board", inWorld.sceneObject(), {0, 0, 4, 4}).AddBehaviour<Image>();
  board.color = {0, 1, 0, 1};
  auto picture = Frame();
  EXPECT_TRUE(Testing::Near(kBlack, PixelAt(*picture, 10, 10)));  // outside the camera's viewport
  EXPECT_TRUE(Testing::Near(kRed, PixelAt(*picture, 40, 40)));    // the camera canvas fills its viewport
  EXPECT_TRUE(Testing::Near(kRed, PixelAt(*picture, 33, 1)));
  // The world canvas (4 x 4 units around the origin) lies under the camera canvas.
  EXPECT_TRUE(Testing::Near(kRed, PixelAt(*picture, 48, 24)));
  // Takes away the red cover, so the board shows at x 46 to 49 and the camera's blue clear colour
  // beside it.
  onCamera.SetEnabled(false);
  picture = Frame();
  EXPECT_TRUE(Testing::Near(kGreen, PixelAt(*picture, 48, 24)));  // 2 units a side around the centre
  EXPECT_TRUE(Testing::Near(kBlue, PixelAt(*picture, 51, 24)));
}

}  // namespace
}  // namespace Engine
