/*
 * Steps a simulated clock frame by frame and checks what tweens wrote, when they wrote it and
 * which callbacks ran. The fixture holds one float behind a getter that counts its calls and a
 * setter that records them, so a test can tell a wrong value from an extra or missing write.
 * Lengths are chosen as whole frames of 1/8 s, which lets the expected values be worked out by
 * hand. The easing curves are pure functions and are checked first, without the clock.
 */
#include "engine/anim/Tween.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/scene/SceneObject.h"
#include "engine/scene/Time.h"
#include "tests/support/EngineTest.h"

namespace Engine {
namespace {

// Frames are 1/8 s (EngineTest), so a tween of 1 s takes 8 frames.
class TweenTest : public Testing::EngineTest {
 protected:
  // A float that tweens read and write, recording every write.
  float value = 0;
  // One entry for each call of the setter, so its size also counts the frames in which Move's
  // tween wrote.
  std::vector<float> writes;
  int reads = 0;
  // What the callbacks from Note recorded, in the order they ran.
  std::vector<std::string> events;

  // The start value is not an argument: the tween asks the getter for it when it begins, so a test
  // may still change value before then.
  Tween Move(float to, float duration) {
    // The comma operator counts the call and then returns value.
    return Tween::To([this] { return ++reads, value; },
                     [this](float v) {
                       value = v;
                       writes.push_back(v);
                     },
                     to, duration);
  }
  // Copies the text into the callback, which runs long after the argument is gone.
  std::function<void()> Note(std::string what) {
    return [this, what] { events.push_back(what); };
  }
};

// Each curve against its closed form, at points where the closed form is a known number.
TEST(EaseTest, EveryCurveMatchesItsClosedForm) {
  const double s2 = std::sqrt(2.0), s3 = std::sqrt(3.0);
  // The expected value is a double, so the constants are not rounded to float before the
  // comparison.
  struct Case {
    Ease ease;
    float t;
    double expected;
  } cases[] = {
      {Ease::Linear, 0.3f, 0.3},
      {Ease::InQuad, 0.5f, 0.25},           {Ease::OutQuad, 0.5f, 0.75},         {Ease::InOutQuad, 0.25f, 0.125},
      {Ease::InOutQuad, 0.75f, 0.875},      {Ease::InCubic, 0.5f, 0.125},        {Ease::OutCubic, 0.5f, 0.875},
      {Ease::InOutCubic, 0.25f, 0.0625},    {Ease::InQuart, 0.5f, 0.0625},       {Ease::OutQuart, 0.5f, 0.9375},
      {Ease::InOutQuart, 0.25f, 0.03125},   {Ease::InQuint, 0.5f, 0.03125},      {Ease::OutQuint, 0.5f, 0.96875},
      {Ease::InOutQuint, 0.75f, 0.984375},  {Ease::InSine, 0.5f, 1 - s2 / 2},    {Ease::OutSine, 0.5f, s2 / 2},
      {Ease::InOutSine, 0.25f, (1 - s2 / 2) / 2},                                {Ease::InExpo, 0.5f, 1.0 / 32},
      {Ease::OutExpo, 0.5f, 1 - 1.0 / 32},  {Ease::InOutExpo, 0.25f, 1.0 / 64},  {Ease::InOutExpo, 0.75f, 1 - 1.0 / 64},
      {Ease::InCirc, 0.5f, 1 - s3 / 2},     {Ease::OutCirc, 0.5f, s3 / 2},       {Ease::InOutCirc, 0.25f, (1 - s3 / 2) / 2},
      // Back: c1 = 1.70158, c3 = 2.70158; In(0.5) = c3/8 - c1/4; InOut's c2 = c1 * 1.525.
      {Ease::InBack, 0.5f, 2.70158 / 8 - 1.70158 / 4},
      {Ease::OutBack, 0.5f, 1 - 2.70158 / 8 + 1.70158 / 4},
      {Ease::InOutBack, 0.25f, 0.25 * ((1.70158 * 1.525 + 1) * 0.5 - 1.70158 * 1.525) / 2},
      // Elastic: sin(pi/6) = sin(5pi/6) = 0.5 at t = 0.5; InOut at 0.25: sin(-50 deg).
      {Ease::InElastic, 0.5f, -0.5 / 32},   {Ease::OutElastic, 0.5f, 1 + 0.5 / 32},
      {Ease::InOutElastic, 0.25f, 0.7660444431 / 64},
      // Bounce: Out(0.5) = 7.5625 * (0.5 - 1.5/2.75)^2 + 0.75 = 0.765625.
      {Ease::OutBounce, 0.5f, 0.765625},    {Ease::InBounce, 0.5f, 0.234375},    {Ease::InOutBounce, 0.25f, 0.1171875},
      {Ease::OutBounce, 0.2f, 7.5625 * 0.04},
  };
  // The tolerance leaves room for float rounding. As an example, InOutQuad at 0.75 lies 0.25
  // before the end, so it is 1 - 2 * 0.25^2 = 0.875.
  for (const Case& c : cases)
    EXPECT_NEAR(Evaluate(c.ease, c.t), c.expected, 1e-5) << EaseName(c.ease) << " at " << c.t;
  // Goes by number, which needs the enumerators to run from 0 to kEaseCount - 1 without a gap. A
  // new curve is thus checked at both ends and by name even when it has no row above.
  for (int i = 0; i < kEaseCount; ++i) {
    const Ease ease = static_cast<Ease>(i);
    // Curves that overshoot on the way, such as InBack, must still start at 0 and end at 1.
    EXPECT_NEAR(Evaluate(ease, 0), 0, 1e-6) << EaseName(ease);
    EXPECT_NEAR(Evaluate(ease, 1), 1, 1e-6) << EaseName(ease);
    EXPECT_EQ(ParseEase(EaseName(ease)), ease);
  }
  // Without the clamp the square would give 4.
  EXPECT_EQ(Evaluate(Ease::InQuad, 2), 1);  // clamped
  // An unknown name gives an empty optional, not some default curve.
  EXPECT_EQ(ParseEase("Wobble"), std::nullopt);
}

TEST_F(TweenTest, MovesAlongItsCurveFrameByFrameAndEndsExactly) {
  Tween tween = Move(10, 1).SetEase(Ease::InQuad);
  EXPECT_TRUE(tween.IsActive());
  EXPECT_EQ(reads, 0);  // made in this frame: it first moves in the next pass
  Step(4);
  EXPECT_EQ(reads, 1);  // the start value is read once
  EXPECT_FLOAT_EQ(value, 2.5f);  // 10 * 0.5^2
  Step(4);
  // Compared exactly: the last write has to be the end value itself, not a sum that lands close to
  // it.
  EXPECT_EQ(value, 10);
  EXPECT_FALSE(tween.IsActive());
  EXPECT_EQ(writes.size(), 8u);
  // Further frames show that a finished tween no longer calls its setter.
  Step(2);
  EXPECT_EQ(writes.size(), 8u);
}

TEST_F(TweenTest, DelayWaitsBeforeReadingAndWriting) {
  value = 4;
  // The delay takes two frames and the move four. Frame 2 uses up the delay with no time left
  // over, so it writes the start value, 6; frame 3 is 1/4 of the way, and frame 6 arrives at 8.
  Move(8, 0.5f).SetDelay(0.25f);
  Step(1);
  EXPECT_EQ(reads, 0);
  EXPECT_TRUE(writes.empty());
  value = 6;  // the start value is the one when the delay has passed
  Step(1);
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(writes, (std::vector<float>{6}));
  Step(1);
  EXPECT_FLOAT_EQ(value, 6.5f);  // 1/4 of the way from 6 to 8
  Step(3);
  EXPECT_EQ(value, 8);
}

TEST_F(TweenTest, KillStopsWhereItIsOrCompletesFirst) {
  Tween stopped = Move(8, 1).OnComplete(Note("stopped complete")).OnKill(Note("stopped kill"));
  Step(2);
  stopped.Kill();
  // Two of eight frames towards 8. A plain Kill leaves the value there and skips OnComplete.
  EXPECT_FLOAT_EQ(value, 2);
  EXPECT_EQ(events, (std::vector<std::string>{"stopped kill"}));
  EXPECT_FALSE(stopped.IsActive());

  events.clear();
  Tween finished = Move(20, 1);
  // Set in a separate statement because the callback asks the handle itself whether it is still
  // active, and so needs the variable to exist.
  finished.OnComplete([&] {
    events.push_back("complete at " + std::to_string(static_cast<int>(value)) +
                     (finished.IsActive() ? " active" : " inactive"));
  });
  finished.OnKill(Note("kill"));
  Step(1);
  // After one frame the value is on its way from 2 to 20; completing jumps to the end value before
  // the callbacks run.
  finished.Kill(/*complete=*/true);
  EXPECT_EQ(value, 20);
  // OnComplete sees the end value and a handle that is already inactive, and OnKill follows it.
  EXPECT_EQ(events, (std::vector<std::string>{"complete at 20 inactive", "kill"}));
  const size_t count = writes.size();
  finished.Kill(true);  // a second kill, and any other call, does nothing
  finished.SetEase(Ease::OutBack).Pause();
  Step(3);
  EXPECT_EQ(writes.size(), count);
  EXPECT_EQ(events.size(), 2u);
}

TEST_F(TweenTest, LoopsRestartOrGoBackAndForth) {
  // Each loop is two frames long. The frame that ends a loop shows the start of the next one, so 4
  // is written just once, when no loop is left.
  Move(4, 0.25f).SetLoops(3, LoopType::Restart);
  Step(6);
  EXPECT_EQ(writes, (std::vector<float>{2, 0, 2, 0, 2, 4}));  // at 0.25 the next loop begins again

  value = 0;
  writes.clear();
  // The second loop runs backwards, so the turning frame writes 4 and the tween ends at its start
  // value, 0. OnComplete runs once for the whole tween, not once a loop.
  Move(4, 0.25f).SetLoops(2, LoopType::Yoyo).OnComplete(Note("yoyo done"));
  Step(4);
  EXPECT_EQ(writes, (std::vector<float>{2, 4, 2, 0}));
  EXPECT_EQ(events, (std::vector<std::string>{"yoyo done"}));

  writes.clear();
  // A count of -1 repeats without end: 40 frames are 20 loops here, and the tween is still active.
  Tween forever = Move(4, 0.25f).SetLoops(-1, LoopType::Yoyo);
  Step(40);
  EXPECT_TRUE(forever.IsActive());
  EXPECT_EQ(writes.size(), 40u);
  forever.Kill(true);  // completes at the end of the loop it is in
  EXPECT_FALSE(forever.IsActive());
}

TEST_F(TweenTest, SequencePlaysInOrderWithPausesCallsAndJoins) {
  float other = 0;
  // Joined below, so it runs beside the first tween rather than after it.
  Tween second = Tween::To([&] { return other; }, [&](float v) { other = v; }, 1, 0.25f).OnComplete(Note("joined"));
  // The timeline is 0 to 0.25 s for the first two tweens, a pause until 0.5 s, the call at that
  // moment, then the way back until 0.75 s: six frames in all.
  Tween sequence = Tween::Sequence()
                       .Append(Move(2, 0.25f).OnComplete(Note("first")))
                       .Join(second)
                       .AppendInterval(0.25f)
                       .AppendCallback(Note("call"))
                       .Append(Move(0, 0.25f).OnComplete(Note("back")))
                       .OnComplete(Note("sequence"));
  EXPECT_TRUE(second.IsActive());
  // The call is refused with a log line, and the tween plays on, as other reaching 0.5 shows.
  second.Kill();  // the sequence controls it
  EXPECT_TRUE(log.Contains("belongs to a sequence"));
  Step(1);
  EXPECT_FLOAT_EQ(value, 1);
  EXPECT_FLOAT_EQ(other, 0.5f);
  Step(1);
  // Both end in the same frame, and their callbacks run in the order in which they were added.
  EXPECT_EQ(events, (std::vector<std::string>{"first", "joined"}));
  Step(2);  // the pause, then the call as it is passed
  EXPECT_EQ(value, 2);
  EXPECT_EQ(events.back(), "call");
  Step(1);
  // That start is 2, so halfway to 0 is 1.
  EXPECT_FLOAT_EQ(value, 1);  // the third tween reads its start when it is reached
  EXPECT_TRUE(sequence.IsActive());
  Step(1);
  EXPECT_EQ(value, 0);
  // The sequence completes after its last tween has run its own callback.
  EXPECT_EQ(events, (std::vector<std::string>{"first", "joined", "call", "back", "sequence"}));
  EXPECT_FALSE(sequence.IsActive());
  EXPECT_FALSE(second.IsActive());
}

TEST_F(TweenTest, RestartedSequenceShowsItsTweensFromTheStartAgain) {
  float y = 0;
  std::vector<float> ys;
  Tween::Sequence()
      .Append(Move(1, 0.25f))
      .Append(Tween::To([&] { return y; },
                        [&](float v) {
                          y = v;
                          ys.push_back(v);
                        },
                        1, 0.25f))
      .SetLoops(2)
      .OnComplete(Note("done"));
  // The fourth frame writes y twice: first its end value, 1, then 0 as the loop restarts. Both
  // targets go back to their starts, including the one whose tween is not due until 0.25 s into
  // the loop.
  Step(4);  // at 0.5 s the first loop ends and the second begins
  EXPECT_EQ(ys, (std::vector<float>{0, 0.5f, 1, 0}));
  EXPECT_EQ(value, 0);
  Step(1);
  EXPECT_FLOAT_EQ(value, 0.5f);
  Step(3);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(y, 1);
  EXPECT_EQ(events, (std::vector<std::string>{"done"}));
}

TEST_F(TweenTest, ATweenWhoseTargetIsDestroyedStopsWithoutTouchingIt) {
  SceneObject& panel = SceneObject::Create("Panel");
  // The target is only watched. The setter writes value and not the panel, so the number of writes
  // shows whether the tween went on after the panel was destroyed.
  Tween tween = Move(8, 1).SetTarget(Ref<Object>(panel)).OnComplete(Note("complete")).OnKill(Note("kill"));
  Step(2);
  EXPECT_FLOAT_EQ(value, 2);
  Destroy(panel);
  Step(1);
  EXPECT_EQ(writes.size(), 2u);
  // Losing the target counts as a kill, not as a completion.
  EXPECT_EQ(events, (std::vector<std::string>{"kill"}));
  EXPECT_FALSE(tween.IsActive());

  // Destroyed before it began: not even the getter runs.
  SceneObject& early = SceneObject::Create("Early");
  // The first tween has read its start value, so the count must begin again.
  reads = 0;
  Move(8, 1).SetTarget(Ref<Object>(early));
  Destroy(early);
  Step(3);
  EXPECT_EQ(reads, 0);
  EXPECT_EQ(writes.size(), 2u);
}

TEST_F(TweenTest, ScaledTimeFollowsTheTimeScaleAndUnscaledDoesNot) {
  float unscaled = 0;
  Move(1, 1);
  Tween::To([&] { return unscaled; }, [&](float v) { unscaled = v; }, 1, 1).SetTime(TweenTime::Unscaled);
  // Both tweens go from 0 to 1 in 1 s, so each value equals the time its tween has seen. Four
  // frames at half speed are 0.25 s of scaled and 0.5 s of unscaled time.
  Time::SetTimeScale(0.5f);
  Step(4);
  EXPECT_DOUBLE_EQ(Time::deltaTimeAsDouble(), kFrame / 2);
  EXPECT_DOUBLE_EQ(Time::unscaledDeltaTime(), kFrame);
  EXPECT_FLOAT_EQ(value, 0.25f);
  EXPECT_FLOAT_EQ(unscaled, 0.5f);
  Time::SetTimeScale(0);  // paused game time: only unscaled tweens move
  Step(4);
  EXPECT_FLOAT_EQ(value, 0.25f);
  EXPECT_EQ(unscaled, 1);
  EXPECT_DOUBLE_EQ(Time::timeAsDouble(), 0.25);
  EXPECT_DOUBLE_EQ(Time::unscaledTime(), 1.0);
}

TEST_F(TweenTest, CompletionsRunInCreationOrderAfterTheEndValue) {
  float a = 0, b = 0;
  Tween::To([&] { return a; }, [&](float v) { a = v; }, 1, 0.5f).OnComplete([&] {
    // The cast drops the fraction, so this reads 1 only if the end value was written before the
    // callback ran.
    events.push_back("a=" + std::to_string(static_cast<int>(a)));
    // Made by a callback of the pass: first moves in the next frame.
    Move(5, 0.125f).OnComplete(Note("late"));
  });
  // Delay and length add up to 0.5 s, so all three tweens end in the same frame and only the order
  // of creation can decide whose callback runs first.
  Tween::To([&] { return b; }, [&](float v) { b = v; }, 1, 0.25f).SetDelay(0.25f).OnComplete(Note("b"));
  // OnKill is set first and still runs after OnComplete.
  Move(3, 0.5f).OnKill(Note("value kill")).OnComplete(Note("value"));
  Step(4);
  // The late tween lasts a single frame, so it would already be in this list if it had moved in
  // the pass that made it.
  EXPECT_EQ(events, (std::vector<std::string>{"a=1", "b", "value", "value kill"}));
  Step(1);
  EXPECT_EQ(events.back(), "late");
  EXPECT_EQ(value, 5);
}

TEST_F(TweenTest, AThrowingSetterIsLoggedAndStopsItsTween) {
  int calls = 0;
  Tween tween = Tween::To([] { return 0.0f; },
                          [&](float) {
                            // Counted before the throw, so that the failing call is included.
                            ++calls;
                            throw std::runtime_error("setter broke");
                          },
                          1, 1)
                    .OnComplete(Note("complete"));
  // Made after the failing tween and due in the same passes. It reaches 1 only if the exception
  // does not cut the pass short.
  Move(1, 0.25f);
  Step(3);
  // Three frames but one call: the first exception ends the tween, and without OnComplete.
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(tween.IsActive());
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(log.Count(LogLevel::Error, "setter broke"), 1) << log.Text();
  EXPECT_EQ(value, 1);  // the others go on
}

TEST_F(TweenTest, PauseHoldsAndKillAllEndsEverything) {
  Tween tween = Move(8, 1);
  Step(2);
  tween.Pause();
  EXPECT_FALSE(tween.IsPlaying());
  Step(4);
  EXPECT_FLOAT_EQ(value, 2);
  tween.Play();
  // The four paused frames do not count. This is the tween's third frame of movement, so the value
  // is 3, not 7.
  Step(1);
  EXPECT_FLOAT_EQ(value, 3);
  Move(1, 1);
  // A new tween counts as active before it has moved.
  EXPECT_EQ(Tween::ActiveCount(), 2u);
  EXPECT_EQ(Tween::KillAll(), 2);
  EXPECT_EQ(Tween::ActiveCount(), 0u);
}

TEST_F(TweenTest, AWorldResetDropsItsTweens) {
  Tween tween = Move(8, 1).OnKill(Note("kill"));
  // Unlike Kill, a reset drops tweens without running their OnKill. The new clock has the same
  // frame length, so the frame arithmetic below still holds.
  World::Reset(std::make_unique<SteppingClock>(kFrame));
  EXPECT_FALSE(tween.IsActive());
  EXPECT_TRUE(events.empty());
  Tween next = Move(8, 1);  // the new world advances new tweens
  Step(4);
  EXPECT_FLOAT_EQ(value, 4);
  EXPECT_TRUE(next.IsActive());
}

}  // namespace
}  // namespace Engine
