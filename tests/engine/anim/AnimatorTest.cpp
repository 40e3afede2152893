/*
 * Runs Animator, which keeps one current state per layer, advances its normalised time each frame
 * and calls hooks when a state is entered or left. Layers come either from code, as in the
 * fixture, or from the JSON of a scene that ObjectTemplate builds. The tests play states, step
 * frames of 1/8 s and compare the times and the recorded hook calls; bad input is checked through
 * the captured log. Hooks write into lists that outlive them: `calls` in the fixture, and a static
 * list for hooks created from a scene.
 */
#include "engine/anim/Animator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/scene/ObjectTemplate.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/TypeRegistry.h"
#include "tests/support/EngineTest.h"

namespace Engine {
namespace {

// Records every hook call as "enter Open@0" / "exit Open@0.75".
class RecordingHook : public StateMachineBehaviour {
 public:
  // Keeps a reference, so the list must outlive the hook, including the exit calls made while the
  // world is torn down.
  explicit RecordingHook(std::vector<std::string>& calls) : calls_(calls) {}
  void OnStateEnter(Animator&, const AnimatorStateInfo& state, int) override { Record("enter", state); }
  void OnStateExit(Animator&, const AnimatorStateInfo& state, int) override { Record("exit", state); }

 private:
  void Record(const char* what, const AnimatorStateInfo& state) {
    std::string time = std::to_string(state.normalizedTime);
    // to_string gives six decimals: "0.750000" becomes "0.75". The trim stops at the point, so
    // "0.000000" becomes "0." and then "0", keeping its leading zero.
    time.erase(time.find_last_not_of('0') + 1);
    if (time.back() == '.') time.pop_back();
    calls_.push_back(std::string(what) + " " + state.name + "@" + time);
  }
  std::vector<std::string>& calls_;
};

// A hook that scenes can declare: records "exit <state> on <object> as <label>" into a shared list.
class NoteHook : public StateMachineBehaviour {
 public:
  // The name a scene writes as a hook's "type"; it is found only after TypeRegistry::Register has
  // run for this class.
  static constexpr const char* kTypeName = "Test.NoteHook";
  // Makes `label` settable through the hook's "fields" in a scene, and lets it be carried over to
  // copies.
  static void Bind(TypeBinder<NoteHook>& type) { type.Field("label", &NoteHook::label); }
  // Hooks created from a scene cannot be handed a list, so they share this one. It lives as long
  // as the process, and a test must clear it before counting.
  static std::vector<std::string>& Notes() {
    static std::vector<std::string> notes;
    return notes;
  }
  std::string label;
  void OnStateExit(Animator& animator, const AnimatorStateInfo& state, int) override {
    // Reads the object's name at the moment of the exit, so a copy renamed after it was made is
    // noted under its new name.
    Notes().push_back("exit " + state.name + " on " + animator.sceneObject().name + " as " + label);
  }
};

// A door: layer "Base" with a looping "Idle" of 1 s (the default), "Open" and "Close" of 0.5 s.
class AnimatorTest : public Testing::EngineTest {
 protected:
  // Members are initialised in the order of their declaration, so `object` exists before the
  // animator is added to it.
  AnimatorTest() : calls(), object(SceneObject::Create("Door")), animator(object.AddBehaviour<Animator>()) {
    // Names the default state before it is added; the name is needed only once the animator enters
    // its defaults.
    int base = animator.AddLayer("Base", "Idle");
    animator.AddState(base, "Open", 0.5f);
    animator.AddState(base, "Idle", 1.0f, /*loop=*/true);
    animator.AddState(base, "Close", 0.5f);
    for (const char* state : {"Open", "Idle", "Close"}) animator.AddStateBehaviour<RecordingHook>(state, base, calls);
  }
  // The world goes while `calls` still exists: leaving the states records into it.
  ~AnimatorTest() override { World::Reset(); }
  std::vector<std::string> calls;
  SceneObject& object;
  Animator& animator;
};

// The expected time is start + frames x 1/8 s x speed / length. "Open" stops at 1: from 0.5, three
// frames would give 1.25. "Idle" loops and keeps counting whole rounds: 12 frames at speed 2 are 3
// s, hence 3.0. With no frames, a start of 3 or -1 shows that Play itself clamps to 0..1 for a
// state that does not loop.
TEST_F(AnimatorTest, APlayedStateAdvancesEveryFrameFromItsNormalisedTime) {
  struct Case {
    const char* state;
    float from;
    float speed;
    int frames;
    float expected;
  };
  // A frame is 1/8 s: a quarter of "Open", an eighth of "Idle".
  for (Case c : {Case{"Open", 0, 1, 1, 0.25f}, Case{"Open", 0.5f, 1, 1, 0.75f}, Case{"Open", 0.5f, 1, 3, 1.0f},
                 Case{"Open", 3.0f, 1, 0, 1.0f}, Case{"Open", -1.0f, 1, 0, 0.0f}, Case{"Open", 0, 2, 1, 0.5f},
                 Case{"Open", 0.5f, 0, 4, 0.5f}, Case{"Idle", 0.5f, 1, 6, 1.25f}, Case{"Idle", 0, 2, 12, 3.0f}}) {
    animator.speed = c.speed;
    animator.Play(c.state, 0, c.from);
    Step(c.frames);
    AnimatorStateInfo info = animator.GetCurrentAnimatorStateInfo(0);
    EXPECT_TRUE(info.IsName(c.state));
    EXPECT_FLOAT_EQ(info.normalizedTime, c.expected) << c.state << " from " << c.from << " speed " << c.speed
                                                      << " after " << c.frames << " frames";
    EXPECT_EQ(info.loop, std::string(c.state) == "Idle");
  }
  // "Idle" was played last, at speed 2: the reported length is the state's own and is not scaled
  // by the speed.
  EXPECT_EQ(animator.GetCurrentAnimatorStateInfo(0).length, 1.0f);
  EXPECT_TRUE(log.lines().empty()) << log.Text();
}

TEST_F(AnimatorTest, HooksRunWhenAStateIsEnteredAndWhenItIsLeft) {
  EXPECT_TRUE(calls.empty());  // states were added after the animator was enabled
  animator.Play("Open");
  // Five frames are 1.25 lengths of "Open", but the state holds at its end, so the exit is
  // recorded at 1.
  Step(5);
  animator.Play("Close", "Base", 0.5f);
  // One frame adds 0.125 / 0.5 = 0.25 to the start of 0.5, which gives the exit at 0.75.
  Step();
  animator.Play("Close");  // playing the current state restarts it
  EXPECT_EQ(calls, (std::vector<std::string>{"enter Open@0", "exit Open@1", "enter Close@0.5", "exit Close@0.75",
                                             "enter Close@0"}));

  calls.clear();
  Step();
  // Disabling leaves the state, and no state is current until the animator is enabled again. The
  // frame stepped in between adds no call.
  animator.SetEnabled(false);
  EXPECT_FALSE(animator.GetCurrentAnimatorStateInfo(0).IsName("Close"));
  Step();
  animator.SetEnabled(true);  // back to the default state
  Step(2);
  // Deactivating the object leaves the state just as disabling the animator does. Two frames of
  // the 1 s "Idle" make 0.25.
  object.SetActive(false);
  EXPECT_EQ(calls, (std::vector<std::string>{"exit Close@0.25", "enter Idle@0", "exit Idle@0.25"}));

  calls.clear();
  animator.Play("Open", 0, 0.5f);  // while inactive: no hooks, entered on activation instead of the default
  EXPECT_TRUE(calls.empty());
  object.SetActive(true);
  Destroy(object);
  // The exit is expected at 0.5, the time of entry, so the frame after Destroy must not advance
  // the state.
  Step();
  EXPECT_EQ(calls, (std::vector<std::string>{"enter Open@0.5", "exit Open@0.5"}));
}

// A state played by another behaviour during a frame does not advance in that
// frame, whether that behaviour's Update runs before or after the animator's.
class PlayOnFirstUpdate : public Behaviour {
 public:
  Animator* animator = nullptr;

