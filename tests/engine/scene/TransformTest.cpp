/*
 * Checks the conversions between local and world values along the parent chain, reparenting,
 * sibling order and path lookup, and the layout of a RectTransform inside its parent. The tests
 * set local fields directly and read world values back, so a parent's change must show in its
 * children with no update call between.
 */
#include "engine/scene/Transform.h"

#include "engine/scene/SceneObject.h"
#include "tests/support/EngineTest.h"

namespace Engine::Testing {
namespace {

using TransformTest = EngineTest;

void ExpectNear(Vector3 a, Vector3 b) {
  EXPECT_NEAR(a.x, b.x, 1e-4);
  EXPECT_NEAR(a.y, b.y, 1e-4);
  EXPECT_NEAR(a.z, b.z, 1e-4);
}

TEST_F(TransformTest, WorldValuesFollowTheParentChain) {
  SceneObject& parent = SceneObject::Create("P");
  SceneObject& child = SceneObject::Create("C", &parent);
  parent.transform().localPosition = {10, 0, 0};
  parent.transform().localRotation = Quaternion::Euler(0, 0, 90);
  parent.transform().localScale = {2, 2, 2};
  child.transform().localPosition = {1, 0, 0};

  // (1,0,0) scaled by 2 is (2,0,0), turned 90 degrees about z is (0,2,0), plus the parent's
  // (10,0,0) is (10,2,0).
  ExpectNear(child.transform().position(), {10, 2, 0});  // scaled, then turned a quarter
  ExpectNear(child.transform().lossyScale(), {2, 2, 2});
  child.transform().SetPosition({10, 0, 0});
  ExpectNear(child.transform().localPosition, {0, 0, 0});
  ExpectNear(parent.transform().InverseTransformPoint(parent.transform().TransformPoint({3, 4, 5})), {3, 4, 5});
}

TEST_F(TransformTest, ReparentingKeepsTheWorldPoseAndUpdatesActivity) {
  SceneObject& a = SceneObject::Create("A");
  SceneObject& b = SceneObject::Create("B");
  a.transform().localPosition = {5, 5, 5};
  b.transform().localPosition = {1, 2, 3};
  b.SetActive(false);
  a.transform().SetParent(&b);
  ExpectNear(a.transform().position(), {5, 5, 5});
  // The world position stays, so the local one becomes (5,5,5) - (1,2,3) = (4,3,2).
  ExpectNear(a.transform().localPosition, {4, 3, 2});
  EXPECT_FALSE(a.activeInHierarchy());
  EXPECT_EQ(World::Get().roots(), (std::vector<SceneObject*>{&b}));
  // Without worldPositionStays the local (4,3,2) is kept and becomes the world position at the
  // root.
  a.transform().SetParent(nullptr, /*worldPositionStays=*/false);
  ExpectNear(a.transform().position(), {4, 3, 2});
  EXPECT_TRUE(a.activeInHierarchy());

  b.transform().SetParent(&a);
  a.transform().SetParent(&b);  // would be a cycle: ignored
  EXPECT_EQ(a.transform().parent(), nullptr);
}

TEST_F(TransformTest, SiblingOrderAndPaths) {
  SceneObject& main = SceneObject::Create("Main");
  SceneObject& first = SceneObject::Create("First", &main);
  SceneObject& video = SceneObject::Create("Video", &main);
  SceneObject& label = SceneObject::Create("Label", &video);
  EXPECT_EQ(video.transform().GetSiblingIndex(), 1);
  video.transform().SetAsFirstSibling();
  EXPECT_EQ(main.transform().GetChild(0), &video);
  // An index past the end is clamped to the last place, which is 1 with two children.
  first.transform().SetSiblingIndex(99);
  EXPECT_EQ(first.transform().GetSiblingIndex(), 1);

  EXPECT_EQ(SceneObject::Find("Main/Video"), &video);
  EXPECT_EQ(SceneObject::Find("Main/Video/Label"), &label);
  EXPECT_EQ(main.transform().Find("Video/Label"), &label);
  EXPECT_EQ(label.Path(), "Main/Video/Label");
  EXPECT_EQ(SceneObject::Find("Main/Missing"), nullptr);
  EXPECT_EQ(SceneObject::Find("Video"), nullptr);  // paths start at a root
  video.SetActive(false);
  EXPECT_EQ(SceneObject::Find("Main/Video/Label"), nullptr);  // only active objects are found by path
  EXPECT_EQ(main.transform().Find("Video/Label"), &label);    // a transform finds inactive children too
}

TEST_F(TransformTest, RectLaysOutInsideTheParentRect) {
  SceneObject& canvas = SceneObject::Create("Canvas");
  RectTransform& root = canvas.AddRectTransform();
  // Equal anchors span nothing of the parent, so sizeDelta is the whole size, 800 by 600.
  root.anchorMin = root.anchorMax = {0, 0};
  root.sizeDelta = {800, 600};
  SceneObject& panel = SceneObject::Create("Panel", &canvas);
  RectTransform& rect = panel.AddRectTransform();
  rect.anchorMin = {0, 0};
  rect.anchorMax = {1, 1};
  rect.sizeDelta = {-20, -40};  // 10 px margins left and right, 20 top and bottom
  rect.pivot = {0, 0};

  // Anchors from 0 to 1 span the parent, so sizeDelta is added to its size: 800 - 20 = 780 and 600
  // - 40 = 560.
  EXPECT_EQ(rect.rect(), (Rect{0, 0, 780, 560}));
  EXPECT_EQ(rect.offsetMin(), (Vector2{0, 0}));
  EXPECT_EQ(rect.offsetMax(), (Vector2{-20, -40}));
  rect.SetOffsetMin({10, 20});
  rect.SetOffsetMax({-10, -20});
  // The size is the difference of the offsets, (-10,-20) - (10,20) = (-20,-40); with the pivot at
  // (0,0) the anchored position equals offsetMin.
  EXPECT_EQ(rect.sizeDelta, (Vector2{-20, -40}));
  EXPECT_EQ(rect.anchoredPosition, (Vector2{10, 20}));
  rect.SetSizeWithCurrentAnchors(RectTransform::Axis::Horizontal, 100);
  EXPECT_EQ(rect.rect().width, 100);
  // The centred 800 by 600 parent starts at (-400,-300); adding the anchored (10,20) gives
  // (-390,-280). The new width leaves this alone because the pivot is at the left edge.
  EXPECT_EQ(rect.LocalPivotPosition(), (Vector2{-390, -280}));  // parent rect is centred on its pivot
}

}  // namespace
}  // namespace Engine::Testing
