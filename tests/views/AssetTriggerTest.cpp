// Asset references and asset triggers: lookups, superiors, temporary copies
// that remember their template, and copies spawned by trigger zones as objects
// move through them, with the filters, the self-firing and the copies' effects.
#include "views/AssetTrigger.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge/HostTypes.h"
#include "engine/physics/Collider.h"
#include "engine/scene/ObjectTemplate.h"
#include "engine/scene/Playable.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/TypeRegistry.h"
#include "tests/support/EngineTest.h"
#include "views/AssetReferences.h"

namespace Velmora::Playables {
namespace {

using Engine::SceneObject;
using Engine::Vector3;

// Fixture for scenes written as JSON. Tests build a scene, move objects, call Step so that the
// trigger zones notice, and then count the copies that appeared.
class AssetTriggerTest : public Engine::Testing::EngineTest {
 protected:
  // Scene text names behaviours by their registered type, so this has to come before the first
  // Build. The registration outlives World::Reset: the filter test resets the world for each case
  // without registering again.
  AssetTriggerTest() { RegisterHostTypes(); }
  // Builds a scene file; its roots by name.
  SceneObject& Build(const std::string& json) {
    // Needs at least one root in the scene and returns the first in `roots`. Anything logged by
    // this point fails the test, so a typing error in the JSON shows up here and not as a puzzling
    // count later.
    auto scene = Engine::ObjectTemplate::FromText(json, "scene.json");
    EXPECT_TRUE(scene) << log.Text();
    // Appends to `roots`, so a test that builds a second scene must clear the list first, or the
    // old front would be returned.
    for (SceneObject* root : scene->Build()) roots.push_back(root);
    EXPECT_TRUE(log.lines().empty()) << log.Text();
    return *roots.front();
  }
  SceneObject& Find(const std::string& path) {
    SceneObject* found = SceneObject::Find(path);
    EXPECT_NE(found, nullptr) << path;
    return *found;
  }
  // The copies named `name` directly under `parent`.
  static int Copies(const SceneObject& parent, const std::string& name) {
    // Looks at direct children only and ignores whether they are active, so copies spawned with
    // autoActive off count as well. Destroyed children are left out even if they are still listed.
    int n = 0;
    for (SceneObject* child : parent.transform().children())
      if (child->name == name && !child->IsDestroyed()) ++n;
    return n;
  }
  // The movers are roots, so the local position is also the world position. Moving alone fires
  // nothing in these tests; the events are expected after the next Step.
  static void MoveTo(SceneObject& object, float x) { object.transform().localPosition = {x, 0, 0}; }
  std::vector<SceneObject*> roots;
};

// --- AssetReferences ---------------------------------------------------------------

TEST_F(AssetTriggerTest, GetAssetAndContainsReadTheList) {
  SceneObject& a = SceneObject::Create("A");
  SceneObject& b = SceneObject::Create("B");
  auto& references = SceneObject::Create("Refs").AddBehaviour<AssetReferences>();
  EXPECT_EQ(references.GetAsset(0), nullptr) << "no list";
  EXPECT_FALSE(references.Contains(&a));

  // Before this line the field has no list at all, which must read like an empty one.
  references.assets = {{&a, nullptr, &b}};
  EXPECT_EQ(references.GetAsset(0), &a);
  EXPECT_EQ(references.GetAsset(1), nullptr);
  EXPECT_EQ(references.GetAsset(2), &b);
  // Indices outside the list give null on both sides: with three entries, -1 and 3 are the nearest
  // ones.
  EXPECT_EQ(references.GetAsset(-1), nullptr);
  EXPECT_EQ(references.GetAsset(3), nullptr) << "the length itself";
  EXPECT_TRUE(references.Contains(&b));
  EXPECT_FALSE(references.Contains(nullptr)) << "an empty entry is not a listed null";
  EXPECT_FALSE(references.Contains(&references.sceneObject()));
  // The list itself is not touched, so the entry must notice that its object is gone: index 2
  // turns into null, and Contains no longer finds it.
  Engine::Destroy(b);
  EXPECT_FALSE(references.Contains(&b));
  EXPECT_EQ(references.GetAsset(2), nullptr);
}

// GetSuperior searches the children of the parent, then those of the grandparent, and so on up.
// For Self and "Marker", Holder's children have no match and Level's do, so Root's own Marker is
// not reached. Of the two objects called Dup on the same level, the first child wins.
TEST_F(AssetTriggerTest, SuperiorsAreIndexedOnceNearestLevelFirst) {
  Build(R"({"objects": [{"id": 1, "name": "Root", "children": [
    {"id": 2, "name": "Marker"},
    {"id": 3, "name": "Level", "children": [
      {"id": 4, "name": "Dup"}, {"id": 5, "name": "Marker"}, {"id": 6, "name": "Dup"},
      {"id": 7, "name": "Holder", "children": [
        {"id": 8, "name": "Self", "behaviours": [{"type": "Velmora.Playables.AssetReferences"}]},
        {"id": 9, "name": "Sibling"}]}]}]}]})");
  SceneObject& self = Find("Root/Level/Holder/Self");
  SceneObject& nearMarker = Find("Root/Level/Marker");
  EXPECT_EQ(AssetReferences::GetSuperior(&self, "Marker"), &nearMarker) << "the cousin on the nearer level";
  EXPECT_EQ(AssetReferences::GetSuperior(&self, "Dup"), Find("Root/Level").transform().GetChild(0));
  EXPECT_EQ(AssetReferences::GetSuperior(&self, "Self"), &self);
  EXPECT_EQ(AssetReferences::GetSuperior(&self, "Sibling"), &Find("Root/Level/Holder/Sibling"));
  EXPECT_EQ(AssetReferences::GetSuperior(&self, "Level"), &Find("Root/Level"));
  EXPECT_EQ(AssetReferences::GetSuperior(&self, "Root"), nullptr) << "a root is no level's child";
  // Marker is a child of Root, but the search starts only from an object that carries
  // AssetReferences.
  EXPECT_EQ(AssetReferences::GetSuperior(&Find("Root"), "Marker"), nullptr) << "no AssetReferences there";

  // Never refreshed: a later object is not found, a destroyed one is gone (the far one does not step in).
  SceneObject::Create("Late", &Find("Root/Level"));
  EXPECT_EQ(AssetReferences::GetSuperior(&self, "Late"), nullptr);
  Engine::Destroy(nearMarker);
  EXPECT_EQ(AssetReferences::GetSuperior(&self, "Marker"), nullptr);
}