 protected:
  void Update() override {
    // Plays in one frame only; playing again in the second would restart the state at 0 and hide
    // its first advance.
    if (Time::frameCount() == 1) animator->Play("Open");
  }
};

TEST_F(AnimatorTest, AStatePlayedDuringAFrameStartsAdvancingInTheNext) {
  SceneObject& before = SceneObject::Create("Before");
  SceneObject& after = SceneObject::Create("After");
  before.AddBehaviour<PlayOnFirstUpdate>().animator = &animator;
  Animator& other = after.AddBehaviour<Animator>();
  other.AddLayer("Base");
  other.AddState(0, "Open", 0.5f);
  after.AddBehaviour<PlayOnFirstUpdate>().animator = &other;
  Step();
  EXPECT_EQ(animator.GetCurrentAnimatorStateInfo(0).normalizedTime, 0.0f);
  EXPECT_EQ(other.GetCurrentAnimatorStateInfo(0).normalizedTime, 0.0f);
  // The first full frame after the play adds 0.125 / 0.5 = 0.25, a value floats hold exactly, so
  // plain equality works.
  Step();
  EXPECT_EQ(animator.GetCurrentAnimatorStateInfo(0).normalizedTime, 0.25f);
  EXPECT_EQ(other.GetCurrentAnimatorStateInfo(0).normalizedTime, 0.25f);
}

// A view that opens itself when shown, enabled before the animator on its object.
class OpenWhenEnabled : public Behaviour {
 public:
  Animator* animator = nullptr;

