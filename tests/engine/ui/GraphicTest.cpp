/*
 * Checks the text and image behaviours as data: what scene text puts into their fields, how large
 * a text asks to be, and what a copy keeps. The scene tests parse JSON into a template,
 * instantiate it and read the fields back from the built objects. The other two make their objects
 * in code. The log serves as a second result, since field errors are reported there while the rest
 * of the scene still loads.
 */
#include <gtest/gtest.h>

#include "engine/assets/BuiltIn.h"
#include "engine/assets/Sprite.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/ObjectTemplate.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/TypeRegistry.h"
#include "engine/ui/Image.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/Text.h"
#include "tests/support/EngineTest.h"

namespace Engine {
namespace {

class GraphicTest : public Testing::EngineTest {
 protected:
  GraphicTest() { RegisterEngineTypes(); }
};

TEST_F(GraphicTest, SceneFilesSetTheFieldsOfEveryGraphic) {
  // Panel is the only root, so the pointer Instantiate returns is the parent under which the three
  // graphics are looked up.
  auto scene = ObjectTemplate::FromText(R"({"objects": [{"name": "Panel", "children": [
      {"name": "Label", "behaviours": [{"type": "Engine.UI.Text",
          "fields": {"text": "Play", "fontSize": 24, "color": [1, 0, 0, 1]}}]},
      {"name": "Icon", "behaviours": [{"type": "Engine.UI.Image", "fields": {"sprite": null, "color": [0, 1, 0, 1]}}]},
      {"name": "Photo", "behaviours": [{"type": "Engine.UI.RawImage", "fields": {"texture": {"builtin": "white"}}}]}
  ]}]})",
                                        "panel.json");
  ASSERT_NE(scene, nullptr);
  SceneObject* panel = Instantiate(*scene);
  ASSERT_NE(panel, nullptr);
  // This also covers the explicit null sprite, which must load without a log entry.
  EXPECT_TRUE(log.lines().empty()) << log.Text();

  auto* label = panel->transform().Find("Label")->GetBehaviour<Text>();
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text, "Play");
  EXPECT_EQ(label->fontSize, 24);
  EXPECT_EQ(label->color, (Color{1, 0, 0, 1}));
  auto* icon = panel->transform().Find("Icon")->GetBehaviour<Image>();
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->sprite, nullptr);
  EXPECT_EQ(icon->color, (Color{0, 1, 0, 1}));
  auto* photo = panel->transform().Find("Photo")->GetBehaviour<RawImage>();
  ASSERT_NE(photo, nullptr);
  EXPECT_EQ(photo->texture, BuiltIn::WhiteTexture());
  // The scene gives Photo no color, so white here is the field's default.
  EXPECT_EQ(photo->color, Color::White());

  // A graphic is found by its base type, in code and by registered name.
  EXPECT_EQ(panel->transform().Find("Label")->GetBehaviour<Graphic>(), label);
  // The lookup by name asks for the base type, although the object was declared as
  // Engine.UI.RawImage, so registration has to record the inheritance too.
  EXPECT_EQ(panel->transform().Find("Photo")->GetBehaviour("Engine.UI.Graphic"), photo);
}

