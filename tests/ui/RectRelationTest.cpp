// The rect relation: a target follows this rectangle's edges or grows with it.
#include <gtest/gtest.h>

#include <vector>

#include "engine/scene/ObjectTemplate.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/TypeRegistry.h"
#include "tests/support/EngineTest.h"
#include "ui/RectRelation.h"

namespace Velmora::UI {
namespace {

using Engine::SceneObject;
using Engine::Vector2;

// Panel and Target are siblings under a fixed root, both anchored to its centre. Resizing the
// panel therefore cannot move the target by itself, and each change seen in the target comes from
// the relation.
class RectRelationTest : public Engine::Testing::EngineTest {
 protected:
  RectRelationTest() {
    Engine::TypeRegistry::Register<RectRelation>();
    SceneObject& root = SceneObject::Create("Root");
    root.AddRectTransform().sizeDelta = {1000, 1000};
    panel = &SceneObject::Create("Panel", &root);
    panel->AddRectTransform().sizeDelta = {200, 100};
    target = &SceneObject::Create("Target", &root);
    target->AddRectTransform().sizeDelta = {100, 40};
    target->rectTransform()->anchoredPosition = {10, 20};
  }
  // The panel is already active here, so the target arrives after the relation's activation and
  // the record has to be taken by hand. Growth is measured from the panel's size at this call, so
  // sizes and positions must be set before it.
  RectRelation& Relate(std::vector<RectRelationType> types, bool withTarget = true) {
    auto& relation = panel->AddBehaviour<RectRelation>();
    relation.types = std::move(types);
    if (withTarget) {
      relation.target = target;
      relation.Record(false);  // as activation does for a relation added with its target
    }
    return relation;
  }
  // Measured from the root's centre, which makes it equal to the anchored position here.
  Vector2 At() const { return target->rectTransform()->LocalPivotPosition(); }
  Vector2 Size() const { return {target->rectTransform()->rect().width, target->rectTransform()->rect().height}; }

