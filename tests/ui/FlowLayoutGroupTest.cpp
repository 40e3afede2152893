// The flow layout: children of mixed sizes placed like words in a paragraph.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/scene/ObjectTemplate.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/TypeRegistry.h"
#include "tests/support/EngineTest.h"
#include "ui/FlowLayoutGroup.h"

namespace Velmora::UI {
namespace {

using Engine::SceneObject;
using Engine::Vector2;

// Builds groups whose origin is their top-left corner, so expected places read as x to the right
// and negative y downwards. Children keep centred pivots, which is why half a child's size appears
// in each place.
class FlowLayoutGroupTest : public Engine::Testing::EngineTest {
 protected:
  // Registration lets the scene file in the last test name this type.
  FlowLayoutGroupTest() { Engine::TypeRegistry::Register<FlowLayoutGroup>(); }
  // A group `width` wide with pivot (0, 1); children added before it is enabled.
  FlowLayoutGroup& MakeGroup(float width, std::vector<Vector2> sizes, Vector2 padding, Vector2 spacing) {
    SceneObject& object = SceneObject::Create("Group");
    // Kept inactive while it is put together, so that the first layout already sees the children,
    // the padding and the spacing.
    object.SetActive(false);
    auto& rect = object.AddRectTransform();
    rect.pivot = {0, 1};
    rect.sizeDelta = {width, 200};
    for (size_t i = 0; i < sizes.size(); ++i) {
      SceneObject& child = SceneObject::Create("Child " + std::to_string(i), &object);
      child.AddRectTransform().sizeDelta = sizes[i];
    }
    auto& group = object.AddBehaviour<FlowLayoutGroup>();
    group.padding = padding;
    group.spacing = spacing;
    object.SetActive(true);
    return group;
  }
  // Lists inactive children too, in child order, so an index here is the child's number whether or
  // not the layout skips it.
  static std::vector<Vector2> Places(const FlowLayoutGroup& group) {
    std::vector<Vector2> places;
    for (SceneObject* child : group.transform().children())
      places.push_back(child->rectTransform()->LocalPivotPosition());
    return places;
  }
};

TEST_F(FlowLayoutGroupTest, ChildrenFlowLeftToRightAndWrapAtTheInnerEdge) {
  // Worked through for "three of 30": the first centre is at x 10 + 15 = 25 and the second at 10 +
  // 30 + 5 + 15 = 60. The third wraps, and its y is 5 + 20 + 4 + 10 = 39 below the top: padding,
  // first row, spacing, half its own height. In "mixed" the tallest child of the first row is 30,
  // so the last child's centre lies at 30 + 2 + 5 = 37.
  struct Case {
    const char* name;
    float width;
    std::vector<Vector2> sizes;
    Vector2 padding, spacing;
    std::vector<Vector2> places;  // pivots (0.5, 0.5)
  } cases[] = {
      // 80 available: the third wraps because 70 + 30 > 80.
      {"three of 30", 100, {{30, 20}, {30, 20}, {30, 20}}, {10, 5}, {5, 4}, {{25, -15}, {60, -15}, {25, -39}}},
      // Mixed heights: a child that ends exactly at the edge stays; the next row starts below the tallest.
      {"mixed", 100, {{40, 10}, {40, 30}, {20, 20}, {60, 10}}, {0, 0}, {0, 2},
       {{20, -5}, {60, -15}, {90, -10}, {30, -37}}},
      // Wider than the row: alone on its row, overflowing; the first of a row is never wrapped.
      {"too wide", 100, {{150, 10}, {10, 10}, {10, 10}}, {0, 0}, {0, 0}, {{75, -5}, {5, -15}, {15, -15}}},
      // The wrap test counts the spacing after the previous child: 45 + 50 > 90.
      {"spacing counts", 90, {{40, 10}, {50, 10}}, {0, 0}, {5, 0}, {{20, -5}, {25, -15}}},
      {"empty", 100, {}, {10, 5}, {5, 4}, {}},
  };
  for (const Case& c : cases) {
    FlowLayoutGroup& group = MakeGroup(c.width, c.sizes, c.padding, c.spacing);
    // Enabling the group only leaves a layout pending; the frame carries it out.
    Step();
    EXPECT_EQ(Places(group), c.places) << c.name;
    Engine::Destroy(group.sceneObject());
    Step();
  }
}

TEST_F(FlowLayoutGroupTest, ALayoutIsDoneOnFlushAndWhenTheSizeChangesAndInactiveChildrenMayBeSkipped) {
  FlowLayoutGroup& group = MakeGroup(100, {{30, 20}, {30, 20}, {30, 20}}, {10, 5}, {5, 4});
  Step();
  // Narrower: two rows become three.
  group.sceneObject().rectTransform()->sizeDelta.x = 70;
  Step();
  // Now 70 - 2 x 10 = 50 is available and two children need 30 + 5 + 30 = 65, so each gets its own
  // row, 20 + 4 = 24 below the last.
  EXPECT_EQ(Places(group), (std::vector<Vector2>{{25, -15}, {25, -39}, {25, -63}}));

  group.sceneObject().rectTransform()->sizeDelta.x = 100;
  group.transform().children()[1]->SetActive(false);
  group.skipInactive = true;
  Step();
  // The hidden child was at x 25 in a group 70 wide. Its centred anchor moves by half of the 30
  // added, so it reads 40 while its y stays -39. The third child takes the freed slot at x 60.
  EXPECT_EQ(Places(group), (std::vector<Vector2>{{25, -15}, {40, -39}, {60, -15}}))
      << "the hidden child keeps its anchored place (its anchor moved with the width), the others close up";

  group.skipInactive = false;
  // Flush only asks for a layout on the coming frame, so the third child is still in the second
  // slot when read just below. After the Step the hidden child counts again and pushes it to the
  // second row.
  group.Flush();
  EXPECT_EQ(Places(group)[2], (Vector2{60, -15})) << "pending until the frame";
  Step();
  EXPECT_EQ(Places(group), (std::vector<Vector2>{{25, -15}, {60, -15}, {25, -39}}));

  group.spacing = {0, 0};
  // Lays out within the call, with no Step before the check. Without spacing the second centre is
  // at 10 + 30 + 15 = 55; the third still wraps, because 60 + 30 > 80, and lies at 5 + 20 + 10 =
  // 35.
  group.FlushImmediate();
  EXPECT_EQ(Places(group), (std::vector<Vector2>{{25, -15}, {55, -15}, {25, -35}}));
}

TEST_F(FlowLayoutGroupTest, GroupsComeFromSceneFiles) {
  auto scene = Engine::ObjectTemplate::FromText(R"({"objects": [{"name": "Tags", "rect": {"pivot": [0, 1], "sizeDelta": [100, 50]},
      "behaviours": [{"type": "Velmora.UI.FlowLayoutGroup", "fields": {"spacing": [5, 4], "padding": [10, 5], "skipInactive": true}}],
      "children": [{"name": "A", "rect": {"sizeDelta": [30, 20]}}, {"name": "B", "active": false, "rect": {"sizeDelta": [30, 20]}},
                   {"name": "C", "rect": {"sizeDelta": [30, 20]}}]}]})",
                                                "tags.json");
  ASSERT_NE(scene, nullptr);
  scene->Build();
  Step();
  auto* group = SceneObject::Find("Tags")->GetBehaviour<FlowLayoutGroup>();
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(Places(*group)[0], (Vector2{25, -15}));
  // C sits directly after A, at 10 + 30 + 5 + 15 = 60, because the inactive B takes no slot.
  EXPECT_EQ(Places(*group)[2], (Vector2{60, -15}));
}

}  // namespace
}  // namespace Velmora::UI