TEST_F(AssetTriggerTest, TemporaryCopiesRememberTheirTemplate) {
  Build(R"({"objects": [
    {"id": 1, "name": "Template", "active": false, "transform": {"position": [1, 2, 3], "scale": [2, 2, 2]},
     "behaviours": [{"type": "Velmora.Playables.AssetTrigger"}],
     "children": [{"id": 2, "name": "Part", "behaviours": [{"type": "Velmora.Playables.AssetTrigger"}]}]},
    {"id": 3, "name": "Place", "transform": {"position": [10, 0, 0], "scale": [4, 4, 4]}}]})");
  SceneObject& original = *roots[0];
  SceneObject& place = *roots[1];

  // A null template gives null and makes no copy.
  EXPECT_EQ(AssetReferences::GetTemporary(nullptr, &place, false, true), nullptr);

  // With false as the third argument the copy keeps its local pose under the new parent: local (1,
  // 2, 3) below a place at x = 10 with scale 4 is x = 10 + 4 * 1 = 14 in the world. The last
  // argument activates the copy and leaves the template inactive.
  SceneObject* local = AssetReferences::GetTemporary(&original, &place, false, true);
  ASSERT_NE(local, nullptr);
  EXPECT_TRUE(local->activeSelf());
  EXPECT_FALSE(original.activeSelf());
  EXPECT_EQ(local->transform().parent(), &place);
  EXPECT_EQ(local->transform().localPosition, (Vector3{1, 2, 3}));
  EXPECT_EQ(local->GetBehaviour<AssetTrigger>()->Original(), &original);
  EXPECT_EQ(local->transform().GetChild(0)->GetBehaviour<AssetTrigger>()->Original(), nullptr)
      << "only the copy's root object is told";

  // With true the world pose is kept instead. Under the same place this takes a local x of (1 -
  // 10) / 4 = -2.25 and a local scale of 2 / 4 = 0.5, so position() and lossyScale() are compared
  // rather than the local values.
  SceneObject* kept = AssetReferences::GetTemporary(&original, &place, true, false);
  ASSERT_NE(kept, nullptr);
  EXPECT_FALSE(kept->activeSelf());
  EXPECT_EQ(kept->transform().position(), (Vector3{1, 2, 3}));
  EXPECT_EQ(kept->transform().lossyScale(), (Vector3{2, 2, 2}));
}

// --- AssetTrigger --------------------------------------------------------------------

