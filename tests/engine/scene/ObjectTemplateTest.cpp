/*
 * Turns JSON texts into scene objects and checks the result: field values, references, event
 * calls, clones, error reports, nesting limits and scene changes. FromText gives a template, or
 * null when the document as a whole is unusable, while a bad entry inside a usable document is
 * logged and skipped. Instantiate or Build then makes the objects in the current World. Door is
 * the behaviour the texts name, so the fixture registers it before they are read. Loops over cases
 * clear the fixture's log each time, because the checks count messages.
 */
#include "engine/scene/ObjectTemplate.h"

#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetBundleWriter.h"
#include "engine/scene/Event.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/TypeRegistry.h"
#include "tests/support/EngineTest.h"

namespace Engine::Testing {
namespace {

class Door : public Behaviour {
 public:
  static constexpr const char* kTypeName = "Test.Door";
  static void Bind(TypeBinder<Door>& type) {
    // The strings are the keys that a text uses under "fields" and as an event's "method";
    // renaming one breaks the texts below even if the C++ member keeps its name.
    type.Field("label", &Door::label)
        .Field("speed", &Door::speed)
        .Field("hits", &Door::hits)
        .Field("offset", &Door::offset)
        .Field("codes", &Door::codes)
        .Field("target", &Door::target)
        .Field("partner", &Door::partner)
        .Field("onOpen", &Door::onOpen)
        .Method("Open", &Door::Open)
        .Method("Knock", &Door::Knock);
  }
  std::string label;
  float speed = 1;
  int hits = 0;
  Vector3 offset;
  std::vector<int> codes;
  Ref<SceneObject> target;
  Ref<Door> partner;
  Event onOpen;
  // Not bound, so a text cannot set it. Awake stores here whether the label was already filled
  // when it ran.
  bool labelSeenInAwake = false;

  void Open() { onOpen.Invoke(); }
  // Receives the "argument" of the event entry that names it; adding instead of assigning makes a
  // repeated call show up in the total.
  void Knock(int times) { hits += times; }

