// Text labels drawn on the headless context: glyphs inside their rectangle in
// the label's colour, moved by alignment, CJK through the fallback font, one
// draw call for labels in a row, and texture coordinates that survive the
// atlas growing in the middle of a frame.
#include <gtest/gtest.h>

#include "engine/scene/SceneObject.h"
#include "engine/text/TextLayout.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Text.h"
#include "tests/support/RenderTest.h"

namespace Engine {
namespace {

// Where a colour shows in a picture: how many pixels and their bounding box.
struct Ink {
  int count = 0;
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
};

class TextRenderTest : public Testing::RenderTest {
 protected:
  static SceneObject& AddCanvas() {
    SceneObject& object = SceneObject::Create("Canvas");
    object.AddRectTransform();
    object.AddBehaviour<Canvas>();
    return object;
  }
  static Text& AddLabel(SceneObject& canvas, Rect pixels, std::string text, Color color = {1, 0, 0, 1},
                        int size = 14) {
    SceneObject& object = SceneObject::Create("Label", &canvas);
    RectTransform& rect = object.AddRectTransform();
    rect.anchorMin = rect.anchorMax = rect.pivot = {0, 0};
    rect.anchoredPosition = {pixels.x, pixels.y};
    rect.sizeDelta = {pixels.width, pixels.height};
    Text& label = object.AddBehaviour<Text>();
    label.text = std::move(text);
    label.color = color;
    label.fontSize = size;
    return label;
  }
  // The pixels (lower-left origin) that are not the black of the cleared screen.
  static Ink InkOf(const Texture2D& picture, Rect area = {0, 0, kWidth, kHeight}) {
    Ink ink;
    for (int y = static_cast<int>(area.yMin()); y < static_cast<int>(area.yMax()); ++y)
      for (int x = static_cast<int>(area.xMin()); x < static_cast<int>(area.xMax()); ++x) {
        const Color32 c = PixelAt(picture, x, y);
        if (c.r + c.g + c.b < 40) continue;
        ++ink.count;
        ink.x0 = std::min(ink.x0, x), ink.y0 = std::min(ink.y0, y);
        ink.x1 = std::max(ink.x1, x), ink.y1 = std::max(ink.y1, y);
      }
    return ink;
  }
};

TEST_F(TextRenderTest, ALabelDrawsItsGlyphsInItsColourInsideItsRectangleOnly) {
  SceneObject& canvas = AddCanvas();
  AddLabel(canvas, {10, 10, 44, 24}, "Hello", {0, 1, 0, 1});
  auto picture = Frame();
  const Ink ink = InkOf(*picture);
  EXPECT_GT(ink.count, 40);
  EXPECT_GE(ink.x0, 10);
  EXPECT_LT(ink.x1, 54);
  EXPECT_GE(ink.y0, 10);
  EXPECT_LT(ink.y1, 34);
  // The glyphs' cores carry the label's colour: green, no red or blue.
  int solid = 0;
  for (int y = ink.y0; y <= ink.y1; ++y)
    for (int x = ink.x0; x <= ink.x1; ++x) {
      const Color32 c = PixelAt(*picture, x, y);
      EXPECT_LT(c.r + c.b, 20) << x << ", " << y;
      if (c.g > 200) ++solid;
    }
  EXPECT_GT(solid, 10);
}

TEST_F(TextRenderTest, AlignmentMovesTheGlyphsInsideTheRectangle) {
  SceneObject& canvas = AddCanvas();
  Text& label = AddLabel(canvas, {0, 0, kWidth, kHeight}, "ab");
  label.alignment = TextAnchor::UpperLeft;
  const Ink upperLeft = InkOf(*Frame());
  label.alignment = TextAnchor::LowerRight;
  const Ink lowerRight = InkOf(*Frame());
  label.alignment = TextAnchor::MiddleCenter;
  const Ink middle = InkOf(*Frame());
  ASSERT_GT(upperLeft.count, 0);
  EXPECT_LT(upperLeft.x0, 4);
  EXPECT_GT(upperLeft.y1, kHeight - 6);
  EXPECT_GT(lowerRight.x1, kWidth - 4);
  EXPECT_LT(lowerRight.y0, 6);
  EXPECT_GT(lowerRight.x0, upperLeft.x0 + 30);
  EXPECT_LT(lowerRight.y1, upperLeft.y1 - 20);
  // Centred: as much room on the left as on the right, within a pixel or two.
  EXPECT_NEAR(middle.x0, kWidth - 1 - middle.x1, 3);
  EXPECT_NEAR(middle.y0, kHeight - 1 - middle.y1, 4);
}

TEST_F(TextRenderTest, ACjkLabelDrawsThroughTheFallbackFont) {
  SceneObject& canvas = AddCanvas();
  AddLabel(canvas, {2, 10, 60, 30}, "你好", {1, 1, 1, 1}, 20);
  const Ink ink = InkOf(*Frame());
  EXPECT_GT(ink.count, 60);
  EXPECT_GT(ink.x1 - ink.x0, 25);  // two wide characters side by side
}

TEST_F(TextRenderTest, LabelsInARowAreOneDrawCall) {
  SceneObject& canvas = AddCanvas();
  AddLabel(canvas, {0, 0, 21, 48}, "one");
  AddLabel(canvas, {21, 0, 21, 48}, "two", {0, 1, 0, 1});
  AddLabel(canvas, {42, 0, 22, 48}, "Три 三");
  auto picture = Frame();
  EXPECT_GT(InkOf(*picture, {0, 0, 21, 48}).count, 0);
  EXPECT_GT(InkOf(*picture, {21, 0, 21, 48}).count, 0);
  EXPECT_GT(InkOf(*picture, {42, 0, 22, 48}).count, 0);
  EXPECT_EQ(Renderer::lastFrame().drawCalls, 1);
}

TEST_F(TextRenderTest, TextLaidOutBeforeTheAtlasGrowsInTheSameFrameStillDrawsRight) {
  SceneObject& canvas = AddCanvas();
  Text& first = AddLabel(canvas, {0, 24, 64, 24}, "Kg");
  // Later in the frame: enough large new glyphs to grow the atlas, drawn off the screen.
  Text& big = AddLabel(canvas, {200, 200, 10, 10}, "一二三四五六七八九十百千万", {1, 1, 1, 1}, 200);
  big.horizontalOverflow = HorizontalWrapMode::Overflow;
  big.verticalOverflow = VerticalWrapMode::Overflow;
  const uint64_t epoch = SharedGlyphAtlas().layoutEpoch();
  auto together = Frame();
  ASSERT_NE(SharedGlyphAtlas().layoutEpoch(), epoch);

  big.SetEnabled(false);
  auto alone = Frame();
  const Rect area{0, 24, 64, 24};
  ASSERT_GT(InkOf(*alone, area).count, 20);
  (void)first;
  for (int y = 24; y < 48; ++y)
    for (int x = 0; x < 64; ++x)
      ASSERT_TRUE(Testing::Near(PixelAt(*alone, x, y), PixelAt(*together, x, y))) << x << ", " << y;
}

}  // namespace
}  // namespace Engine