// A room (a trigger zone) holding a zone with an asset trigger; a template to
// copy; movers that pass through the zone (unit boxes at x = 0 when inside,
// x = 10 when out).
constexpr const char* kRoom = R"({"objects": [
  {"id": 1, "name": "Room", "tag": "Room", "behaviours": [
     {"type": "Engine.BoxCollider", "fields": {"isTrigger": true, "center": [0, 0, 50], "size": [1, 1, 1]}},
     {"type": "Velmora.Playables.AssetReferences", "fields": {"assets": [11]}}],
   "children": [{"id": 2, "name": "Zone", "behaviours": [
     {"type": "Engine.BoxCollider", "fields": {"isTrigger": true}},
     {"type": "Velmora.Playables.AssetTrigger", "fields": {"sourceObject": 3, FIELDS}}]}]},
  {"id": 3, "name": "Spark", "active": false, "transform": {"position": [0, 1, 0]}},
  {"id": 11, "name": "Listed", "tag": "Player", "transform": {"position": [10, 0, 0]},
   "behaviours": [{"type": "Engine.SphereCollider", "fields": {"isTrigger": true}}]},
  {"id": 12, "name": "Other", "tag": "Player", "transform": {"position": [10, 0, 0]},
   "behaviours": [{"type": "Engine.SphereCollider", "fields": {"isTrigger": true}}]},
  {"id": 13, "name": "Solid", "tag": "Player", "transform": {"position": [10, 0, 0]},
   "behaviours": [{"type": "Engine.SphereCollider"}]}]})";

// Puts JSON members where the FIELDS marker stands in kRoom. `fields` must not be empty, since a
// comma precedes the marker. The room's own collider lies at z = 50, so movers crossing at z = 0
// meet just the inner zone.
std::string RoomWith(const std::string& fields) {
  std::string scene = kRoom;
  scene.replace(scene.find("FIELDS"), 6, fields);
  return scene;
}

TEST_F(AssetTriggerTest, AnEnteringZoneGetsAnActiveCopyAtItsPlace) {
  Build(RoomWith(R"("autoActive": true)"));
  SceneObject& listed = Find("Listed");
  // The movers start at x = 10, outside the zone, so this Step gives a baseline without events.
  Step();
  EXPECT_EQ(Copies(listed, "Spark"), 0);
  MoveTo(listed, 0);
  Step();
  ASSERT_EQ(Copies(listed, "Spark"), 1);
  // Listed has no children in the scene, so child 0 is the copy.
  SceneObject& copy = *listed.transform().GetChild(0);
  EXPECT_TRUE(copy.activeSelf());
  EXPECT_EQ(copy.transform().localPosition, (Vector3{0, 1, 0})) << "the source's local pose at the collider";
  Step(3);
  EXPECT_EQ(Copies(listed, "Spark"), 1) << "staying inside fires nothing";
  MoveTo(listed, 10);
  Step();
  EXPECT_EQ(Copies(listed, "Spark"), 1) << "an enter trigger ignores the exit";
  EXPECT_EQ(Copies(Find("Room"), "Spark"), 0);
}

// Which colliders fire: a table of trigger settings, each passed by the three movers.
TEST_F(AssetTriggerTest, FiltersChooseTheCollidersThatFire) {
  // One row: the trigger's JSON fields and the copies expected per mover. Since every mover both
  // enters and leaves, a count of 1 also shows that only one of the two events fired.
  struct Case {
    const char* fields;
    int listed, other, solid;  // copies spawned at each mover after it went in and out
  };
  // With filterReferences the nearest list above the zone decides, here the room's with id 11. The
  // filters add up: Listed passes the reference filter but has the tag "Player", so together with
  // "Enemy" nothing fires.
  const Case cases[] = {
      {R"("autoActive": false)", 1, 1, 0},  // a collider that is no trigger zone never fires
      {R"("filterTag": "Player")", 1, 1, 0},
      {R"("filterTag": "Enemy")", 0, 0, 0},
      {R"("filterReferences": true)", 1, 0, 0},  // the room's references list only Listed
      {R"("filterReferences": true, "filterTag": "Enemy")", 0, 0, 0},
      {R"("type": "OnZoneExit")", 1, 1, 0},
  };
  for (const Case& c : cases) {
    // A new world for each row, or the copies and the equally named objects of the previous row
    // would still be there. `roots` points into the old world and is cleared with it.
    Engine::World::Reset(std::make_unique<Engine::SteppingClock>(kFrame));
    roots.clear();
    Build(RoomWith(c.fields));
    int spawned[3];
    const char* movers[] = {"Listed", "Other", "Solid"};
    // The movers take turns, so the zone holds one at a time and each copy can be traced to its
    // own collider.
    for (int i = 0; i < 3; ++i) {
      SceneObject& mover = Find(movers[i]);
      MoveTo(mover, 0);
      Step();
      MoveTo(mover, 10);
      Step();
      spawned[i] = Copies(mover, "Spark");
    }
    EXPECT_EQ(spawned[0], c.listed) << c.fields;
    EXPECT_EQ(spawned[1], c.other) << c.fields;
    EXPECT_EQ(spawned[2], c.solid) << c.fields;
  }
}