  SceneObject* panel;
  SceneObject* target;
};

TEST_F(RectRelationTest, EachRelationAppliesTheChangeOfSizeSinceTheRecord) {
  // The pivot decides how a change of width is shared between the sides. Growing from 200 to 280
  // with pivot 0.25 moves the left edge by 80 x 0.25 = 20, so x goes from 10 to -10, and the right
  // edge by 80 x 0.75 = 60, so x goes to 70. Bottom and Top use the full 50 of added height: 20 -
  // 50 = -30 and 20 + 50 = 70. Width and Height add the change to the target's size, as in 100 -
  // 50 = 50.
  struct Case {
    const char* name;
    std::vector<RectRelationType> types;
    Vector2 pivot;
    Vector2 grownTo;
    Vector2 at, size;
  } cases[] = {
      // 200 -> 260 with pivot 0.5: Left puts x at 10 - 30, then Right at 10 + 30; the last wins.
      {"left then right", {RectRelationType::Left, RectRelationType::Right}, {0.5f, 0.5f}, {260, 100}, {40, 20}, {100, 40}},
      {"left", {RectRelationType::Left}, {0.25f, 0.5f}, {280, 100}, {-10, 20}, {100, 40}},
      {"right", {RectRelationType::Right}, {0.25f, 0.5f}, {280, 100}, {70, 20}, {100, 40}},
      // Top and Bottom ignore the pivot.
      {"bottom", {RectRelationType::Bottom}, {0.5f, 0}, {200, 150}, {10, -30}, {100, 40}},
      {"top", {RectRelationType::Top}, {0.5f, 1}, {200, 150}, {10, 70}, {100, 40}},
      {"width shrinks", {RectRelationType::Width}, {0.5f, 0.5f}, {150, 100}, {10, 20}, {50, 40}},
      {"height and right", {RectRelationType::Height, RectRelationType::Right}, {0, 0.5f}, {220, 130}, {30, 20}, {100, 70}},
  };
  for (const Case& c : cases) {
    // Everything is put back before Relate, since the case before moved the target and the new
    // record must start from 200 x 100.
    panel->rectTransform()->pivot = c.pivot;
    panel->rectTransform()->sizeDelta = {200, 100};
    target->rectTransform()->anchoredPosition = {10, 20};
    target->rectTransform()->sizeDelta = {100, 40};
    RectRelation& relation = Relate(c.types);
    Step();
    panel->rectTransform()->sizeDelta = c.grownTo;
    Step();
    EXPECT_EQ(At(), c.at) << c.name;
    EXPECT_EQ(Size(), c.size) << c.name;
    // Only the relation goes, the panel stays. A relation left behind would also answer the next
    // case's resize.
    Engine::Destroy(relation);
    Step();
  }
}

TEST_F(RectRelationTest, TheDefaultMovesTheTargetDownAsThisGrowsNextFrame) {
  auto& relation = panel->AddBehaviour<RectRelation>();
  EXPECT_EQ(relation.types, (std::vector<RectRelationType>{RectRelationType::Bottom}));
  relation.target = target;
  relation.Record(false);
  panel->rectTransform()->sizeDelta = {200, 150};
  // Had this replaced the first record, the growth would count from 150 and the target would stay
  // at y 20 instead of moving to 20 - 50 = -30.
  relation.Record(false);  // a record stays until reset
  Step();
  EXPECT_EQ(At(), (Vector2{10, -30}));
  panel->rectTransform()->sizeDelta = {200, 100};
  Step();
  // Back at the recorded size the target is back at its recorded place, as the offset is taken
  // from the record and does not pile up.
  EXPECT_EQ(At(), (Vector2{10, 20}));
}

TEST_F(RectRelationTest, WithoutATargetNothingHappensUntilOneIsSetAndRecorded) {
  RectRelation& relation = Relate({RectRelationType::Bottom}, /*withTarget=*/false);
  Step();
  EXPECT_FALSE(relation.recorded());
  panel->rectTransform()->sizeDelta = {200, 150};
  Step();
  // An explicit refresh without a target or a record has no effect either.
  relation.Refresh();
  EXPECT_EQ(At(), (Vector2{10, 20}));
  relation.target = target;
  // Passing true takes a new record at the present height of 150. Growing to 170 then moves the
  // target by 20, from y 20 to 0; counted from the original 100 it would have ended at -50.
  relation.Record(true);
  panel->rectTransform()->sizeDelta = {200, 170};
  Step();
  EXPECT_EQ(At(), (Vector2{10, 0}));
}

TEST_F(RectRelationTest, InRealTimeOnlyTheScriptRefreshes) {
  RectRelation& relation = Relate({RectRelationType::Width});
  relation.realTime = true;
  Step();
  panel->rectTransform()->sizeDelta = {260, 100};
  Step();
  EXPECT_EQ(Size().x, 100) << "no refresh of its own";
  relation.Refresh();
  // 100 plus the 60 the panel grew since its record of 200.
  EXPECT_EQ(Size().x, 160);

  // Cleared again: the next size change refreshes.
  relation.realTime = false;
  panel->rectTransform()->sizeDelta = {280, 100};
  Step();
  // 100 + (280 - 200), still counted from the recorded width.
  EXPECT_EQ(Size().x, 180);
}

TEST_F(RectRelationTest, RelationsComeFromSceneFiles) {
  // The relation refers to its target by object id, and its types may be given by name or by
  // number. The size in sizeInEditor serves as the record, in place of the panel's size at load.
  auto scene = Engine::ObjectTemplate::FromText(R"({"objects": [{"name": "Screen", "rect": {"sizeDelta": [500, 500]}, "children": [
      {"id": 1, "name": "Panel", "rect": {"sizeDelta": [200, 100]},
       "behaviours": [{"type": "Velmora.UI.RectRelation", "fields": {"target": 2, "types": ["Height", 1], "sizeInEditor": [180, 90]}}]},
      {"id": 2, "name": "Badge", "rect": {"sizeDelta": [20, 20]}}]}]})",
                                                "relation.json");
  ASSERT_NE(scene, nullptr);
  scene->Build();
  Step();
  // Recorded as 180 x 90: already 20 wider and 10 higher.
  auto* badge = SceneObject::Find("Screen/Badge");
  EXPECT_EQ(badge->rectTransform()->rect().height, 20) << "refreshed only when the size changes";
  SceneObject::Find("Screen/Panel")->rectTransform()->sizeDelta = {200, 110};
  Step();
  // 20 + (110 - 90): the refresh covers the whole difference from the record, including the 10
  // that were there at load.
  EXPECT_EQ(badge->rectTransform()->rect().height, 40);
  // The panel is 20 wider than recorded, and with a centred pivot half of that lies on the right
  // side.
  EXPECT_EQ(badge->rectTransform()->LocalPivotPosition().x, 10);
}

}  // namespace
}  // namespace Velmora::UI
