#include <gtest/gtest.h>

#include "engine/assets/BuiltIn.h"
#include "engine/assets/Sprite.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/ObjectTemplate.h"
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
  EXPECT_EQ(photo->color, Color::White());

  // A graphic is found by its base type, in code and by registered name.
  EXPECT_EQ(panel->transform().Find("Label")->GetBehaviour<Graphic>(), label);
  EXPECT_EQ(panel->transform().Find("Photo")->GetBehaviour("Engine.UI.Graphic"), photo);
}

TEST_F(GraphicTest, ACopyOfALiveTreeSharesTheAssetsOfItsGraphics) {
  SceneObject& original = SceneObject::Create("Original");
  auto& image = original.AddBehaviour<Image>();
  image.sprite = Sprite::Create(BuiltIn::WhiteTexture(), Rect{0, 0, 2, 2});
  auto& text = original.AddBehaviour<Text>();
  text.text = "Hi";

  SceneObject& copy = Instantiate(original);
  ASSERT_NE(copy.GetBehaviour<Image>(), nullptr);
  EXPECT_EQ(copy.GetBehaviour<Image>()->sprite, image.sprite);
  ASSERT_NE(copy.GetBehaviour<Text>(), nullptr);
  EXPECT_EQ(copy.GetBehaviour<Text>()->text, "Hi");
}

}  // namespace
}  // namespace Engine