TEST_F(AssetTriggerTest, OnZoneExitSpawnsAtTheLeavingColliderOnly) {
  // The number 1 selects the same kind of event as the name "OnZoneExit" in the filter table; a
  // scene file may use either form.
  Build(RoomWith(R"("type": 1)"));
  SceneObject& listed = Find("Listed");
  MoveTo(listed, 0);
  Step();
  EXPECT_EQ(Copies(listed, "Spark"), 0);
  MoveTo(listed, 10);
  Step();
  EXPECT_EQ(Copies(listed, "Spark"), 1);
  // A collider destroyed inside the zone leaves too, but is no place for a copy.
  SceneObject& other = Find("Other");
  MoveTo(other, 0);
  Step();
  // Taken while Other is still inside. Its removal lowers the count by one, and a copy made
  // anywhere would cancel that out.
  const size_t before = Engine::World::Get().objectCount();
  Engine::Destroy(other);
  Step();
  EXPECT_EQ(Engine::World::Get().objectCount(), before - 1) << "the mover went; no copy was made anywhere";
}

TEST_F(AssetTriggerTest, SelfFiringSpawnsOnceMoreAtTheZoneAboveUntilDisabled) {
  Build(RoomWith(R"("alsoTriggerSelf": true)"));
  SceneObject& listed = Find("Listed");
  SceneObject& room = Find("Room");
  // Ends outside the zone, so that the next pass enters it afresh.
  auto pass = [&] {
    MoveTo(listed, 0);
    Step();
    MoveTo(listed, 10);
    Step();
  };
  pass();
  EXPECT_EQ(Copies(listed, "Spark"), 1);
  EXPECT_EQ(Copies(room, "Spark"), 1) << "the first event also fires at the room";
  pass();
  EXPECT_EQ(Copies(listed, "Spark"), 2);
  EXPECT_EQ(Copies(room, "Spark"), 1) << "later events spawn one each";

  auto* trigger = Find("Room/Zone").GetBehaviour<AssetTrigger>();
  // Listed is outside at this moment, so switching the trigger off and on spawns nothing by
  // itself; it only makes the next event count as the first again. The room's count therefore goes
  // 1, 1, 2 while Listed's goes 1, 2, 3.
  trigger->SetEnabled(false);
  trigger->SetEnabled(true);
  pass();
  EXPECT_EQ(Copies(listed, "Spark"), 3);
  EXPECT_EQ(Copies(room, "Spark"), 2) << "after disable and enable, two again";
}

TEST_F(AssetTriggerTest, SelfFiringNeedsATriggerZoneAbove) {
  Build(RoomWith(R"("alsoTriggerSelf": true)"));
  // The room stays the zone's parent but is no trigger zone any more. That drops the extra copy
  // and leaves the one at the collider.
  Find("Room").GetBehaviour<Engine::Collider>()->isTrigger = false;
  SceneObject& listed = Find("Listed");
  MoveTo(listed, 0);
  Step();
  EXPECT_EQ(Copies(listed, "Spark"), 1);
  EXPECT_EQ(Copies(Find("Room"), "Spark"), 0);
}

TEST_F(AssetTriggerTest, WithoutSourceObjectEventsSpawnNothing) {
  Build(RoomWith(R"("alsoTriggerSelf": true)"));
  Find("Room/Zone").GetBehaviour<AssetTrigger>()->sourceObject = nullptr;
  // Counts the whole world, so a copy under any parent would be noticed. Self-firing is on, which
  // puts both places for a copy to the test.
  const size_t before = Engine::World::Get().objectCount();
  MoveTo(Find("Listed"), 0);
  Step();
  EXPECT_EQ(Engine::World::Get().objectCount(), before);
}