 protected:
  void OnEnable() override {
    // The pointer is set after the behaviour is added, so it may still be null when this runs.
    if (animator) animator->Play("Open");
  }
};

TEST_F(AnimatorTest, AStatePlayedJustBeforeTheAnimatorIsEnabledIsEnteredOnce) {
  SceneObject& view = SceneObject::Create("View");
  // Inactive while it is put together, so neither behaviour is enabled before the layers, the hook
  // and the pointer are in place.
  view.SetActive(false);
  auto& opener = view.AddBehaviour<OpenWhenEnabled>();
  Animator& door = view.AddBehaviour<Animator>();
  door.AddLayer("Base", "Close");
  door.AddState(0, "Open", 0.5f);
  door.AddState(0, "Close", 0.5f);
  door.AddStateBehaviour<RecordingHook>("Open", 0, calls);
  opener.animator = &door;
  // The opener is enabled first and plays "Open" on an animator that is not enabled yet, so no
  // hook runs then. Enabling the animator enters "Open" in place of the default "Close", which
  // gives one enter call and not two.
  view.SetActive(true);
  EXPECT_EQ(calls, (std::vector<std::string>{"enter Open@0"}));
  EXPECT_TRUE(door.GetCurrentAnimatorStateInfo(0).IsName("Open"));
}

TEST_F(AnimatorTest, UnknownLayersAndStatesWarnAndChangeNothing) {
  animator.Play("Open", 0, 0.5f);
  // Drops the enter call of "Open", so that an enter or exit caused by one of the bad calls below
  // would stand out.
  calls.clear();
  struct Case {
    std::function<void()> call;
    const char* warning;
  };
  // Layer numbers start at 0, so 1 is already out of range with one layer. For Play, -1 means to
  // search the layers for the state, hence a different warning there than for -2 in the query.
  for (const Case& c : {Case{[&] { animator.Play("Jump"); }, "layer \"Base\" has no state \"Jump\""},
                        Case{[&] { animator.Play("Open", 1); }, "no layer 1 (the animator has 1)"},
                        Case{[&] { animator.Play("Open", "Face"); }, "no layer \"Face\""},
                        Case{[&] { animator.Play("Jump", -1); }, "no layer has a state \"Jump\""},
                        Case{[&] { animator.GetCurrentAnimatorStateInfo(-2); }, "no layer -2"},
                        Case{[&] { animator.AddState(3, "Jump", 1); }, "no layer 3"},
                        Case{[&] { animator.AddStateBehaviour<RecordingHook>("Jump", 0, calls); },
                             "no state \"Jump\""}}) {
    // Cleared for each case, so the count of 1 belongs to this call alone.
    log.Clear();
    c.call();
    EXPECT_EQ(log.Count(LogLevel::Warning, c.warning), 1) << log.Text();
    AnimatorStateInfo info = animator.GetCurrentAnimatorStateInfo(0);
    EXPECT_TRUE(info.IsName("Open"));
    EXPECT_EQ(info.normalizedTime, 0.5f);
  }
  EXPECT_TRUE(calls.empty());
  // A query for a missing layer still returns a value, one with an empty name, so callers need no
  // null check.
  EXPECT_EQ(animator.GetCurrentAnimatorStateInfo(5).name, "");
  EXPECT_EQ(animator.GetLayerIndex("Face"), -1);
  EXPECT_FALSE(animator.HasState(1, "Open"));
  EXPECT_FALSE(animator.HasState(0, "Jump"));
  // A layer name can be used once: the second "Base" is refused with -1 and the count stays at 1.
  EXPECT_EQ(animator.AddLayer("Base"), -1);
  EXPECT_EQ(animator.layerCount(), 1);
}

TEST_F(AnimatorTest, AnAnimatorFromASceneFileEntersItsDefaultStates) {
  auto scene = ObjectTemplate::FromText(R"({"objects": [{"name": "Panel", "behaviours": [{"type": "Engine.Animator",
      "fields": {"speed": 0.5, "layers": [
        {"name": "Base", "default": "Idle",
         "states": [{"name": "Open", "length": 0.5}, {"name": "Idle", "length": 2, "loop": true}]},
        {"name": "Glow", "states": [{"name": "Pulse", "length": 0.25, "loop": true}, {"name": "Off"}]}]}}]}]})",
                                        "panel.json");
  ASSERT_NE(scene, nullptr);
  auto roots = scene->Build();
  ASSERT_EQ(roots.size(), 1u);
  EXPECT_TRUE(log.lines().empty()) << log.Text();
  auto* panel = roots[0]->GetBehaviour<Animator>();
  ASSERT_NE(panel, nullptr);

  ASSERT_EQ(panel->layerCount(), 2);
  EXPECT_EQ(panel->GetLayerIndex("Glow"), 1);
  EXPECT_EQ(panel->GetLayerName(1), "Glow");
  EXPECT_TRUE(panel->HasState(0, "Open"));
  EXPECT_FALSE(panel->HasState(1, "Open"));
  // Two frames at speed 0.5 are 0.125 s. "Idle" lasts 2 s and reaches 0.0625; "Pulse" lasts 0.25 s
  // and reaches 0.5.
  Step(2);
  EXPECT_TRUE(panel->GetCurrentAnimatorStateInfo(0).IsName("Idle"));
  EXPECT_EQ(panel->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.0625f);
  EXPECT_TRUE(panel->GetCurrentAnimatorStateInfo(1).IsName("Pulse"));  // the first state without a "default"
  EXPECT_EQ(panel->GetCurrentAnimatorStateInfo(1).normalizedTime, 0.5f);

  panel->Play("Off", -1);  // the first layer that has the state
  Step();
  AnimatorStateInfo off = panel->GetCurrentAnimatorStateInfo(1);
  EXPECT_TRUE(off.IsName("Off"));
  EXPECT_EQ(off.length, 0.0f);
  EXPECT_EQ(off.normalizedTime, 1.0f);  // a state without length ends at once

  // A copy has the layers and starts from the defaults.
  SceneObject& copy = Instantiate(*roots[0]);
  auto* copied = copy.GetBehaviour<Animator>();
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied->layerCount(), 2);
  EXPECT_EQ(copied->speed, 0.5f);
  // The original is at "Off" by now, so finding "Pulse" here shows that the copy takes the layers
  // but not the current state.
  EXPECT_TRUE(copied->GetCurrentAnimatorStateInfo(1).IsName("Pulse"));
}