 protected:
  void Awake() override { labelSeenInAwake = !label.empty(); }
};

class ObjectTemplateTest : public EngineTest {
 protected:
  // The fixture is constructed anew for each test, so the same type is registered repeatedly
  // within one process.
  ObjectTemplateTest() { TypeRegistry::Register<Door>(); }
};

// The ids are local to the text. The first door refers to objects 2 and 3, which come later, so
// references can be resolved only once those objects exist. "partner" gives the id of an object
// although the field holds a Door; the Door on that object is what it must end up with.
constexpr const char* kHall = R"({ "objects": [
  { "id": 1, "name": "Hall", "layer": 5, "tag": "Room",
    "transform": { "position": [1, 2, 3], "scale": [2, 2, 2] },
    "behaviours": [ { "type": "Test.Door", "fields": {
        "label": "front", "speed": 2.5, "hits": 3, "offset": [0, 1, 0], "codes": [4, 2],
        "target": 3, "partner": 2,
        "onOpen": [ { "target": 3, "method": "SetActive", "argument": false },
                    { "target": 2, "type": "Test.Door", "method": "Knock", "argument": 2 } ] } } ],
    "children": [
      { "id": 2, "name": "Back", "behaviours": [ { "type": "Test.Door", "enabled": false } ] },
      { "id": 3, "name": "Lamp", "rect": { "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0] } } ] } ] })";

TEST_F(ObjectTemplateTest, BuildsObjectsFieldsAndReferences) {
  auto hall = ObjectTemplate::FromText(kHall, "hall.json");
  ASSERT_TRUE(hall);
  SceneObject* root = Instantiate(*hall);
  ASSERT_TRUE(root);
  EXPECT_EQ(root->layer, 5);
  EXPECT_EQ(root->tag, "Room");
  EXPECT_EQ(root->transform().localScale, (Vector3{2, 2, 2}));
  SceneObject* back = root->transform().Find("Back");
  SceneObject* lamp = root->transform().Find("Lamp");
  // Lamp is described with "rect" instead of "transform", and that is what gives it a
  // rectTransform.
  ASSERT_TRUE(back && lamp && lamp->rectTransform());

  Door& door = *root->GetBehaviour<Door>();
  EXPECT_EQ(door.label, "front");
  EXPECT_EQ(door.speed, 2.5f);
  EXPECT_EQ(door.codes, (std::vector<int>{4, 2}));
  EXPECT_TRUE(door.labelSeenInAwake);  // fields are set before Awake
  EXPECT_EQ(door.target, lamp);
  EXPECT_EQ(door.partner, back->GetBehaviour<Door>());
  EXPECT_FALSE(back->GetBehaviour<Door>()->enabled());

  // Invokes both entries of onOpen: SetActive(false) on Lamp, then Knock(2) on the door of Back,
  // whose hits go from 0 to 2. That door is disabled, which does not keep an event from calling
  // its method.
  door.Open();
  EXPECT_FALSE(lamp->activeSelf());
  EXPECT_EQ(back->GetBehaviour<Door>()->hits, 2);
  EXPECT_TRUE(log.lines().empty()) << log.Text();
}

TEST_F(ObjectTemplateTest, CloneRemapsReferencesInsideTheTree) {
  SceneObject* original = Instantiate(*ObjectTemplate::FromText(kHall, "hall.json"));
  SceneObject& outside = SceneObject::Create("Outside");
  Door& door = *original->GetBehaviour<Door>();
  // Changed before the copy is made, so one door holds a reference that leaves the tree and
  // another, partner, that stays inside it.
  door.target = outside;  // points out of the tree: kept

  SceneObject& copy = Instantiate(*original);
  Door& copied = *copy.GetBehaviour<Door>();
  EXPECT_NE(&copied, &door);
  EXPECT_EQ(copied.label, "front");
  EXPECT_EQ(copied.target, &outside);
  // Must be the copy's own Back; a plain member copy would leave it pointing at the door of the
  // original.
  EXPECT_EQ(copied.partner, copy.transform().Find("Back")->GetBehaviour<Door>());
  ASSERT_EQ(copied.onOpen.persistent.size(), 2u);
  // The event entry still aimed at Lamp inside the tree, so it moves to the copied Lamp even
  // though the target field of the same door now points outside. Each reference is judged by
  // itself.
  EXPECT_EQ(copied.onOpen.persistent[0].target, copy.transform().Find("Lamp"));
  EXPECT_EQ(copy.transform().childCount(), 2);
  EXPECT_FALSE(copy.transform().Find("Back")->GetBehaviour<Door>()->enabled());
}

// Each broken entry is reported with the source and the object; the rest is built.
TEST_F(ObjectTemplateTest, BadEntriesAreLoggedAndSkipped) {
  // The message is only a part of the expected line, enough to tell which problem was reported.
  struct Case {
    const char* objects;
    const char* message;
  } cases[] = {
      {R"([{"name": "A", "behaviours": [{"type": "No.Such"}]}])", "unknown behaviour type \"No.Such\""},
      {R"([{"name": "A", "behaviours": [{"type": "Test.Door", "fields": {"speed": "fast"}}]}])",
       "Test.Door.speed expects a number"},
      {R"([{"name": "A", "behaviours": [{"type": "Test.Door", "fields": {"target": 42}}]}])", "id 42"},
      {R"([{"name": "A", "behaviours": [{"type": "Test.Door", "fields": {"onOpen": [{"target": 7, "method": "Open"}]}}]}])",
       "target id"},
      {R"([{"id": 1, "name": "A", "behaviours": [{"type": "Test.Door", "fields": {"onOpen": [{"target": 1, "method": "Fly"}]}}]}])",
       "\"Fly\""},
      {R"([{"name": "A", "active": "yes"}])", "\"active\" expects true or false"},
      {R"([{"name": "A", "transform": {"position": [1, 2]}}])", "\"position\""},
      {R"([{"id": 1, "name": "A"}, {"id": 1, "name": "A"}])", "repeats the id 1"},
  };
  for (const auto& c : cases) {
    // A new World keeps objects built by the previous case from mixing with this one.
    World::Reset(std::make_unique<SteppingClock>(kFrame));
    log.Clear();
    std::string text = std::string(R"({"objects": )") + c.objects + "}";
    auto broken = ObjectTemplate::FromText(text, "broken.json");
    ASSERT_TRUE(broken) << c.objects;
    auto roots = broken->Build();
    ASSERT_FALSE(roots.empty()) << c.objects;
    EXPECT_EQ(roots[0]->name, "A");
    EXPECT_EQ(log.Count(LogLevel::Error, c.message), 1) << c.objects << "\n" << log.Text();
    // Matches the source and the object, not the reason, so a second error about the same object
    // would raise the count to 2 and fail here.
    EXPECT_EQ(log.Count(LogLevel::Error, "broken.json: object \"A"), 1) << log.Text();
  }
}

// Every member of an object, given a value of the wrong kind, is one error
// naming the member and the object; the member keeps its default and the rest
// of the object (here its "tag" and its child) is built.
TEST_F(ObjectTemplateTest, EveryObjectMemberOfTheWrongKindIsOneErrorAndASkip) {
  // The wrong kind includes numbers that the member cannot hold: 3000000000 is past the int limit
  // of 2147483647, and -1e39 is past the float range of about 3.4e38 either way.
  struct Case {
    const char* member;  // "member": value, inside the object "A"
    const char* says;
  } cases[] = {
      {R"("name": {})", "has no \"name\" text"},
      {R"("name": 5)", "has no \"name\" text"},
      {R"("name": null)", "has no \"name\" text"},
      {R"("active": "yes")", "\"active\" expects true or false"},
      {R"("layer": "UI")", "\"layer\" expects an integer"},
      {R"("layer": 1.5)", "\"layer\" expects an integer"},
      {R"("layer": 1e30)", "\"layer\" expects an integer from -2147483648 to 2147483647"},
      {R"("layer": 3000000000)", "\"layer\" expects an integer from -2147483648 to 2147483647"},
      {R"("layer": -3000000000)", "\"layer\" expects an integer"},
      {R"("id": "one")", "\"id\" expects an integer"},
      {R"("tag": 5)", "\"tag\" expects a text"},  // given after "Kept": the later value is the one read
      {R"("transform": 3)", "\"transform\" expects an object"},
      {R"("transform": {"position": "here"})", "\"position\" expects array of 3 numbers"},
      {R"("transform": {"position": [1e300, 0, 0]})", "\"position\" expects array of 3 numbers"},
      {R"("transform": {"scale": [1, "a", 1]})", "\"scale\" expects array of 3 numbers"},
      {R"("transform": {"rotation": [1, 2]})", "\"rotation\" expects [x, y, z] degrees"},
      {R"("transform": {"rotation": {}})", "\"rotation\" expects [x, y, z] degrees"},
      {R"("rect": [0, 0])", "\"rect\" expects an object"},
      {R"("rect": {"anchorMin": 0})", "\"anchorMin\" expects array of 2 numbers"},
      {R"("rect": {"anchorMax": [0, null]})", "\"anchorMax\" expects array of 2 numbers"},
      {R"("rect": {"pivot": true})", "\"pivot\" expects array of 2 numbers"},
      {R"("rect": {"anchoredPosition": {}})", "\"anchoredPosition\" expects array of 2 numbers"},
      {R"("rect": {"sizeDelta": [1, 2, 3]})", "\"sizeDelta\" expects array of 2 numbers"},
      {R"("behaviours": {"type": "Test.Door"})", "\"behaviours\" expects a list"},
      {R"("behaviours": [7])", "has a behaviour without a \"type\" name"},
      {R"("behaviours": [{"type": "Test.Door", "enabled": 1}])", "\"enabled\" expects true or false"},
      {R"("behaviours": [{"type": "Test.Door", "fields": []}])", "\"fields\" expects an object"},
      {R"("behaviours": [{"type": "Test.Door", "fields": {"hits": 1e19}}])", "Test.Door.hits expects an integer"},
      {R"("behaviours": [{"type": "Test.Door", "fields": {"speed": -1e39}}])", "Test.Door.speed expects a number"},
      {R"("children": "B")", "\"children\" expects a list"},
      {R"("children": [{"name": "B"}, 4])", "has a child that is not an object"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.member);
    World::Reset(std::make_unique<SteppingClock>(kFrame));
    log.Clear();
    // A case that supplies "children" itself must not get the standard child as well, or the later
    // list would replace the one under test.
    const bool ownChildren = std::string_view(c.member).starts_with(R"("children")");
    // The layer case, for example, becomes {"objects": [{"name": "A", "tag": "Kept", "layer":
    // "UI", "children": [{"name": "B"}]}]}. The member comes after "name" and "tag", so a case
    // that repeats one of these overrides the good value.
    const std::string text = std::string(R"({"objects": [{"name": "A", "tag": "Kept", )") + c.member +
                             (ownChildren ? "" : R"(, "children": [{"name": "B"}])") + "}]}";
    auto broken = ObjectTemplate::FromText(text, "broken.json");
    ASSERT_TRUE(broken);
    auto roots = broken->Build();
    ASSERT_EQ(roots.size(), 1u);
    // The total is checked first, then the wording, so an extra error with a different text cannot
    // slip by.
    EXPECT_EQ(log.Count(LogLevel::Error), 1) << log.Text();
    EXPECT_EQ(log.Count(LogLevel::Error, c.says), 1) << log.Text();
    // Stops at the opening quote because the "name" cases replace "A" with an unusable value, and
    // the object is then not called "A".
    EXPECT_EQ(log.Count(LogLevel::Error, "broken.json: object \""), 1) << log.Text();
    SceneObject& a = *roots[0];
    // In the tag case the number 5 hides the earlier "Kept", so what remains is the default and
    // not the first value.
    EXPECT_EQ(a.tag, std::string_view(c.member).starts_with(R"("tag")") ? "Untagged" : "Kept");
    // These defaults hold for the whole table because no case gives a usable value here. A vector
    // with one bad part is dropped whole: [1, "a", 1] leaves the scale at One.
    EXPECT_EQ(a.layer, 0);
    EXPECT_TRUE(a.activeSelf());
    EXPECT_EQ(a.transform().localPosition, Vector3{});
    EXPECT_EQ(a.transform().localScale, Vector3::One());
    // B is missing only where "children" is a text. In the list that also holds the number 4, the
    // bad entry is skipped and B is still built.
    EXPECT_EQ(a.transform().Find("B") != nullptr, std::string_view(c.member) != R"("children": "B")");
  }
}

// "objects" nested `depth` levels: a chain of "children".
std::string Nested(size_t depth) {
  std::string text = R"({"objects": [)";
  // Opens every level first and closes them afterwards. A depth of 2 gives {"objects": [{"name":
  // "L", "children": [{"name": "L", "children": []}]}]}.
  for (size_t i = 0; i < depth; ++i) text += R"({"name": "L", "children": [)";
  for (size_t i = 0; i < depth; ++i) text += "]}";
  return text + "]}";
}

size_t DepthBelow(const SceneObject& top) {
  // Starts at 1 to count the top object itself. The loop follows first children only, which is
  // enough for a chain, and uses no recursion so that the helper itself can handle 30,000 levels.
  size_t depth = 1;
  for (const SceneObject* at = &top; at->transform().childCount() > 0; at = at->transform().GetChild(0)) ++depth;
  return depth;
}

// Building recursed once per level (30,000 levels overflowed the stack): a text
// deeper than the limit is refused whole, from a file or from a bundle alike.
TEST_F(ObjectTemplateTest, ObjectsNestedBeyondTheLimitAreRefusedWithOneError) {
  // The limit itself is still allowed: a text of exactly kMaxDepth levels must load and build in
  // full.
  auto deepest = ObjectTemplate::FromText(Nested(ObjectTemplate::kMaxDepth), "deepest.json");
  ASSERT_TRUE(deepest) << log.Text();
  SceneObject* root = Instantiate(*deepest);
  ASSERT_TRUE(root);
  EXPECT_EQ(DepthBelow(*root), ObjectTemplate::kMaxDepth);
  Destroy(root);
  // The count is read after a frame has been stepped, so destruction may be deferred until then.
  Step();
  EXPECT_EQ(World::Get().objectCount(), 0u);
  EXPECT_TRUE(log.lines().empty()) << log.Text();

  // One level too many pins the boundary, and 30,000 shows that a far deeper text is refused as
  // cleanly, without exhausting the stack while it is read.
  for (size_t depth : {ObjectTemplate::kMaxDepth + 1, size_t{30000}}) {
    SCOPED_TRACE(depth);
    log.Clear();
    EXPECT_EQ(ObjectTemplate::FromText(Nested(depth), "deep.json"), nullptr);
    EXPECT_EQ(log.Count(LogLevel::Error), 1) << log.Text();
    // The number is spelled out in the expected message, so a change of kMaxDepth has to be made
    // here too.
    EXPECT_EQ(log.Count(LogLevel::Error, "deep.json: objects nest deeper than 1000 levels"), 1) << log.Text();

    const std::string text = Nested(depth);
    // Packs the same text as the bytes of a bundle asset, so the limit is tested on a second way
    // in that does not call FromText from here.
    AssetBundle* bundle = AssetBundle::LoadFromMemory(
        AssetBundleWriter("app/prefabs")
            .Add("deep.prefab", AssetType::ObjectTemplate, std::vector<uint8_t>(text.begin(), text.end()))
            .Write());
    ASSERT_TRUE(bundle);
    // Only messages from LoadAsset should count, so whatever came before it is dropped.
    log.Clear();
    EXPECT_EQ(bundle->LoadAsset<ObjectTemplate>("deep.prefab"), nullptr);
    EXPECT_EQ(log.Count(LogLevel::Error, "objects nest deeper than 1000 levels"), 1) << log.Text();
    // The next pass loads another bundle named "app/prefabs", so this one has to go first.
    bundle->Unload(true);
  }
  // Refused texts must leave nothing half built in the World.
  EXPECT_EQ(World::Get().objectCount(), 0u);
}

// A tree built in code has no depth limit: copying, activating and destroying
// it must not recurse per level.
TEST_F(ObjectTemplateTest, ADeepTreeBuiltInCodeIsCopiedAndDestroyed) {
  constexpr size_t kDepth = 30000;
  SceneObject* top = &SceneObject::Create("L");
  SceneObject* at = top;
  // Starts at 1 because top is already the first level, which makes 30,000 objects in all. Each
  // new object becomes the parent of the next.
  for (size_t i = 1; i < kDepth; ++i) at = &SceneObject::Create("L", at);
  // Marks the far end, so finding this label in the copy proves that the behaviours of the last
  // level were copied too.
  at->AddBehaviour<Door>().label = "bottom";

  SceneObject& copy = Instantiate(*top);
  EXPECT_EQ(DepthBelow(copy), kDepth);
  const SceneObject* bottom = &copy;
  while (bottom->transform().childCount() > 0) bottom = bottom->transform().GetChild(0);
  ASSERT_TRUE(bottom->GetBehaviour<Door>());
  EXPECT_EQ(bottom->GetBehaviour<Door>()->label, "bottom");
  // Original and copy together: 60,000 objects.
  EXPECT_EQ(World::Get().objectCount(), 2 * kDepth);

  Destroy(top);
  Destroy(copy);
  Step();
  EXPECT_EQ(World::Get().objectCount(), 0u);
  EXPECT_TRUE(log.lines().empty()) << log.Text();
}

TEST_F(ObjectTemplateTest, UnreadableDocumentsGiveNullAndOneError) {
  // Three ways to fail: text that is not JSON, JSON whose root is a list instead of an object, and
  // an object whose "objects" is a number.
  for (const char* text : {"{not json", "[]", R"({"objects": 3})"}) {
    log.Clear();
    EXPECT_EQ(ObjectTemplate::FromText(text, "bad.json"), nullptr);
    EXPECT_EQ(log.Count(LogLevel::Error, "bad.json"), 1) << text;
  }
  EXPECT_EQ(ObjectTemplate::FromFile("/no/such/file.json"), nullptr);
}

TEST_F(ObjectTemplateTest, UnknownFieldIsAWarning) {
  // The value 1 is not the problem here. A name that Door does not bind gives a warning, whereas a
  // bound field with a bad value gives an error.
  auto t = ObjectTemplate::FromText(
      R"({"objects": [{"name": "A", "behaviours": [{"type": "Test.Door", "fields": {"colour": 1}}]}]})", "w.json");
  Instantiate(*t);
  EXPECT_EQ(log.Count(LogLevel::Warning, "no field \"colour\""), 1);
}

TEST_F(ObjectTemplateTest, LoadingASceneReplacesAllButSurvivors) {
  // Scenes are registered with static calls, so names left by earlier tests are cleared first.
  SceneManager::Clear();
  SceneManager::Register("First", R"({"objects": [{"name": "Main", "children": [{"name": "Video"}]},
                                                  {"name": "Keeper"}]})");
  SceneManager::Register("Second", R"({"objects": [{"name": "Other"}]})");
  // Takes effect before it returns: the next line finds the objects without a Step, unlike
  // LoadScene further down.
  ASSERT_TRUE(SceneManager::LoadSceneNow("First"));
  EXPECT_TRUE(SceneObject::Find("Main/Video"));
  // Held as a Ref because it tests false once its object is destroyed; a raw pointer would dangle
  // after the Step below.
  Ref<SceneObject> main = SceneObject::Find("Main");
  SceneObject::Find("Keeper")->DontDestroyOnLoad();

  // An unregistered name is refused at once with an error, and the current scene stays as it is.
  EXPECT_FALSE(SceneManager::LoadScene("Missing"));
  EXPECT_EQ(log.Count(LogLevel::Error, "Missing"), 1);
  ASSERT_TRUE(SceneManager::LoadScene("Second"));
  EXPECT_TRUE(main);  // the change happens at the end of the frame
  Step();
  EXPECT_FALSE(main);
  EXPECT_TRUE(SceneObject::Find("Keeper"));
  EXPECT_TRUE(SceneObject::Find("Other"));
  EXPECT_EQ(SceneManager::activeSceneName(), "Second");
  // The roots are Keeper, which was marked to survive, and Other from the new scene. Main has gone
  // together with its child.
  EXPECT_EQ(World::Get().roots().size(), 2u);
}

}  // namespace
}  // namespace Engine::Testing