TEST_F(GraphicTest, SceneFilesSetHowATextIsLaidOut) {
  // The three objects cover enum fields given by name, given by number and given wrongly. By
  // number, alignment 4 reads back as MiddleCenter, and overflow 1 and 0 as Overflow and Truncate.
  auto scene = ObjectTemplate::FromText(R"({"objects": [
      {"name": "Named", "behaviours": [{"type": "Engine.UI.Text", "fields": {"alignment": "LowerRight",
          "horizontalOverflow": "Overflow", "verticalOverflow": "Overflow", "resizeTextForBestFit": true,
          "resizeTextMinSize": 9, "resizeTextMaxSize": 33, "lineSpacing": 1.25}}]},
      {"name": "Numbered", "behaviours": [{"type": "Engine.UI.Text", "fields": {"alignment": 4,
          "horizontalOverflow": 1, "verticalOverflow": 0}}]},
      {"name": "Wrong", "behaviours": [{"type": "Engine.UI.Text", "fields": {"alignment": "Centre", "text": "kept"}}]}
  ]})",
                                        "texts.json");
  ASSERT_NE(scene, nullptr);
  // The scene has three roots, so each is found by name instead of through the returned pointer.
  Instantiate(*scene);
  auto* named = SceneObject::Find("Named")->GetBehaviour<Text>();
  EXPECT_EQ(named->alignment, TextAnchor::LowerRight);
  EXPECT_EQ(named->horizontalOverflow, HorizontalWrapMode::Overflow);
  EXPECT_EQ(named->verticalOverflow, VerticalWrapMode::Overflow);
  EXPECT_TRUE(named->resizeTextForBestFit);
  EXPECT_EQ(named->resizeTextMinSize, 9);
  EXPECT_EQ(named->resizeTextMaxSize, 33);
  EXPECT_FLOAT_EQ(named->lineSpacing, 1.25f);
  auto* numbered = SceneObject::Find("Numbered")->GetBehaviour<Text>();
  EXPECT_EQ(numbered->alignment, TextAnchor::MiddleCenter);
  EXPECT_EQ(numbered->horizontalOverflow, HorizontalWrapMode::Overflow);
  EXPECT_EQ(numbered->verticalOverflow, VerticalWrapMode::Truncate);
  // A name that is no anchor is one error; the field keeps its default and the others are set.
  auto* wrong = SceneObject::Find("Wrong")->GetBehaviour<Text>();
  EXPECT_EQ(wrong->alignment, TextAnchor::UpperLeft);
  EXPECT_EQ(wrong->text, "kept");
  // The scene text never mentions UpperLeft, so a match means the error message itself names a
  // valid value. The count of 1 rules out a repeated report.
  EXPECT_EQ(log.Count(LogLevel::Error, "\"UpperLeft\""), 1) << log.Text();
}

TEST_F(GraphicTest, ATextsPreferredSizeIsWhatItNeedsToShowWhole) {
  SceneObject& label = SceneObject::Create("Label");
  RectTransform& rect = label.AddRectTransform();
  auto& text = label.AddBehaviour<Text>();
  text.fontSize = 20;
  text.text = "one two three";
  // Measured before the rectangle is given a size, then used as the yardstick, so the test needs
  // no exact font metrics.
  const float wide = text.preferredWidth();
  // One unit more than the text needs keeps it on a single line. The height of 10 is below the
  // font size, so a result above 20 can't come from the rectangle.
  rect.sizeDelta = {wide + 1, 10};
  const float oneLine = text.preferredHeight();
  EXPECT_GT(oneLine, 20);
  EXPECT_LT(oneLine, 40);
  // Narrower than the text: it wraps, so it needs more height; the width it wants stays.
  rect.sizeDelta = {wide / 2, 10};
  EXPECT_GT(text.preferredHeight(), 1.5f * oneLine);
  EXPECT_EQ(text.preferredWidth(), wide);
  text.fontSize = 40;
  // Doubling the font size should about double the width; the factor 1.9 leaves room for glyph
  // widths that don't scale exactly.
  EXPECT_GT(text.preferredWidth(), 1.9f * wide);
}

TEST_F(GraphicTest, ACopyOfALiveTreeSharesTheAssetsOfItsGraphics) {
  SceneObject& original = SceneObject::Create("Original");
  auto& image = original.AddBehaviour<Image>();
  image.sprite = Sprite::Create(BuiltIn::WhiteTexture(), Rect{0, 0, 2, 2});
  auto& text = original.AddBehaviour<Text>();
  text.text = "Hi";

  // This overload copies a live object and its behaviours, where the tests above pass a parsed
  // template.
  SceneObject& copy = Instantiate(original);
  ASSERT_NE(copy.GetBehaviour<Image>(), nullptr);
  // Equal sprites mean that the copy refers to the same asset and did not create a second one.
  EXPECT_EQ(copy.GetBehaviour<Image>()->sprite, image.sprite);
  ASSERT_NE(copy.GetBehaviour<Text>(), nullptr);
  EXPECT_EQ(copy.GetBehaviour<Text>()->text, "Hi");
}

}  // namespace
}  // namespace Engine
