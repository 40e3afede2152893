/*
 * Pins the order in which behaviours get their lifecycle calls, and how they are found in the
 * object tree. Recorder writes each call into one shared list, the tests drive frames with Step,
 * and Take hands over the list and empties it, so each check sees just the calls since the last
 * one. Awake, OnEnable and OnDisable come at once when the state changes, while Start, the updates
 * and the callbacks of a destroyed object wait for a frame.
 */
#include "engine/scene/Behaviour.h"

#include <stdexcept>

#include "engine/scene/SceneObject.h"
#include "tests/support/EngineTest.h"

namespace Engine::Testing {
namespace {

// Shared by every Recorder in the file, so it has to be cleared before each test.
std::vector<std::string> calls;

// Records every lifecycle call as "name.Call".
class Recorder : public Behaviour {
 public:
  // Set after AddBehaviour has returned, so on an active object Awake and OnEnable are still
  // recorded under "r".
  std::string label = "r";
  std::function<void(Recorder&)> onUpdate;

 protected:
  void Awake() override { Note("Awake"); }
  void OnEnable() override { Note("OnEnable"); }
  void Start() override { Note("Start"); }
  void Update() override {
    Note("Update");
    // Runs after the call has been noted, so an update that throws still appears in the list.
    if (onUpdate) onUpdate(*this);
  }
  void LateUpdate() override { Note("LateUpdate"); }
  void OnDisable() override { Note("OnDisable"); }
  void OnDestroy() override { Note("OnDestroy"); }
  void OnApplicationPause(bool paused) override { Note(paused ? "Pause" : "Resume"); }
  void Note(const char* what) { calls.push_back(label + "." + what); }
};

class Other : public Behaviour {};

class BehaviourTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    calls.clear();
  }
  // Swaps in an empty list, so calls already checked cannot turn up in the next check.
  static std::vector<std::string> Take() { return std::exchange(calls, {}); }
  using V = std::vector<std::string>;
};

TEST_F(BehaviourTest, RunsTheLifecycleInOrder) {
  SceneObject& object = SceneObject::Create("A");
  auto& r = object.AddBehaviour<Recorder>();
  EXPECT_EQ(Take(), (V{"r.Awake", "r.OnEnable"}));
  Step();
  EXPECT_EQ(Take(), (V{"r.Start", "r.Update", "r.LateUpdate"}));
  Step();
  EXPECT_EQ(Take(), (V{"r.Update", "r.LateUpdate"}));
  r.SetEnabled(false);
  Step();
  EXPECT_EQ(Take(), (V{"r.OnDisable"}));
  r.SetEnabled(true);
  Destroy(object);
  // Destroy adds nothing yet; the one call comes from enabling the behaviour again.
  EXPECT_EQ(Take(), (V{"r.OnEnable"}));
  Step();  // destroyed: no more Update, callbacks at the end of the frame
  EXPECT_EQ(Take(), (V{"r.OnDisable", "r.OnDestroy"}));
}

TEST_F(BehaviourTest, InactiveObjectsWaitForActivation) {
  SceneObject& parent = SceneObject::Create("P");
  SceneObject& child = SceneObject::Create("C", &parent);
  parent.SetActive(false);
  child.AddBehaviour<Recorder>();
  Step();
  EXPECT_TRUE(Take().empty());
  EXPECT_FALSE(child.activeInHierarchy());
  // The child's own flag stays set; it is inactive only because of its parent.
  EXPECT_TRUE(child.activeSelf());

  parent.SetActive(true);
  EXPECT_EQ(Take(), (V{"r.Awake", "r.OnEnable"}));
  Step();
  EXPECT_EQ(Take(), (V{"r.Start", "r.Update", "r.LateUpdate"}));
  parent.SetActive(false);
  EXPECT_EQ(Take(), (V{"r.OnDisable"}));
  Destroy(parent);
  Step();
  EXPECT_EQ(Take(), (V{"r.OnDestroy"}));  // disabled already; Awake ran, so OnDestroy does
}