// A copy whose root carries a filtering trigger falls back to its template's references.
TEST_F(AssetTriggerTest, ACopysReferenceFilterFallsBackToItsTemplate) {
  // The list of references hangs on Library, above the template Gate. The copy goes under Stage,
  // which has no references above it, so the filter can find a list only by way of the template
  // the copy remembers.
  Build(R"({"objects": [
    {"id": 1, "name": "Library", "behaviours": [
       {"type": "Velmora.Playables.AssetReferences", "fields": {"assets": [5]}}],
     "children": [{"id": 2, "name": "Gate", "active": false, "behaviours": [
       {"type": "Engine.BoxCollider", "fields": {"isTrigger": true}},
       {"type": "Velmora.Playables.AssetTrigger", "fields": {"sourceObject": 3, "filterReferences": true}}]}]},
    {"id": 3, "name": "Spark", "active": false},
    {"id": 4, "name": "Stage", "transform": {"position": [100, 0, 0]}},
    {"id": 5, "name": "Listed", "transform": {"position": [90, 0, 0]},
     "behaviours": [{"type": "Engine.SphereCollider", "fields": {"isTrigger": true}}]},
    {"id": 6, "name": "Other", "transform": {"position": [90, 0, 0]},
     "behaviours": [{"type": "Engine.SphereCollider", "fields": {"isTrigger": true}}]}]})");
  // The copy keeps Gate's local position of zero, which puts its zone at x = 100 with Stage. Both
  // movers wait at 90 and enter in the same step, so only the list tells them apart.
  SceneObject* gate = AssetReferences::GetTemporary(Find("Library").transform().GetChild(0), &Find("Stage"),
                                                    false, true);
  ASSERT_NE(gate, nullptr);
  Step();
  SceneObject& listed = Find("Listed");
  SceneObject& other = Find("Other");
  listed.transform().localPosition = {100, 0, 0};
  other.transform().localPosition = {100, 0, 0};
  Step();
  EXPECT_EQ(Copies(listed, "Spark"), 1);
  EXPECT_EQ(Copies(other, "Spark"), 0);
}

// Effects that wait for Play, recorded in the order they were started.
std::vector<std::string> played;
// An effect of either kind, chosen by `particles`. Play does nothing but record the object's name,
// so the order in `played` is the order of the calls.
class TestEffect : public Engine::Behaviour, public Engine::Playable {
 public:
  static constexpr const char* kTypeName = "Tests.TestEffect";
  static void Bind(Engine::TypeBinder<TestEffect>& type) {
    // These strings are the field names used in the scene text. The second one sets `awake`, as
    // playOnAwake is already the name of the method that returns it.
    type.Field("particles", &TestEffect::particles).Field("playOnAwake", &TestEffect::awake);
  }
  bool particles = false;
  bool awake = false;
  Kind playableKind() const override { return particles ? Kind::ParticleSystem : Kind::Animation; }
  bool playOnAwake() const override { return awake; }
  void Play() override { played.push_back(sceneObject().name); }
};

// Of the five effects, two are started: Burst before Anim, although Anim is the earlier child,
// because particle systems go first. ByItself has playOnAwake set, Hidden sits on an inactive
// object, and Off is disabled.
TEST_F(AssetTriggerTest, AutoPlayStartsTheCopysWaitingEffectsParticlesFirst) {
  Engine::TypeRegistry::Register<TestEffect>();
  // `played` is shared by the whole program and may hold names from an earlier run of the test.
  played.clear();
  std::string scene = RoomWith(R"("autoPlay": true)");
  // Must match the Spark line in kRoom character for character; otherwise find returns npos and
  // replace throws std::out_of_range.
  const std::string spark = R"({"id": 3, "name": "Spark", "active": false, "transform": {"position": [0, 1, 0]}})";
  scene.replace(scene.find(spark), spark.size(), R"({"id": 3, "name": "Spark", "active": false, "children": [
    {"id": 20, "name": "Anim", "behaviours": [{"type": "Tests.TestEffect"}]},
    {"id": 21, "name": "Burst", "behaviours": [{"type": "Tests.TestEffect", "fields": {"particles": true}}]},
    {"id": 22, "name": "ByItself", "behaviours": [{"type": "Tests.TestEffect", "fields": {"playOnAwake": true}}]},
    {"id": 23, "name": "Hidden", "active": false, "behaviours": [{"type": "Tests.TestEffect"}]},
    {"id": 24, "name": "Off", "behaviours": [{"type": "Tests.TestEffect", "enabled": false}]}]})");
  Build(scene);
  MoveTo(Find("Listed"), 0);
  Step();
  EXPECT_EQ(played, (std::vector<std::string>{"Burst", "Anim"}));

  played.clear();
  Find("Room/Zone").GetBehaviour<AssetTrigger>()->autoActive = false;
  // Uses Other because Listed is still inside the zone and would cause no new enter event.
  MoveTo(Find("Other"), 0);
  Step();
  EXPECT_TRUE(played.empty()) << "nothing of an inactive copy is active";
}

}  // namespace
}  // namespace Velmora::Playables
