// Colliders and trigger zones: overlap of every pair of shapes, enter and exit
// over frames, leaving the step, filters, and the queries.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/scene/ObjectTemplate.h"
#include "engine/scene/SceneObject.h"
#include "tests/support/EngineTest.h"

namespace Engine {
namespace {

using Testing::EngineTest;

// Writes what its object hears: "enter Other" / "exit Other" with the frame.
class Recorder : public Behaviour {
 public:
  // Borrowed, not owned. It has to be set before the first trigger message, since the handlers use
  // it without a check; Make does so as it adds the recorder.
  std::vector<std::string>* events = nullptr;
  // Optional hook for a test that wants to act from inside an enter. It runs after the line is
  // written, so the line stays even when the hook throws or destroys the other object.
  std::function<void(Collider&)> onEnter;

 protected:
  void OnTriggerEnter(Collider& other) override {
    events->push_back(std::to_string(Time::frameCount()) + " " + sceneObject().name + " enter " +
                      other.sceneObject().name);
    if (onEnter) onEnter(other);
  }
  void OnTriggerExit(Collider& other) override {
    events->push_back(std::to_string(Time::frameCount()) + " " + sceneObject().name + " exit " +
                      other.sceneObject().name);
  }
};

// Gives each test a world to fill with named colliders, and one list in which their recorders
// write what they hear.
class PhysicsTest : public EngineTest {
 protected:
  // Creates an object with one collider of type C and a Recorder beside it. The recorder is a
  // separate behaviour on the same object, so it can still hear an exit after the collider alone
  // is destroyed.
  template <class C>
  C& Make(const std::string& name, Vector3 position, bool trigger = false, SceneObject* parent = nullptr) {
    SceneObject& object = SceneObject::Create(name, parent);
    object.transform().localPosition = position;
    C& collider = object.AddBehaviour<C>();
    collider.isTrigger = trigger;
    object.AddBehaviour<Recorder>().events = &events;
    return collider;
  }
  // Shared by the recorders of one test, so comparing it checks the order of messages between
  // objects as well as their content.
  std::vector<std::string> events;
};

// --- overlap tables ------------------------------------------------------------------

struct ShapeSpec {
  enum Kind { Box, Sphere, Box2D, Circle } kind;
  Vector3 position;
  Vector3 size{1, 1, 1};  // boxes; x is the radius of spheres and circles
  float zTurn = 0;        // degrees about z
  // Applied as the object's local scale, so the world shape has to take it into account on top of
  // size.
  Vector3 scale{1, 1, 1};
};
// A pair of shapes and the answer expected in either order.
struct OverlapCase {
  const char* name;
  ShapeSpec a, b;
  bool overlaps;
};

// Makes a real object with the requested collider and returns its world shape straight away. No
// frame is stepped, so the table tests the geometry alone, without the broad phase or any
// messages. The 2D box drops the z of size.
WorldShape Build(const ShapeSpec& spec) {
  SceneObject& object = SceneObject::Create("shape");
  object.transform().localPosition = spec.position;
  object.transform().localRotation = Quaternion::Euler(0, 0, spec.zTurn);
  object.transform().localScale = spec.scale;
  switch (spec.kind) {
    case ShapeSpec::Box: object.AddBehaviour<BoxCollider>().size = spec.size; break;
    case ShapeSpec::Sphere: object.AddBehaviour<SphereCollider>().radius = spec.size.x; break;
    case ShapeSpec::Box2D: object.AddBehaviour<BoxCollider2D>().size = {spec.size.x, spec.size.y}; break;
    case ShapeSpec::Circle: object.AddBehaviour<CircleCollider2D>().radius = spec.size.x; break;
  }
  return object.GetBehaviour<Collider>()->ComputeWorldShape();
}

// Runs each pair through Overlaps in both orders, because the two arguments may be of different
// kinds and the answer must not depend on which comes first. Shapes that just touch count as
// overlapping.
TEST_F(PhysicsTest, OverlapTable) {
  using K = ShapeSpec;
  // A unit box turned by 45 degrees reaches 0.707 along x. A box at 1.15 starts at 0.65 and is
  // hit, one at 1.25 starts at 0.75 and is missed. A sphere stays round under uneven scale and
  // takes the largest factor: 0.5 * 4 = 2, and 2 + 0.5 covers the distance 2.4. Near a corner the
  // bounds overlap, but the centre at (0.85, 0.85) is 0.495 from the corner (0.5, 0.5), more than
  // the radius 0.45. 2D shapes ignore z and never meet 3D ones.
  const OverlapCase cases[] = {
      {"box/box apart", {K::Box, {0, 0, 0}}, {K::Box, {1.01f, 0, 0}}, false},
      {"box/box touching faces", {K::Box, {0, 0, 0}}, {K::Box, {1, 0, 0}}, true},
      {"box/box touching edges", {K::Box, {0, 0, 0}}, {K::Box, {1, 1, 0}}, true},
      {"box/box overlapping", {K::Box, {0, 0, 0}}, {K::Box, {0.5f, 0.5f, 0.5f}}, true},
      {"box/box nested", {K::Box, {0, 0, 0}, {4, 4, 4}}, {K::Box, {0.5f, 0, 0}, {0.5f, 0.5f, 0.5f}}, true},
      {"box/box apart in z only", {K::Box, {0, 0, 0}}, {K::Box, {0, 0, 1.5f}}, false},
      {"box/box turned corner reaches", {K::Box, {0, 0, 0}, {1, 1, 1}, 45}, {K::Box, {1.15f, 0, 0}}, true},
      {"box/box turned corner misses", {K::Box, {0, 0, 0}, {1, 1, 1}, 45}, {K::Box, {1.25f, 0, 0}}, false},
      {"box/box scaled", {K::Box, {0, 0, 0}, {1, 1, 1}, 0, {3, 1, 1}}, {K::Box, {1.9f, 0, 0}}, true},
      {"sphere/sphere apart", {K::Sphere, {0, 0, 0}, {0.5f}}, {K::Sphere, {0, 1.01f, 0}, {0.5f}}, false},
      {"sphere/sphere touching", {K::Sphere, {0, 0, 0}, {0.5f}}, {K::Sphere, {0, 0, 1}, {0.5f}}, true},
      {"sphere/sphere nested", {K::Sphere, {0, 0, 0}, {3}}, {K::Sphere, {1, 0, 0}, {0.5f}}, true},
      {"sphere/sphere scaled", {K::Sphere, {0, 0, 0}, {0.5f}, 0, {1, 4, 1}}, {K::Sphere, {2.4f, 0, 0}, {0.5f}}, true},
      {"box/sphere face touching", {K::Box, {0, 0, 0}}, {K::Sphere, {1, 0, 0}, {0.5f}}, true},
      {"box/sphere near the corner", {K::Box, {0, 0, 0}}, {K::Sphere, {0.85f, 0.85f, 0}, {0.45f}}, false},
      {"sphere/box nested", {K::Sphere, {0, 0, 0}, {5}}, {K::Box, {1, 1, 1}}, true},
      {"2D box/box touching edges", {K::Box2D, {0, 0, 0}}, {K::Box2D, {1, 0, 0}}, true},
      {"2D box/box apart", {K::Box2D, {0, 0, 0}}, {K::Box2D, {0, 1.1f, 0}}, false},
      {"2D boxes at other depths still meet", {K::Box2D, {0, 0, 0}}, {K::Box2D, {0.5f, 0, 9}}, true},
      {"2D box/box turned misses", {K::Box2D, {0, 0, 0}, {1, 1, 1}, 45}, {K::Box2D, {1.25f, 0, 0}}, false},
      {"2D box/box nested", {K::Box2D, {0, 0, 0}, {5, 5, 1}}, {K::Box2D, {1, 1, 0}}, true},
      {"2D circle/circle touching", {K::Circle, {0, 0, 0}, {1}}, {K::Circle, {2, 0, 0}, {1}}, true},
      {"2D circle/circle apart", {K::Circle, {0, 0, 0}, {1}}, {K::Circle, {1.5f, 1.5f, 0}, {1}}, false},
      {"2D box/circle near the corner", {K::Box2D, {0, 0, 0}}, {K::Circle, {0.85f, 0.85f, 0}, {0.45f}}, false},
      {"2D box/circle edge", {K::Box2D, {0, 0, 0}}, {K::Circle, {0, 0.9f, 0}, {0.4f}}, true},
      {"2D with 3D never", {K::Box2D, {0, 0, 0}}, {K::Box, {0, 0, 0}}, false},
      {"2D circle with sphere never", {K::Circle, {0, 0, 0}}, {K::Sphere, {0, 0, 0}}, false},
  };
  for (const OverlapCase& c : cases) {
    WorldShape a = Build(c.a), b = Build(c.b);
    EXPECT_EQ(Overlaps(a, b), c.overlaps) << c.name;
    EXPECT_EQ(Overlaps(b, a), c.overlaps) << c.name << " (swapped)";
  }
}

// --- enter and exit over frames ------------------------------------------------------

TEST_F(PhysicsTest, AMovingObjectEntersAndLeavesAZoneOnce) {
  Make<BoxCollider>("Zone", {0, 0, 0}, /*trigger=*/true);
  // The mover is no trigger itself; one trigger in the pair is enough for both sides to be told.
  // The side made first hears first.
  SphereCollider& mover = Make<SphereCollider>("Mover", {-3, 0, 0});
  std::vector<std::string> expected = {"3 Zone enter Mover", "3 Mover enter Zone",
                                       "6 Zone exit Mover",  "6 Mover exit Zone"};
  // The sphere (radius 0.5) meets the unit box while |x| <= 1: touching at -1 counts.
  const float path[] = {-3, -2, -1, 0, 0.5f, 1.5f, 3, 4};
  // One position per frame, counted from 1: the third, -1, brings the enter and the sixth, 1.5,
  // the exit. The positions between them add nothing, since a lasting overlap is not reported
  // again.
  for (float x : path) {
    mover.transform().localPosition.x = x;
    Step();
  }
  EXPECT_EQ(events, expected);
}

TEST_F(PhysicsTest, OnlyPairsWithATriggerReport) {
  Make<BoxCollider>("SolidA", {0, 0, 0});
  Make<BoxCollider>("SolidB", {0.5f, 0, 0});
  Step(2);
  EXPECT_TRUE(events.empty());
  // Two overlapping solids are not even kept as a pair.
  EXPECT_EQ(Physics::pairCount(), 0u);

  Make<BoxCollider>("Zone", {0, 0.5f, 0}, /*trigger=*/true);
  // Frame 3 reports the new zone with both solids. The second step adds no lines, because the
  // pairs already exist.
  Step(2);
  EXPECT_EQ(events, (std::vector<std::string>{"3 SolidA enter Zone", "3 Zone enter SolidA", "3 SolidB enter Zone",
                                              "3 Zone enter SolidB"}));
}

// Colliders in one parent and child chain do not trigger each other, although both are triggers at
// the same place. An outside object still meets each of them separately.
TEST_F(PhysicsTest, AnObjectAndItsDescendantsAreOneBody) {
  BoxCollider& parent = Make<BoxCollider>("Room", {0, 0, 0}, /*trigger=*/true);
  Make<BoxCollider>("Zone", {0, 0, 0}, /*trigger=*/true, &parent.sceneObject());
  Step(2);
  EXPECT_TRUE(events.empty());
  Make<SphereCollider>("Mover", {0, 0, 0});
  Step();
  EXPECT_EQ(events.size(), 4u);  // the mover with each zone, both ways
}

// Every way to leave the step ends each pair with one exit, and only the live side hears it.
TEST_F(PhysicsTest, LeavingEndsEachPairOnce) {
  // One way for the mover to leave, the messages expected from it, and the point in the frame at
  // which it happens.
  struct Way {
    const char* name;
    std::function<void(Collider& mover)> leave;
    std::vector<std::string> heard;  // after frame 1 entered them
    FramePhase when = FramePhase::BeforeUpdate;
  };
  // Who hears the exit depends on what is left. Destroying just the collider, disabling it or
  // deactivating the object leaves the mover's recorder alive, so both sides report. Destroying
  // the object leaves the zone alone to report. Disabling first ends the pair while the mover
  // still exists, so the later destroy adds nothing. The two late cases still expect frame 2, so
  // the exit does not wait for the next step.
  const Way ways[] = {
      {"destroy the collider", [](Collider& m) { Destroy(m); }, {"2 Zone exit Mover", "2 Mover exit Zone"}},
      {"destroy the object", [](Collider& m) { Destroy(m.sceneObject()); }, {"2 Zone exit Mover"}},
      {"disable the collider", [](Collider& m) { m.SetEnabled(false); }, {"2 Zone exit Mover", "2 Mover exit Zone"}},
      {"deactivate the object", [](Collider& m) { m.sceneObject().SetActive(false); },
       {"2 Zone exit Mover", "2 Mover exit Zone"}},
      {"disable, then destroy", [](Collider& m) { m.SetEnabled(false), Destroy(m.sceneObject()); },
       {"2 Zone exit Mover", "2 Mover exit Zone"}},
      {"destroy after the step", [](Collider& m) { Destroy(m.sceneObject()); }, {"2 Zone exit Mover"},
       FramePhase::AfterFrame},
      {"deactivate after the step", [](Collider& m) { m.sceneObject().SetActive(false); },
       {"2 Zone exit Mover", "2 Mover exit Zone"}, FramePhase::AfterFrame},
  };
  for (const Way& way : ways) {
    // A fresh world restarts the frame count at 1 and drops the hook of the previous way. The list
    // is cleared after the reset, so nothing written while the old world ends can leak into this
    // case.
    World::Reset(std::make_unique<SteppingClock>(kFrame));
    events.clear();
    Make<BoxCollider>("Zone", {0, 0, 0}, /*trigger=*/true);
    BoxCollider& mover = Make<BoxCollider>("Mover", {0.5f, 0, 0});
    Step();
    // Without the enter on both sides, a missing exit later would prove nothing.
    ASSERT_EQ(events.size(), 2u) << way.name;
    events.clear();
    // Before the step, as a behaviour's Update would, or after it.
    Ref<Collider> handle(mover);
    World::Get().AddFrameHook(way.when, [&, handle] {
      // The hook runs in each frame, and the frame count limits the leaving to the second.
      if (Time::frameCount() == 2 && handle) way.leave(*handle.get());
    });
    // Frames 2 to 4: the two after the leaving would show an exit reported twice.
    Step(3);
    EXPECT_EQ(events, way.heard) << way.name;
  }
}

TEST_F(PhysicsTest, ADisabledColliderEntersAgainWhenEnabled) {
  Make<BoxCollider>("Zone", {0, 0, 0}, /*trigger=*/true);
  BoxCollider& mover = Make<BoxCollider>("Mover", {0, 0, 0});
  Step();
  // This runs between steps, while the frame count is still 1, which is why the exits below carry
  // a 1: disabling tells them at once. Enabling does not, because an enter is found by a step, so
  // it appears in frame 3.
  mover.SetEnabled(false);
  Step();
  mover.SetEnabled(true);
  Step();
  EXPECT_EQ(events, (std::vector<std::string>{"1 Zone enter Mover", "1 Mover enter Zone", "1 Zone exit Mover",
                                              "1 Mover exit Zone", "3 Zone enter Mover", "3 Mover enter Zone"}));
}

TEST_F(PhysicsTest, DestroyingTheOtherSideFromAnEnterReportsItsExitOnce) {
  BoxCollider& zone = Make<BoxCollider>("Zone", {0, 0, 0}, /*trigger=*/true);
  Make<BoxCollider>("Mover", {0, 0, 0});
  // The destroy happens in the middle of delivering the pair's enter, with the mover's own message
  // still to come.
  zone.sceneObject().GetBehaviour<Recorder>()->onEnter = [](Collider& other) { Destroy(other.sceneObject()); };
  Step(3);
  // The mover's own enter is not told: it was destroyed while the zone heard its enter.
  EXPECT_EQ(events, (std::vector<std::string>{"1 Zone enter Mover", "1 Zone exit Mover"}));
  // The pair must be gone as well, or it would point to a destroyed collider.
  EXPECT_EQ(Physics::pairCount(), 0u);
}

TEST_F(PhysicsTest, AnErrorInOneListenerLeavesTheOthers) {
  // The zone is made first and so hears first. Its exception must not keep the mover from hearing
  // its own enter.
  Make<BoxCollider>("Zone", {0, 0, 0}, /*trigger=*/true).sceneObject().GetBehaviour<Recorder>()->onEnter =
      [](Collider&) { throw std::runtime_error("boom"); };
  Make<BoxCollider>("Mover", {0, 0, 0});
  Step();
  // Both lines are there: the zone's recorder wrote its line before the hook threw.
  EXPECT_EQ(events.size(), 2u);
  EXPECT_TRUE(log.Contains("OnTriggerEnter on \"Zone\" failed: boom")) << log.Text();
}

// The broad phase finds exactly the pairs that testing every pair finds.
TEST_F(PhysicsTest, SweepAndPruneMatchesAllPairs) {
  // Plays the same crowd of moving colliders under the given broad phase and returns what was
  // heard. Both runs must see identical scenes, so each starts from a new world and an empty list.
  auto run = [&](Physics::BroadPhase phase) {
    World::Reset(std::make_unique<SteppingClock>(kFrame));
    events.clear();
    Physics::broadPhase = phase;
    // The fixed seed repeats the same positions and speeds in both runs. The draws sit in braced
    // lists, which C++ evaluates from left to right, so their order is fixed too.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> place(-10, 10), speed(-0.7f, 0.7f);
    std::vector<std::pair<Collider*, Vector3>> movers;
    for (int i = 0; i < 150; ++i) {
      // Depth is squeezed to between -2 and 2, which crowds the 3D shapes together so that more of
      // them meet.
      Vector3 at{place(random), place(random), place(random) * 0.2f};
      std::string name = "c" + std::to_string(i);
      // The kind cycles through sphere, box and 2D circle, while even numbers are triggers, so
      // each kind comes both with and without the trigger flag.
      Collider* c = i % 3 == 0 ? static_cast<Collider*>(&Make<SphereCollider>(name, at, i % 2 == 0))
                    : i % 3 == 1 ? static_cast<Collider*>(&Make<BoxCollider>(name, at, i % 2 == 0))
                                 : static_cast<Collider*>(&Make<CircleCollider2D>(name, at, i % 2 == 0));
      movers.emplace_back(c, Vector3{speed(random), speed(random), 0});
    }
    for (int frame = 0; frame < 40; ++frame) {
      // Moves by the velocity once per frame, up to 0.7 along x and y, so pairs keep forming and
      // breaking during the 40 frames.
      for (auto& [c, v] : movers) c->transform().localPosition = c->transform().localPosition + v;
      Step();
    }
    // The setting is static and outlives the world, so the sweep goes back in place for the tests
    // that follow.
    Physics::broadPhase = Physics::BroadPhase::SweepAndPrune;
    return events;
  };
  auto swept = run(Physics::BroadPhase::SweepAndPrune);
  auto all = run(Physics::BroadPhase::AllPairs);
  // Guards against two empty lists passing as equal.
  EXPECT_GT(swept.size(), 100u);
  // Compares order too, so the sweep must also deliver the messages in the same sequence as
  // testing each pair.
  EXPECT_EQ(swept, all);
}

// --- scene files, tags, queries ------------------------------------------------------

TEST_F(PhysicsTest, CollidersComeFromSceneFilesAndCopies) {
  auto scene = ObjectTemplate::FromText(R"({"objects": [
    {"id": 1, "name": "Zone", "tag": "Goal", "behaviours": [
      {"type": "Engine.BoxCollider2D", "fields": {"isTrigger": true, "offset": [2, 0], "size": [1, 3]}}]}]})",
                                        "zone.json");
  ASSERT_TRUE(scene);
  SceneObject* zone = scene->Build().at(0);
  auto* box = zone->GetBehaviour<BoxCollider2D>();
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->isTrigger);
  EXPECT_TRUE(zone->CompareTag("Goal"));
  // Tags are compared with their exact case.
  EXPECT_FALSE(zone->CompareTag("goal"));
  SceneObject& copy = Instantiate(*zone);
  auto* copied = copy.GetBehaviour<BoxCollider2D>();
  ASSERT_NE(copied, nullptr);
  EXPECT_TRUE(copied->isTrigger);
  EXPECT_EQ(copied->size, (Vector2{1, 3}));
  // The offset puts the box at x 1.5 to 2.5 and y -1.5 to 1.5, so (2, 1.4) is inside. The copy
  // lies in the same place, which makes two hits, and no step is needed before asking. The
  // object's own origin is outside the box.
  EXPECT_EQ(Physics::OverlapPoint2D({2, 1.4f}).size(), 2u);
  EXPECT_TRUE(Physics::OverlapPoint2D({0, 0}).empty());
}

