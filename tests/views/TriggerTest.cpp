/*
 * Drives triggers with simulated pointer and key input, calls by hand and scene text, and checks
 * what reaches the view's script hook. The fixture's hook appends one entry per event, written as
 * sender:type(data), so a test acts, steps the engine and compares the joined text. Reading with
 * Events() also empties the list, so an expectation covers only what was sent since the previous
 * read. Engine time advances 1/8 s a frame, which the long press and sound timings are counted in.
 * The hook outlives a test unless it is taken down, which the destructor does.
 */
#include "views/Trigger.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetBundleWriter.h"
#include "engine/assets/AudioClip.h"
#include "engine/scene/ObjectTemplate.h"
#include "engine/ui/Button.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Toggle.h"
#include "tests/engine/assets/StoredForms.h"
#include "tests/engine/audio/AudioTest.h"
#include "tests/engine/ui/PointerTest.h"
#include "views/InputTrigger.h"
#include "views/View.h"

namespace Velmora {
namespace {

using Engine::SceneObject;

// Pointers driven through the real event system onto triggers, and every event the views hand on.
class TriggerTest : public Engine::Testing::PointerTest {
 protected:
  // The types are registered because some tests build objects from scene text, which names
  // behaviours by strings such as "Velmora.Trigger".
  TriggerTest() {
    Engine::TypeRegistry::Register<View>();
    Engine::TypeRegistry::Register<Trigger>();
    Engine::TypeRegistry::Register<Support::InputTrigger>();
    // The hook is static, so a view built from scene text reports into the same list as the
    // fixture's own view. A missing sender is written as "null" rather than dereferenced.
    View::script.trigger = [this](View&, SceneObject* sender, const std::string& type, const std::string& data) {
      events.push_back((sender ? sender->name : "null") + ":" + type + "(" + data + ")");
    };
    view = &canvas->sceneObject().AddBehaviour<View>();
  }
  // The hook captures this fixture, so it has to go before the fixture does. The trigger state is
  // renewed too, so that one test's settings do not reach the next.
  ~TriggerTest() override {
    View::script = {};
    Engine::HostState::MakeFresh<TriggerState>();
  }
  // A 200x100 trigger in the screen's centre (300..500 x 250..350).
  Trigger& MakeTrigger(TriggerType type, SceneObject* parent = nullptr) {
    // Without a parent the object goes under the canvas, which is why the long press test can find
    // it as "Canvas/Item".
    auto& trigger = Make("Item", parent, {0, 0}, {200, 100}).AddBehaviour<Trigger>();
    trigger.type = type;
    trigger.view = view;
    return trigger;
  }
  View* view;
};

TEST_F(TriggerTest, AClickTriggerSendsOnClickButNotForADrag) {
  Trigger& trigger = MakeTrigger(TriggerType::OnClick);
  trigger.data = "play";
  Step();
  Click({400, 300});
  EXPECT_EQ(Events(), "Item:OnClick(play)");
  // The release at x 440 is still inside the trigger's 300..500, so it is the drag that suppresses
  // the click, not leaving the object.
  Drag({400, 300}, {440, 300}, 4);
  EXPECT_EQ(Events(), "");
  EXPECT_FALSE(trigger.isDrag());
  Click({400, 300});  // the next plain click counts again
  EXPECT_EQ(Events(), "Item:OnClick(play)");
}

TEST_F(TriggerTest, AnEventSystemsTriggerSendsEveryPointerEvent) {
  MakeTrigger(TriggerType::EventSystems);
  Step();
  Click({400, 300});
  EXPECT_EQ(Events(), "Item:OnPointerDown() Item:OnPointerUp() Item:OnPointerClick()");
  Drag({400, 300}, {430, 300}, 2);
  // Two moves give two OnDrag events. OnPointerUp comes before OnEndDrag, and no OnPointerClick
  // follows although the pointer is released over the trigger.
  EXPECT_EQ(Events(),
            "Item:OnPointerDown() Item:OnBeginDrag() Item:OnDrag() Item:OnDrag() Item:OnPointerUp() Item:OnEndDrag()");
}

// Held 2.2 s with the defaults: three long presses (1.0, 1.5, 2.0 s) and no click; held 0.4 s: one click.
TEST_F(TriggerTest, ALongPressRepeatsWhileHeldAndAShortOneIsAClick) {
  MakeTrigger(TriggerType::OnLongPress);
  Step();
  Press({400, 300});
  std::vector<int> frames;
  // The repeats fall on frames 8, 12 and 16, as 8/8 = 1.0 s, 12/8 = 1.5 s and 16/8 = 2.0 s. A
  // fourth would be due at 2.5 s, in frame 20, so the loop ends well before it.
  for (int frame = 1; frame <= 17; ++frame) {  // 17 frames of 1/8 s: 2.125 s
    Step();
    // This must come before the check below, because Events() empties the list. Emptying it here
    // also ensures that a later frame is recorded only for a new event.
    if (!events.empty()) frames.push_back(frame);
    EXPECT_TRUE(events.empty() || Events() == "Item:OnLongPress()");
  }
  Release({400, 300});
  EXPECT_EQ(frames, (std::vector<int>{8, 12, 16}));
  EXPECT_EQ(Events(), "");
  // Twenty frames are 2.5 s, room for several half-second repeats if the press were still counted
  // as held.
  Step(20);
  EXPECT_EQ(Events(), "") << "the release stopped the repeats";

  Press({400, 300});
  Step(2);
  Release({400, 300});
  EXPECT_EQ(Events(), "Item:OnClick()");

  // Hidden while held, it gets no release: the long press ends with it.
  Press({400, 300});
  SceneObject& item = *Engine::SceneObject::Find("Canvas/Item");
  // Both waits last 2.5 s, longer than the first long press needs, so neither the hidden time nor
  // the time after showing it again may count towards the old press.
  item.SetActive(false);
  Step(20);
  item.SetActive(true);
  Step(20);
  EXPECT_EQ(Events(), "");
}

TEST_F(TriggerTest, AGroupsItemSendsItsIndexAndTellsTheGroup) {
  struct Group : Engine::Behaviour, Engine::IPointerClickHandler {
    int clicks = 0;
    void OnPointerClick(Engine::PointerEventData&) override { ++clicks; }
  };
  // The index is appended to the data after a "#", and stays even when the data is empty: "D" with
  // index 3 gives "D#3", and "" gives "#3".
  Trigger& trigger = MakeTrigger(TriggerType::OnClick);
  auto& group = canvas->sceneObject().AddBehaviour<Group>();
  trigger.group = &group;
  trigger.groupIndex = 3;
  trigger.data = "D";
  Step();
  Click({400, 300});
  trigger.data.clear();
  // Firing by hand takes the same path to the group as a pointer click, hence two clicks counted
  // below: one from the pointer and one from this call.
  trigger.TriggerEvent();
  EXPECT_EQ(Events(), "Item:OnClick(D#3) Item:OnClick(#3)");
  EXPECT_EQ(group.clicks, 2);
}

// Without a seam set, clicks play on the audio source the triggers share: heard in the capture output.
TEST_F(TriggerTest, AClickIsHeardOnTheSharedSoundSource) {
  Engine::AudioSystem::Get();  // the capture starts now, at engine time 0
  Trigger& trigger = MakeTrigger(TriggerType::OnClick);
  Trigger& other = MakeTrigger(TriggerType::OnClick);
  // This puts its centre at y 450, clear of the first trigger's 250..350, so each click lands on
  // one trigger only.
  other.sceneObject().rectTransform()->anchoredPosition = {0, 150};  // 400..550 on the screen
  trigger.sound = other.sound = Engine::Testing::SineClip(440, 0.5);
  Step(4);
  Click({400, 300});
  const double clickedAt = Engine::Time::timeAsDouble();  // heard from the time of the frame that clicked
  Click({400, 450});  // two frames later, while the first sound still plays
  Step(8);
  EXPECT_EQ(Events(), "Item:OnClick() Item:OnClick()");
  using Engine::Testing::Heard, Engine::Testing::Peak, Engine::Testing::Rms;
  EXPECT_EQ(Peak(Heard(0, clickedAt)), 0.0f) << "silence before the click";
  // The clip lasts 0.5 s and the second click comes 0.25 s after the first. The quarters after
  // clickedAt therefore hold the first sound alone, both sounds, the second alone, and silence.
  const double alone = Rms(Heard(clickedAt, 0.25));
  EXPECT_NEAR(alone, 0.8 / std::numbers::sqrt2, 0.01);
  // A delay of 0.25 s is 110 whole periods at 440 Hz, so the two sines overlap in phase and add up
  // instead of cancelling.
  EXPECT_GT(Rms(Heard(clickedAt + 0.25, 0.25)), 1.5 * alone) << "the second click's sound does not cut the first off";
  EXPECT_GT(Rms(Heard(clickedAt + 0.5, 0.25)), 0.5 * alone);
  EXPECT_EQ(Peak(Heard(clickedAt + 0.75, 0.25)), 0.0f) << "each heard once";

  // Muting silences the sound but not the event. Both earlier sounds have ended by now, so
  // anything heard after mutedAt would come from this click.
  trigger.mute = true;
  Click({400, 300});
  const double mutedAt = Engine::Time::timeAsDouble();
  Step(2);
  EXPECT_EQ(Events(), "Item:OnClick()");
  EXPECT_EQ(Peak(Heard(mutedAt, 0.25)), 0.0f);
}

// A scene file names a trigger's own sound as an audio clip asset.
TEST_F(TriggerTest, ASceneFileNamesTheTriggersSound) {
  Engine::AudioSystem::Get();
  std::vector<uint8_t> pcm;
  for (int i = 0; i < 4000; ++i) {  // half a second of a square wave at 100 Hz, 16-bit mono
    // The sign flips every 40 samples, so a period is 80 samples, which at 8000 Hz gives the 100
    // Hz.
    const int16_t v = (i / 40) % 2 ? -16000 : 16000;
    // WAV samples are stored low byte first: -16000 is 0xC180, written as 0x80 and then 0xC1.
    pcm.push_back(static_cast<uint8_t>(v & 0xFF));
    pcm.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
  }
  auto* bundle = Engine::AssetBundle::LoadFromMemory(
      Engine::AssetBundleWriter("sounds").Add("click", Engine::AssetType::AudioClip, Engine::Testing::MakeWav(1, 1, 8000, 16, pcm)).Write());
  ASSERT_NE(bundle, nullptr);
  auto scene = Engine::ObjectTemplate::FromText(R"({"objects": [{"name": "Button", "behaviours": [
      {"type": "Velmora.Trigger", "fields": {"sound": {"bundle": "sounds", "asset": "click"}}}]}]})",
                                                "button.json");
  ASSERT_NE(scene, nullptr);
  auto roots = scene->Build();
  ASSERT_EQ(roots.size(), 1u);
  auto* trigger = roots[0]->GetBehaviour<Trigger>();
  ASSERT_NE(trigger, nullptr);
  ASSERT_NE(trigger->sound, nullptr);
  EXPECT_EQ(trigger->sound->name, "click");
  // The scene text names no view, so the trigger gets the fixture's; its event has to reach the
  // hook.
  trigger->view = view;
  Step();
  const double firedAt = Engine::Time::timeAsDouble();
  trigger->TriggerEvent();
  Step(2);
  EXPECT_EQ(Events(), "Button:OnClick()");
  // A square wave's RMS equals its amplitude, here 16000 / 32767, about 0.488. A match shows that
  // the clip from the bundle was played, at full volume.
  EXPECT_NEAR(Engine::Testing::Rms(Engine::Testing::Heard(firedAt, 0.25)), 16000.0 / 32767, 0.01);
  EXPECT_TRUE(log.lines().empty()) << log.Text();
  bundle->Unload(true);
}