// The cases are a repeated state name, a default that is no state, a length that is text, and a
// layer without a name. The object and its animator are still built; the layers are refused as a
// whole, so no half-read layer remains.
TEST_F(AnimatorTest, ABadLayerInASceneFileIsReportedAndLeavesTheAnimatorEmpty) {
  for (const char* layers : {R"([{"name": "Base", "states": [{"name": "Open"}, {"name": "Open"}]}])",
                             R"([{"name": "Base", "default": "Shut", "states": [{"name": "Open"}]}])",
                             R"([{"name": "Base", "states": [{"name": "Open", "length": "long"}]}])",
                             R"([{"states": []}])"}) {
    log.Clear();
    auto scene = ObjectTemplate::FromText(
        std::string(R"({"objects": [{"name": "Panel", "behaviours": [{"type": "Engine.Animator",)") +
            R"( "fields": {"layers": )" +
            layers + "}}]}]}",
        "bad.json");
    ASSERT_NE(scene, nullptr);
    auto roots = scene->Build();
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_EQ(log.Count(LogLevel::Error, "layers"), 1) << layers << "\n" << log.Text();
    EXPECT_EQ(roots[0]->GetBehaviour<Animator>()->layerCount(), 0) << layers;
  }
}

// Hooks declared on states in a scene file run like hooks attached in code, a
// state with a "next" passes to it when it ends, and a copy of the animator
// has hooks of its own with the same fields.
TEST_F(AnimatorTest, HooksDeclaredInASceneRunAndAreCopiedWithTheAnimator) {
  // Registration has to precede the building of the scene, which finds the hook's class by its
  // "type" name.
  TypeRegistry::Register<NoteHook>();
  NoteHook::Notes().clear();
  auto scene = ObjectTemplate::FromText(R"({"objects": [{"name": "Panel", "behaviours": [{"type": "Engine.Animator",
      "fields": {"layers": [{"name": "Base", "default": "Idle", "states": [
        {"name": "Idle", "length": 1, "loop": true},
        {"name": "Close", "length": 0.25, "next": "Idle",
         "behaviours": [{"type": "Test.NoteHook", "fields": {"label": "closer"}}]}]}]}}]}]})",
                                        "panel.json");
  ASSERT_NE(scene, nullptr);
  SceneObject& panel = *scene->Build().at(0);
  Animator& original = *panel.GetBehaviour<Animator>();
  Step();
  original.Play("Close");
  // "Close" lasts 0.25 s, that is two frames: this one brings it to 0.5, and the next ends it and
  // passes to "Idle", which runs the exit hook.
  Step();
  EXPECT_TRUE(original.GetCurrentAnimatorStateInfo(0).IsName("Close")) << "half-way through";
  EXPECT_TRUE(NoteHook::Notes().empty());
  Step();
  EXPECT_TRUE(original.GetCurrentAnimatorStateInfo(0).IsName("Idle")) << "ended, so passed to \"next\"";
  EXPECT_EQ(NoteHook::Notes(), std::vector<std::string>{"exit Close on Panel as closer"});

  // Made before the recording hook is added below, so this copy carries the declared hook alone.
  SceneObject& copy = Instantiate(panel);
  copy.name = "Copy";
  // RecordingHook is never registered, so copying cannot recreate it; the animator is copied
  // without it and a warning is logged.
  original.AddStateBehaviour<RecordingHook>("Close", 0, calls);  // unregistered: not copied by the next copy
  SceneObject& second = Instantiate(panel);
  EXPECT_EQ(log.Count(LogLevel::Warning, "a state hook of an unregistered type is not copied"), 1) << log.Text();
  Destroy(second);
  Step();
  // Comes after the second copy is destroyed and a frame has passed, so notes from either cannot
  // mix with those of `copy`.
  NoteHook::Notes().clear();
  copy.GetBehaviour<Animator>()->Play("Close");
  // Two frames end "Close" and the third already runs in "Idle"; the note names the copy, so its
  // hook serves the copy's animator and not the original's.
  Step(3);
  EXPECT_EQ(NoteHook::Notes(), std::vector<std::string>{"exit Close on Copy as closer"}) << "the copy's own hook";
  EXPECT_TRUE(copy.GetBehaviour<Animator>()->GetCurrentAnimatorStateInfo(0).IsName("Idle"));
  EXPECT_TRUE(calls.empty());
}

