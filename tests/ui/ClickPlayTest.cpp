/*
 * Plays timed taps into a click-play widget and checks what it does to a marker and a skeleton
 * effect. Touches come from input-file lines, one frame per Step, or from direct calls to Play;
 * the outcome is read from the marker's active flag and position and from the entry on the
 * effect's track 0. The widget acts when a touch ends, so each test counts frames from the lift,
 * not from the press. Screen points turn into offsets from the centre: (500, 400) becomes (100,
 * 100).
 */
#include "ui/ClickPlay.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/anim/SkeletonData.h"
#include "engine/input/InputFile.h"
#include "engine/scene/Time.h"
#include "tests/engine/ui/PointerTest.h"

namespace Velmora::UI {
namespace {

using Engine::SceneObject;

// A full-screen click-play ("Taps", its centre at screen (400, 300)) with a
// hidden marker and an effect whose "pop" lasts half a second (four frames).
class ClickPlayTest : public Engine::Testing::PointerTest {
 protected:
  ClickPlayTest() {
    Engine::TypeRegistry::Register<ClickPlay>();
    SceneObject& taps = Make("Taps", nullptr, {0, 0}, {800, 600}, false);
    play = &taps.AddBehaviour<ClickPlay>();
    marker = &Make("Marker", &taps, {0, 0}, {20, 20});
    // Starts hidden, so a marker seen active later can only have been shown by a play.
    marker->SetActive(false);
    effect = &Make("Effect", &taps, {0, 0}, {100, 100}, false).AddBehaviour<Engine::SkeletonGraphic>();
    std::string error;
    auto data = Engine::SkeletonData::FromJson(R"({"bones": [{"name": "root"}], "animations": {"pop": {"duration": 0.5}}})",
                                               "pop", [](const std::string&) { return nullptr; }, error);
    EXPECT_TRUE(data) << error;
    // Track 0 holds an entry from this starting animation before the first tap, so a fresh play is
    // recognised by a small time() and not by the mere presence of an entry.
    effect->startingAnimation = "pop";
    effect->SetSkeletonData(data);
    play->target = marker;
    play->skeleton = effect;
  }
  // Feeds the lines of a timed input file; frame 1 is the next Step.
  void Feed(const std::string& lines) {
    auto file = Engine::InputFile::Parse(lines, "taps.jsonl");
    // A failed ASSERT leaves only this helper; the calling test runs on, without the input.
    ASSERT_TRUE(file) << file.error();
    Engine::Input::AddSource(file.value());
  }
  // Looked up anew on each call, because a new play replaces the entry on the track.
  Engine::TrackEntry* Playing() { return effect->state()->GetCurrent(0); }
  Engine::Vector3 MarkerAt() const { return marker->transform().localPosition; }

  ClickPlay* play;
  SceneObject* marker;
  Engine::SkeletonGraphic* effect;
};

TEST_F(ClickPlayTest, ATapPlaysOnceAndTheMarkerStandsUntilTheAnimationCompletes) {
  Feed(R"({"frame": 2, "tap": {"x": 500, "y": 400}})");
  Step(2);  // the touch began
  EXPECT_FALSE(marker->activeSelf());
  Step();  // it ended
  EXPECT_TRUE(marker->activeSelf());
  EXPECT_EQ(MarkerAt(), (Engine::Vector3{100, 100, 0}));
  ASSERT_TRUE(Playing());
  EXPECT_EQ(Playing()->animation().name, "pop");
  EXPECT_FALSE(Playing()->loop);
  // At most one frame of 0.125 s may have passed since the play began.
  EXPECT_LE(Playing()->time(), 0.125f);
  // The frame that showed the marker counts as the first. The animation needs 0.5 / 0.125 = 4
  // frames, and one more is allowed for an entry that first advances on the frame after the tap.
  // The limit of 10 ends the loop if the marker is never hidden.
  int shownFor = 1;
  while (marker->activeSelf() && shownFor < 10) {
    Step();
    ++shownFor;
  }
  EXPECT_FALSE(marker->activeSelf());
  EXPECT_GE(shownFor, 4) << "hidden at the completion, not before";
  EXPECT_LE(shownFor, 5);
}

TEST_F(ClickPlayTest, ASecondTapRestartsTheAnimationAtTheNewPoint) {
  Feed(R"({"frame": 2, "tap": {"x": 500, "y": 400}}
{"frame": 5, "tap": {"x": 300, "y": 200}})");
  Step(3);
  Step(3);  // the second tap ended, a quarter second into the first animation
  EXPECT_TRUE(marker->activeSelf());
  EXPECT_EQ(MarkerAt(), (Engine::Vector3{-100, -100, 0}));
  EXPECT_LE(Playing()->time(), 0.125f) << "from its start";
  // This is frame 8. The first play, begun on frame 3, would have hidden the marker by frame 7,
  // while the second, begun on frame 6, is still running.
  Step(2);
  EXPECT_TRUE(marker->activeSelf()) << "the replaced animation never completed";
  Step(3);
  EXPECT_FALSE(marker->activeSelf());
}

TEST_F(ClickPlayTest, AFingerLiftedWhileAnotherStaysPlaysNothing) {
  Feed(R"({"frame": 2, "touch": {"id": 0, "phase": "began", "x": 500, "y": 400}}
{"frame": 2, "touch": {"id": 1, "phase": "began", "x": 300, "y": 200}}
{"frame": 4, "touch": {"id": 0, "phase": "ended", "x": 500, "y": 400}}
{"frame": 7, "touch": {"id": 1, "phase": "ended", "x": 300, "y": 200}})");
  Step(6);
  EXPECT_FALSE(marker->activeSelf());
  // Six unbroken frames make 6 x 0.125 = 0.75 s, as track time runs on past the 0.5 s duration. A
  // play on frame 4, when the first finger lifted, would have set it back.
  EXPECT_GE(Playing()->time(), 0.75f) << "nothing played since the graphic woke";
  Step();  // the second finger lifts alone
  EXPECT_TRUE(marker->activeSelf());
  EXPECT_EQ(MarkerAt(), (Engine::Vector3{-100, -100, 0}));
  EXPECT_LE(Playing()->time(), 0.125f);
}

TEST_F(ClickPlayTest, APointOffTheCanvasPlaysNothingAndAGoneWidgetHidesNothing) {
  Step();
  play->Play({500, 400});
  Engine::TrackEntry* played = Playing();
  play->sceneObject().transform().SetParent(nullptr);  // under no canvas now
  play->Play({300, 200});
  EXPECT_EQ(MarkerAt(), (Engine::Vector3{100, 100, 0}));
  // The same entry as before the call: the point could not be placed, so neither the marker nor
  // the animation was touched.
  EXPECT_EQ(Playing(), played);

  Engine::Destroy(*play);  // the effect and the marker stay
  // Eight frames are a full second, so the animation completes after the widget is gone. The
  // marker staying visible shows that hiding it was the widget's work.
  Step(8);
  EXPECT_TRUE(marker->activeSelf());
  EXPECT_GE(Playing()->completions(), 1);
}

}  // namespace
}  // namespace Velmora::UI