TEST_F(TriggerTest, FiringByHandClicksTheToggleAndNamesTheKind) {
  Trigger& trigger = MakeTrigger(TriggerType::OnLongPress);
  auto& toggle = trigger.sceneObject().AddBehaviour<Engine::Toggle>();
  std::vector<std::shared_ptr<Engine::AudioClip>> played;
  Trigger::defaultSoundSource = [&](const std::shared_ptr<Engine::AudioClip>& clip) { played.push_back(clip); };
  Trigger::defaultSound = Engine::AudioClip::Create("click", 100, 1, 8000);
  // The kind passed in wins over the trigger's own OnLongPress, both in the event's name and in
  // the choice of sound.
  trigger.TriggerEvent(TriggerType::OnClick);
  EXPECT_TRUE(toggle.isOn());
  EXPECT_EQ(played.size(), 1u) << "a click allows the default sound";
  // Data passed with a call stays on the trigger: the calls after this one pass none and still
  // send "x".
  trigger.TriggerEvent(TriggerType::OnChanged, "x");
  trigger.TriggerEvent(TriggerType::EventSystems);
  EXPECT_EQ(Events(), "Item:OnClick() Item:OnChanged(x) Item:EventSystems(x)");
  EXPECT_EQ(played.size(), 1u) << "nothing but clicks plays the default sound";

  // It has the same name and length as the default clip, so the comparison below can only tell the
  // two apart by identity.
  trigger.sound = Engine::AudioClip::Create("click", 100, 1, 8000);
  trigger.TriggerEvent(TriggerType::OnEvent);
  ASSERT_EQ(played.size(), 2u);
  EXPECT_EQ(played.back(), trigger.sound) << "its own sound plays for every event";
  trigger.mute = true;
  trigger.TriggerEvent(TriggerType::OnEvent);
  EXPECT_EQ(played.size(), 2u);
  EXPECT_EQ(Events(), "Item:OnEvent(x) Item:OnEvent(x)");

  trigger.SetSelected(true);  // already on: the toggle is not touched
  EXPECT_TRUE(toggle.isOn());
  trigger.SetSelected(false);
  EXPECT_FALSE(toggle.isOn());
}

