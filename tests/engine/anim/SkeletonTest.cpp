/*
 * Follows skeleton animation from JSON text to posed sprite quads. SkeletonData reads and checks
 * the text; AnimationState advances its tracks in Update and writes bone and slot values into a
 * Skeleton in Apply; UpdateWorldTransform then chains the bones and places the slots' corners. The
 * steps must run in that order, or the world values lag behind the tracks. SkeletonGraphic drives
 * the same steps from the frame, and the last test feeds the reader faulty files.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "engine/anim/AnimationState.h"
#include "engine/anim/Skeleton.h"
#include "engine/anim/SkeletonData.h"
#include "engine/anim/SkeletonGraphic.h"
#include "engine/assets/Sprite.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/SceneObject.h"
#include "tests/support/EngineTest.h"

namespace Engine {
namespace {

// A hand on an arm on a root, listed children first; the hand shows "open"
// (16 x 8 pixels, pivot in the middle) and the body on the root shows "body".
constexpr const char* kPuppet = R"({
  "bones": [
    {"name": "hand", "parent": "arm", "x": 20},
    {"name": "root", "x": 100, "y": 50},
    {"name": "arm", "parent": "root", "x": 10}
  ],
  "attachments": {
    "open": {"sprite": {"texture": "tex", "rect": [0, 0, 16, 8]}},
    "closed": {"sprite": {"texture": "tex", "rect": [16, 0, 8, 8]}, "rotation": 90},
    "body": {"sprite": {"texture": "tex", "rect": [0, 8, 32, 24]}}
  },
  "slots": [
    {"name": "body", "bone": "root", "attachment": "body"},
    {"name": "hand", "bone": "hand", "attachment": "open"}
  ],
  "animations": {
    "wave": {"duration": 1,
      "bones": {
        "arm": {"rotate": [{"time": 0, "value": 0}, {"time": 1, "value": 90}]},
        "hand": {"translate": [{"time": 0, "x": 20, "y": 0, "stepped": true}, {"time": 0.5, "x": 30, "y": 0}]}
      },
      "slots": {"hand": [{"time": 0.5, "attachment": "closed"}, {"time": 0.75, "attachment": null}]}},
    "idle": {"duration": 0.5, "bones": {"root": {"scale": [{"time": 0, "x": 1, "y": 1}, {"time": 0.5, "x": 2, "y": 3}]}}},
    "blink": {"duration": 0}
  }
})";

// The texture is static, so the reads share one and the lambda can use it without a capture. It
// answers to "tex" alone; null for another name is how the missing-texture case arises.
std::shared_ptr<SkeletonData> Read(const std::string& json, std::string& error) {
  static auto texture = Texture2D::Create(64, 64, TextureFormat::RGBA32);
  return SkeletonData::FromJson(json, "puppet", [](const std::string& name) {
    return name == "tex" ? texture : nullptr;
  }, error);
}

std::shared_ptr<SkeletonData> Puppet() {
  std::string error;
  auto data = Read(kPuppet, error);
  // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
  // value.
  EXPECT_TRUE(data) << error;
  return data;
}

void ExpectNear(Vector2 actual, Vector2 expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-3);
  EXPECT_NEAR(actual.y, expected.y, 1e-3);
}

Vector2 Origin(const Affine2D& m) { return {m.tx, m.ty}; }

class SkeletonTest : public Testing::EngineTest {
 protected:
  // Declared before the skeleton and the state, which are both built from it; members are
  // initialised in this order.
  std::shared_ptr<SkeletonData> data = Puppet();
  Skeleton skeleton{data};
  AnimationState state{data};

  // Update moves the tracks, Apply writes the local pose, and the last call turns it into world
  // positions. Passing 0 poses again without letting time pass.
  void PoseAfter(float seconds) {
    state.Update(seconds);
    state.Apply(skeleton);
    skeleton.UpdateWorldTransform();
  }
  // Looks the bone up by name, since the reader reorders the bones and their place in the file is
  // not their index.
  Vector2 BoneAt(const char* bone) const { return Origin(skeleton.world()[data->FindBone(bone)]); }
  const SlotPose& Slot(const char* slot) const { return skeleton.slots()[data->FindSlot(slot)]; }
};

TEST_F(SkeletonTest, BonesAreKeptParentsFirstAndTheSetupPoseChainsThem) {
  ASSERT_EQ(data->bones().size(), 3u);
  EXPECT_EQ(data->bones()[0].name, "root");
  // Each parent must come earlier in the list, so one pass from front to back can chain the
  // transforms. For the root at index 0 this asks for a negative parent.
  for (const BoneData& bone : data->bones())
    EXPECT_LT(bone.parent, &bone - data->bones().data());
  skeleton.UpdateWorldTransform();
  // The setup offsets add up along the chain: 100 + 10 + 20 = 130, and y stays at 50.
  ExpectNear(BoneAt("hand"), {130, 50});
  // The body's quad: 32 x 24 around the root.
  ExpectNear(Slot("body").corners[0], {84, 38});
  // The corner opposite the first: 100 + 16 and 50 + 12, half the quad's size from its centre.
  ExpectNear(Slot("body").corners[2], {116, 62});
  EXPECT_EQ(Slot("hand").sprite->name, "open");
}

TEST_F(SkeletonTest, ThePoseIsInterpolatedBetweenKeysOrHeldByASteppedKey) {
  const float pi = std::numbers::pi_v<float>;
  ASSERT_TRUE(state.SetAnimation(0, "wave", false));
  PoseAfter(0.25f);  // the arm at 22.5 degrees; the hand held at x 20 by the stepped key
  const float a = 22.5f * pi / 180;
  EXPECT_FLOAT_EQ(skeleton.locals()[data->FindBone("arm")].rotation, 22.5f);
  // The arm sits at (110, 50) and the hand lies 20 along its turned axis. The key's x of 20
  // replaces the setup x of 20 and is not added to it.
  ExpectNear(BoneAt("hand"), {110 + 20 * std::cos(a), 50 + 20 * std::sin(a)});
  // Reaches 0.5 s exactly, where the second translate key and the first slot key take effect.
  PoseAfter(0.25f);  // 45 degrees, the hand at x 30
  const float b = pi / 4;
  const Vector2 hand{110 + 30 * std::cos(b), 50 + 30 * std::sin(b)};
  ExpectNear(BoneAt("hand"), hand);
  // The "closed" attachment, turned 90 degrees on the hand: 8 x 8 around the hand, corners at 135 degrees.
  const SlotPose& pose = Slot("hand");
  ASSERT_TRUE(pose.sprite);
  EXPECT_EQ(pose.sprite->name, "closed");
  const float c = b + pi / 2;  // the bottom-left corner (-4, -4) turned by 135 degrees
  // The usual rotation, x cos - y sin and x sin + y cos, applied to (-4, -4) and moved to the
  // hand.
  ExpectNear(pose.corners[0], {hand.x + (-4 * std::cos(c) + 4 * std::sin(c)), hand.y + (-4 * std::sin(c) - 4 * std::cos(c))});
}

TEST_F(SkeletonTest, SlotKeysSwitchAttachmentsAndNullHidesTheSlot) {
  state.SetAnimation(0, "wave", false);
  std::vector<std::string> shown;
  for (int i = 0; i < 5; ++i) {
    // Samples the times 0, 0.25, 0.5, 0.75 and 1. Before the first key at 0.5 the slot keeps its
    // setup attachment, and the null at 0.75 holds to the end.
    PoseAfter(i == 0 ? 0 : 0.25f);
    shown.push_back(Slot("hand").sprite ? Slot("hand").sprite->name : "none");
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"open", "open", "closed", "none", "none"}));
  state.ClearTracks();
  // With no track left, applying the state puts the setup pose back, so the hidden hand shows
  // again.
  PoseAfter(0);
  EXPECT_EQ(Slot("hand").sprite->name, "open");  // the setup pose again
}

TEST_F(SkeletonTest, TracksSetQueueAndLoop) {
  TrackEntry* wave = state.SetAnimation(0, "wave", false);
  ASSERT_TRUE(wave);
  // Queued behind "wave", which does not loop, so "idle" starts when it ends.
  state.AddAnimation(0, "idle", true);
  std::vector<std::string> completions;
  state.AddCompleteListener([&](TrackEntry& entry) {
    completions.push_back(entry.animation().name + "#" + std::to_string(entry.completions()));
  });
  PoseAfter(1.25f);  // wave ends at 1; idle takes the 0.25 left over
  ASSERT_TRUE(state.GetCurrent(0));
  EXPECT_EQ(state.GetCurrent(0)->animation().name, "idle");
  EXPECT_FLOAT_EQ(state.GetCurrent(0)->time(), 0.25f);
  // "idle" is half-way through its 0.5 s, so scaleY is 1 + (3 - 1) x 0.5 = 2.
  EXPECT_FLOAT_EQ(skeleton.locals()[data->FindBone("root")].scaleY, 2);
  PoseAfter(0.5f);  // a looping entry completes at every loop
  // The entry's time goes from 0.25 to 0.75 and then to 1.25, passing the loop ends at 0.5 and
  // 1.0, hence one completion per call.
  PoseAfter(0.5f);
  EXPECT_EQ(completions, (std::vector<std::string>{"wave#1", "idle#1", "idle#2"}));

  // Set replaces the track and its queue; a non-looping entry stays at its end.
  state.AddAnimation(0, "wave", false);
  state.SetAnimation(0, "wave", false);
  PoseAfter(3);
  EXPECT_EQ(state.GetCurrent(0)->animation().name, "wave");
  EXPECT_FLOAT_EQ(skeleton.locals()[data->FindBone("arm")].rotation, 90);
  // The count belongs to the entry, so the new "wave" starts again at 1. It completes once
  // although 3 s pass, which makes four calls in total.
  EXPECT_EQ(completions.back(), "wave#1");
  EXPECT_EQ(completions.size(), 4u);
  // A second track poses over the first.
  state.SetAnimation(1, "idle", false);
  // Half of "idle" gives scaleX 1.5. It keys nothing but the root, so the arm keeps the 90 degrees
  // set by the first track.
  PoseAfter(0.25f);
  EXPECT_FLOAT_EQ(skeleton.locals()[data->FindBone("root")].scaleX, 1.5f);
  EXPECT_FLOAT_EQ(skeleton.locals()[data->FindBone("arm")].rotation, 90);
  EXPECT_EQ(state.SetAnimation(0, "dance", true), nullptr);
  EXPECT_TRUE(log.Contains("no animation 'dance'"));
}

TEST_F(SkeletonTest, CompletionRunsTheEntrysHandlerThenTheListenersAndMayRestartTheTrack) {
  std::vector<std::string> calls;
  state.AddCompleteListener([&](TrackEntry& entry) {
    calls.push_back("state " + entry.animation().name);
    // Replaces the entry while its completion is still being reported, so the state must cope with
    // a track that changes during the call.
    if (entry.animation().name == "blink") state.SetAnimation(0, "idle", false);  // replaces the entry running
  });
  TrackEntry* blink = state.SetAnimation(0, "blink", false);
  blink->onComplete = [&](TrackEntry& entry) { calls.push_back("entry " + entry.animation().name); };
  PoseAfter(0.125f);  // an animation of no length completes in its first update
  EXPECT_EQ(calls, (std::vector<std::string>{"entry blink", "state blink"}));
  PoseAfter(0.125f);  // what the listener started plays from the next update
  // The new entry has the second update's 0.125 s and nothing from the update in which it was
  // started.
  EXPECT_FLOAT_EQ(state.GetCurrent(0)->time(), 0.125f);
  PoseAfter(0.5f);
  EXPECT_EQ(calls.back(), "state idle");
}

TEST_F(SkeletonTest, TimeScalesMultiply) {
  state.timeScale = 0.5f;
  state.SetAnimation(0, "wave", false)->timeScale = 3;
  // 0.5 s x 0.5 for the state x 3 for the entry = 0.75 s. A state scale of 0 then holds the time
  // there.
  PoseAfter(0.5f);
  EXPECT_FLOAT_EQ(state.GetCurrent(0)->time(), 0.75f);
  state.timeScale = 0;
  PoseAfter(1);
  EXPECT_FLOAT_EQ(state.GetCurrent(0)->time(), 0.75f);
}

TEST_F(SkeletonTest, TheGraphicAdvancesWithTheFrameAtItsTimeScale) {
  SceneObject& object = SceneObject::Create("Clicker");
  auto& graphic = object.AddBehaviour<SkeletonGraphic>();
  EXPECT_TRUE(graphic.slots().empty());
  graphic.startingAnimation = "wave";
  graphic.timeScale = 2;
  // The starting animation and the time scale are set beforehand, because this call creates the
  // state, starts the animation and poses the first frame.
  graphic.SetSkeletonData(data);
  ASSERT_TRUE(graphic.state());
  EXPECT_EQ(graphic.slots()[1].sprite->name, "open");  // posed at once
  Step(2);  // 2 frames of 1/8 s at twice the speed: half-way
  EXPECT_FLOAT_EQ(graphic.skeleton()->locals()[data->FindBone("arm")].rotation, 45);
  // The time is exactly 0.5 s, the time of the key, so a key counts from its own moment on.
  EXPECT_EQ(graphic.slots()[1].sprite->name, "closed");
}

// Each bad file is refused with one error naming what is wrong.
TEST(SkeletonDataTest, BadFilesAreRefusedWithOneError) {
  struct Case {
    const char* what;
    std::string json;
    std::string error;
  } cases[] = {
      {"missing parent", R"({"bones": [{"name": "root"}, {"name": "arm", "parent": "torso"}]})",
       "bone \"arm\" names the parent \"torso\", which is not a bone"},
      {"cycle", R"({"bones": [{"name": "root"}, {"name": "a", "parent": "b"}, {"name": "b", "parent": "a"}]})",
       "the bones \"a\" -> \"b\" -> \"a\" are each other's parents"},
      {"own parent", R"({"bones": [{"name": "a", "parent": "a"}]})", "the bones \"a\" -> \"a\" are each other's parents"},
      {"unknown bone in an animation",
       R"({"bones": [{"name": "root"}], "animations": {"go": {"duration": 1, "bones": {"leg": {"rotate": [{"time": 0, "value": 1}]}}}}})",
       "animation \"go\" keys the bone \"leg\", which the skeleton does not have"},
      {"unknown slot in an animation",
       R"({"bones": [{"name": "root"}], "animations": {"go": {"slots": {"hat": [{"time": 0, "attachment": null}]}}}})",
       "animation \"go\" keys the slot \"hat\""},
      {"slot on no bone", R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "leg"}]})",
       "slot \"s\" needs the \"bone\""},
      {"unknown attachment", R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root", "attachment": "x"}]})",
       "names the attachment \"x\", which is not there"},
      {"missing texture", R"({"bones": [{"name": "root"}], "attachments": {"x": {"sprite": {"texture": "nope", "rect": [0, 0, 1, 1]}}}})",
       "attachment \"x\": the texture 'nope' is not in the bundle"},
      {"keys out of order",
       R"({"bones": [{"name": "root"}], "animations": {"go": {"bones": {"root": {"rotate": [{"time": 1}, {"time": 0}]}}}}})",
       "the keys are not in time order"},
      {"two bones of one name", R"({"bones": [{"name": "root"}, {"name": "root"}]})", "two bones are named \"root\""},
      {"no bones", R"({"bones": []})", "at least one bone"},
      {"negative duration", R"({"bones": [{"name": "r"}], "animations": {"go": {"duration": -1}}})", "below 0"},
      {"not json", "{\"bones\": [", ""},
  };
  for (const Case& c : cases) {
    // Fresh for each case, so a message left by the case before cannot pass for this one's.
    std::string error;
    EXPECT_EQ(Read(c.json, error), nullptr) << c.what;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
    EXPECT_FALSE(error.empty()) << c.what;
  }
}

}  // namespace
}  // namespace Engine