TEST_F(BehaviourTest, NeverAwokenBehaviourGetsNoDestroyCall) {
  SceneObject& object = SceneObject::Create("A");
  object.SetActive(false);
  object.AddBehaviour<Recorder>();
  // The object was inactive when the behaviour was added, so Awake never ran and there is nothing
  // for OnDestroy to undo.
  Destroy(object);
  Step();
  EXPECT_TRUE(Take().empty());
}

TEST_F(BehaviourTest, BehaviourAddedDuringAFrameStartsInTheNext) {
  SceneObject& object = SceneObject::Create("A");
  auto& first = object.AddBehaviour<Recorder>();
  first.onUpdate = [&](Recorder& self) {
    self.onUpdate = nullptr;
    object.AddBehaviour<Recorder>().label = "late";
  };
  Step();
  // The new behaviour wakes in the middle of the update, before it has its label, and gets neither
  // Update nor LateUpdate in this frame.
  EXPECT_EQ(Take(), (V{"r.Awake", "r.OnEnable", "r.Start", "r.Update", "r.Awake", "r.OnEnable", "r.LateUpdate"}));
  Step();
  // Start of the newcomer comes before the updates of the whole frame, even that of the older
  // behaviour.
  EXPECT_EQ(Take(), (V{"late.Start", "r.Update", "late.Update", "r.LateUpdate", "late.LateUpdate"}));
}

TEST_F(BehaviourTest, ErrorsInOneBehaviourDoNotStopTheFrame) {
  SceneObject& object = SceneObject::Create("Broken");
  object.AddBehaviour<Recorder>().onUpdate = [](Recorder&) { throw std::runtime_error("boom"); };
  object.AddBehaviour<Recorder>().label = "next";
  // Drops the calls made while adding, so the check below covers the frame alone.
  Take();
  Step();
  // The throwing behaviour loses only the rest of its own update: its neighbour runs as usual and
  // it still gets LateUpdate itself.
  EXPECT_EQ(Take(), (V{"r.Start", "next.Start", "r.Update", "next.Update", "r.LateUpdate", "next.LateUpdate"}));
  EXPECT_EQ(log.Count(LogLevel::Error, "boom"), 1);
  EXPECT_TRUE(log.Contains("Broken"));
}

TEST_F(BehaviourTest, ApplicationPauseReachesAwokenBehavioursOnActiveObjects) {
  SceneObject::Create("A").AddBehaviour<Recorder>();
  SceneObject& hidden = SceneObject::Create("B");
  hidden.SetActive(false);
  hidden.AddBehaviour<Recorder>().label = "hidden";
  Take();
  World::Get().SetApplicationPaused(true);
  World::Get().SetApplicationPaused(false);
  // The hidden object's behaviour never woke, so it hears of neither change.
  EXPECT_EQ(Take(), (V{"r.Pause", "r.Resume"}));
}

TEST_F(BehaviourTest, FindsBehavioursByTypeInParentsAndChildren) {
  SceneObject& root = SceneObject::Create("Root");
  SceneObject& mid = SceneObject::Create("Mid", &root);
  SceneObject& leaf = SceneObject::Create("Leaf", &mid);
  auto& top = root.AddBehaviour<Recorder>();
  auto& deep = leaf.AddBehaviour<Other>();
  auto& inactiveDeep = SceneObject::Create("Off", &mid).AddBehaviour<Other>();
  inactiveDeep.sceneObject().SetActive(false);

  EXPECT_EQ(leaf.GetBehaviourInParent<Recorder>(), &top);
  EXPECT_EQ(leaf.GetBehaviour<Recorder>(), nullptr);
  EXPECT_EQ(root.GetBehaviourInChildren<Other>(), &deep);
  // Inactive objects are left out unless true is passed, which brings in the one under "Off".
  EXPECT_EQ(root.GetBehavioursInChildren<Other>().size(), 1u);
  EXPECT_EQ(root.GetBehavioursInChildren<Other>(true).size(), 2u);
  Destroy(deep);
  EXPECT_EQ(root.GetBehaviourInChildren<Other>(), nullptr);  // destroyed counts as gone at once
}

}  // namespace
}  // namespace Engine::Testing