// A trigger on the view's own object searches from its parent, then for "Main": here it finds nothing.
TEST_F(TriggerTest, AViewIsFoundAmongTheAncestorsOnce) {
  Trigger& onView = canvas->sceneObject().AddBehaviour<Trigger>();
  onView.autoFindView = true;
  onView.TriggerEvent(TriggerType::OnEvent);
  // The flag is cleared even though the search failed, so the search is not repeated. With no view
  // the event goes nowhere.
  EXPECT_FALSE(onView.autoFindView);
  EXPECT_EQ(Events(), "");

  SceneObject& panel = Make("Panel", nullptr, {0, 0}, {10, 10}, /*image=*/false);
  Trigger& inside = Make("Inner", &panel, {0, 0}, {10, 10}).AddBehaviour<Trigger>();
  inside.autoFindView = true;
  inside.TriggerEvent(TriggerType::OnEvent);
  EXPECT_EQ(inside.view.get(), view);
  EXPECT_EQ(Events(), "Inner:OnEvent()");
}

// A drag that starts on a list item still scrolls the list, and is no click.
TEST_F(TriggerTest, ADragOnATriggerMovesTheEnclosingScrollView) {
  SceneObject& list = Make("List", nullptr, {0, 0}, {200, 200});
  SceneObject& content = Make("Content", &list, {0, 0}, {200, 1000}, /*image=*/false);
  auto& scroll = list.AddBehaviour<Engine::ScrollRect>();
  scroll.content = &content;
  scroll.horizontal = false;
  scroll.inertia = false;
  // With free movement and no inertia, nothing pulls the content back or carries it on after the
  // release, so it moves exactly as far as the pointer: 360 - 300 = 60.
  scroll.movementType = Engine::MovementType::Unrestricted;
  Trigger& item = MakeTrigger(TriggerType::OnClick, &content);
  Step();
  Drag({400, 300}, {400, 360}, 3);
  EXPECT_FLOAT_EQ(content.rectTransform()->anchoredPosition.y, 60);
  EXPECT_EQ(Events(), "");
  EXPECT_FALSE(item.isDrag());
}