TEST_F(PhysicsTest, RaycastFindsTheNearestColliderInTheMask) {
  auto& far = Make<BoxCollider>("Far", {0, 0, 10});
  auto& near = Make<SphereCollider>("Near", {0, 0, 5});
  auto& zone = Make<BoxCollider>("Zone", {0, 0, 2}, /*trigger=*/true);
  Make<BoxCollider2D>("Flat", {0, 0, 1});  // 2D colliders are not hit by rays
  near.sceneObject().layer = 3;
  zone.sceneObject().layer = 3;

  // With a direction of length 2, a distance that was not normalised would come out as 0.75
  // instead of 1.5.
  Ray ray{{0, 0, 0}, {0, 0, 2}};  // not of unit length: normalised
  auto hit = Physics::Raycast(ray, 100);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider, &zone);
  // The zone is centred at z 2 and its near face lies half a unit before that. The same half unit
  // gives 4.5 for the sphere at 5 and 9.5 for the box at 10.
  EXPECT_FLOAT_EQ(hit->distance, 1.5f);
  EXPECT_EQ(hit->normal, (Vector3{0, 0, -1}));

  hit = Physics::Raycast(ray, 100, Physics::kAllLayers, /*hitTriggers=*/false);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider, &near);
  EXPECT_FLOAT_EQ(hit->distance, 4.5f);
  EXPECT_FLOAT_EQ(hit->point.z, 4.5f);

  // The mask has one bit per layer. Clearing bit 3 hides both the sphere and the zone, which
  // leaves the far box.
  hit = Physics::Raycast(ray, 100, ~(1 << 3));
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider, &far);
  EXPECT_FLOAT_EQ(hit->distance, 9.5f);

  EXPECT_FALSE(Physics::Raycast(ray, 9, ~(1 << 3)));                  // beyond maxDistance
  EXPECT_FALSE(Physics::Raycast(Ray{{0, 3, 0}, {0, 0, 1}}, 100));     // passes above them all
  hit = Physics::Raycast(Ray{{0, 0, 10}, {1, 0, 0}}, 100);            // starts inside
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider, &far);
  // A ray that starts inside a collider hits it at distance zero instead of passing out through
  // the far side.
  EXPECT_FLOAT_EQ(hit->distance, 0);
  Destroy(far.sceneObject());
  EXPECT_FALSE(Physics::Raycast(Ray{{0, 0, 10}, {1, 0, 0}}, 100));    // destroyed: gone at once
}

TEST_F(PhysicsTest, OverlapPoint2DListsTheNearestFirst) {
  auto& back = Make<BoxCollider2D>("Back", {0, 0, 5});
  auto& front = Make<CircleCollider2D>("Front", {0.2f, 0, -1});
  auto& hidden = Make<BoxCollider2D>("Hidden", {0, 0, -3});
  hidden.sceneObject().layer = 5;
  // Nearest means the lowest z: -3, then -1, then 5. The back box was made first, so the list does
  // not follow the order of creation.
  EXPECT_EQ(Physics::OverlapPoint2D({0.1f, 0.1f}), (std::vector<Collider*>{&hidden, &front, &back}));
  EXPECT_EQ(Physics::OverlapPoint2D({0.1f, 0.1f}, ~(1 << 5)), (std::vector<Collider*>{&front, &back}));
  // This point is within both boxes but about 0.79 from the circle's centre at (0.2, 0), so the
  // circle drops out of the list.
  EXPECT_EQ(Physics::OverlapPoint2D({-0.45f, 0.45f}), (std::vector<Collider*>{&hidden, &back}));
}

}  // namespace
}  // namespace Engine