TEST_F(AnimatorTest, ABadHookOrNextInASceneFileIsOneErrorAndLeavesTheAnimatorEmpty) {
  TypeRegistry::Register<NoteHook>();
  struct Case {
    const char* state;
    const char* says;
  };
  // The bad state follows a good "Idle" in the same layer, so a count of 0 shows that one faulty
  // state drops the valid one too. The length 1e39 is a JSON number but is beyond the range of a
  // float, about 3.4e38.
  for (const Case& c : {
           Case{R"({"name": "Close", "behaviours": [{"type": "No.Such"}]})", "\"No.Such\", which is no registered state hook"},
           Case{R"({"name": "Close", "behaviours": [{"type": "Engine.Animator"}]})", "which is no registered state hook"},
           Case{R"({"name": "Close", "behaviours": [{"fields": {}}]})", "a hook without a \"type\" name"},
           Case{R"({"name": "Close", "behaviours": {"type": "Test.NoteHook"}})", "\"behaviours\" expects a list"},
           Case{R"({"name": "Close", "behaviours": [{"type": "Test.NoteHook", "fields": {"colour": 1}}]})",
                "Test.NoteHook has no field \"colour\""},
           Case{R"({"name": "Close", "behaviours": [{"type": "Test.NoteHook", "fields": {"label": 1}}]})",
                "Test.NoteHook.label expects a text"},
           Case{R"({"name": "Close", "next": "Gone"})", "\"next\" names \"Gone\""},
           Case{R"({"name": "Close", "next": 1})", "\"next\" expects a text"},
           Case{R"({"name": "Close", "length": 1e39})", "\"length\" expects a number"},
       }) {
    SCOPED_TRACE(c.state);
    log.Clear();
    auto scene = ObjectTemplate::FromText(
        std::string(R"({"objects": [{"name": "Panel", "behaviours": [{"type": "Engine.Animator", "fields": {"layers": [)") +
            R"({"name": "Base", "states": [{"name": "Idle"}, )" + c.state + "]}]}}]}]}",
        "bad.json");
    ASSERT_NE(scene, nullptr);
    auto roots = scene->Build();
    // The two counts together require that the expected message is the only error, with no
    // follow-up errors from the same fault.
    EXPECT_EQ(log.Count(LogLevel::Error), 1) << log.Text();
    EXPECT_EQ(log.Count(LogLevel::Error, c.says), 1) << log.Text();
    EXPECT_EQ(roots.at(0)->GetBehaviour<Animator>()->layerCount(), 0);
  }
}

}  // namespace
}  // namespace Engine