TEST_F(TriggerTest, AKeyTriggerSendsKeyDownThenKeyUpInOneFrame) {
  auto scene = Engine::ObjectTemplate::FromText(R"({"objects": [{"id": 1, "name": "Keys", "behaviours": [
      {"type": "Velmora.View"},
      {"type": "Velmora.Support.InputTrigger", "fields": {"view": 1, "keyCode": "Escape", "isDown": true, "isUp": true}}]}]})",
                                                "keys.json");
  ASSERT_NE(scene, nullptr);
  scene->Build();
  Engine::InputEvent e;
  e.key = Engine::KeyCode::Escape;
  e.kind = Engine::InputEvent::Kind::KeyDown;
  // Both events are posted before the one Step, so the key goes down and up within a single frame.
  // Neither may be lost, and the order must hold.
  Engine::Input::Post(e);
  e.kind = Engine::InputEvent::Kind::KeyUp;
  Engine::Input::Post(e);
  Step();
  EXPECT_EQ(Events(), "Keys:KeyDown(Escape) Keys:KeyUp(Escape)");

  auto bad = Engine::ObjectTemplate::FromText(R"({"objects": [{"name": "Keys", "behaviours": [
      {"type": "Velmora.Support.InputTrigger", "fields": {"keyCode": "Back"}}]}]})",
                                              "bad.json");
  ASSERT_NE(bad, nullptr);
  // An unknown key name does not fail the parsing above; it is reported in the log when the object
  // is built.
  bad->Build();
  EXPECT_NE(log.Text().find("names no key code the engine knows: \"Back\""), std::string::npos) << log.Text();
}

}  // namespace
}  // namespace Velmora
