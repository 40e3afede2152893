#include "engine/scene/ObjectTemplate.h"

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
  bool labelSeenInAwake = false;

  void Open() { onOpen.Invoke(); }
  void Knock(int times) { hits += times; }

 protected:
  void Awake() override { labelSeenInAwake = !label.empty(); }
};

class ObjectTemplateTest : public EngineTest {
 protected:
  ObjectTemplateTest() { TypeRegistry::Register<Door>(); }
};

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
  ASSERT_TRUE(back && lamp && lamp->rectTransform());

  Door& door = *root->GetBehaviour<Door>();
  EXPECT_EQ(door.label, "front");
  EXPECT_EQ(door.speed, 2.5f);
  EXPECT_EQ(door.codes, (std::vector<int>{4, 2}));
  EXPECT_TRUE(door.labelSeenInAwake);  // fields are set before Awake
  EXPECT_EQ(door.target, lamp);
  EXPECT_EQ(door.partner, back->GetBehaviour<Door>());
  EXPECT_FALSE(back->GetBehaviour<Door>()->enabled());

  door.Open();
  EXPECT_FALSE(lamp->activeSelf());
  EXPECT_EQ(back->GetBehaviour<Door>()->hits, 2);
  EXPECT_TRUE(log.lines().empty()) << log.Text();
}

TEST_F(ObjectTemplateTest, CloneRemapsReferencesInsideTheTree) {
  SceneObject* original = Instantiate(*ObjectTemplate::FromText(kHall, "hall.json"));
  SceneObject& outside = SceneObject::Create("Outside");
  Door& door = *original->GetBehaviour<Door>();
  door.target = outside;  // points out of the tree: kept

  SceneObject& copy = Instantiate(*original);
  Door& copied = *copy.GetBehaviour<Door>();
  EXPECT_NE(&copied, &door);
  EXPECT_EQ(copied.label, "front");
  EXPECT_EQ(copied.target, &outside);
  EXPECT_EQ(copied.partner, copy.transform().Find("Back")->GetBehaviour<Door>());
  ASSERT_EQ(copied.onOpen.persistent.size(), 2u);
  EXPECT_EQ(copied.onOpen.persistent[0].target, copy.transform().Find("Lamp"));
  EXPECT_EQ(copy.transform().childCount(), 2);
  EXPECT_FALSE(copy.transform().Find("Back")->GetBehaviour<Door>()->enabled());
}

// Each broken entry is reported with the source and the object; the rest is built.
TEST_F(ObjectTemplateTest, BadEntriesAreLoggedAndSkipped) {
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
    World::Reset(std::make_unique<SteppingClock>(kFrame));
    log.Clear();
    std::string text = std::string(R"({"objects": )") + c.objects + "}";
    auto broken = ObjectTemplate::FromText(text, "broken.json");
    ASSERT_TRUE(broken) << c.objects;
    auto roots = broken->Build();
    ASSERT_FALSE(roots.empty()) << c.objects;
    EXPECT_EQ(roots[0]->name, "A");
    EXPECT_EQ(log.Count(LogLevel::Error, c.message), 1) << c.objects << "\n" << log.Text();
    EXPECT_EQ(log.Count(LogLevel::Error, "broken.json: object \"A"), 1) << log.Text();
  }
}

TEST_F(ObjectTemplateTest, UnreadableDocumentsGiveNullAndOneError) {
  for (const char* text : {"{not json", "[]", R"({"objects": 3})"}) {
    log.Clear();
    EXPECT_EQ(ObjectTemplate::FromText(text, "bad.json"), nullptr);
    EXPECT_EQ(log.Count(LogLevel::Error, "bad.json"), 1) << text;
  }
  EXPECT_EQ(ObjectTemplate::FromFile("/no/such/file.json"), nullptr);
}

TEST_F(ObjectTemplateTest, UnknownFieldIsAWarning) {
  auto t = ObjectTemplate::FromText(
      R"({"objects": [{"name": "A", "behaviours": [{"type": "Test.Door", "fields": {"colour": 1}}]}]})", "w.json");
  Instantiate(*t);
  EXPECT_EQ(log.Count(LogLevel::Warning, "no field \"colour\""), 1);
}

TEST_F(ObjectTemplateTest, LoadingASceneReplacesAllButSurvivors) {
  SceneManager::Clear();
  SceneManager::Register("First", R"({"objects": [{"name": "Main", "children": [{"name": "Video"}]},
                                                  {"name": "Keeper"}]})");
  SceneManager::Register("Second", R"({"objects": [{"name": "Other"}]})");
  ASSERT_TRUE(SceneManager::LoadSceneNow("First"));
  EXPECT_TRUE(SceneObject::Find("Main/Video"));
  Ref<SceneObject> main = SceneObject::Find("Main");
  SceneObject::Find("Keeper")->DontDestroyOnLoad();

  EXPECT_FALSE(SceneManager::LoadScene("Missing"));
  EXPECT_EQ(log.Count(LogLevel::Error, "Missing"), 1);
  ASSERT_TRUE(SceneManager::LoadScene("Second"));
  EXPECT_TRUE(main);  // the change happens at the end of the frame
  Step();
  EXPECT_FALSE(main);
  EXPECT_TRUE(SceneObject::Find("Keeper"));
  EXPECT_TRUE(SceneObject::Find("Other"));
  EXPECT_EQ(SceneManager::activeSceneName(), "Second");
  EXPECT_EQ(World::Get().roots().size(), 2u);
}

}  // namespace
}  // namespace Engine::Testing
