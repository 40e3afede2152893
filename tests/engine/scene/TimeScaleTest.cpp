// The time scale: engine time (and what follows it) slows or stops while the
// clock's own time goes on.
#include <gtest/gtest.h>

#include "engine/scene/Routine.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Time.h"
#include "tests/support/EngineTest.h"

namespace Engine::Testing {
namespace {

class Waiter : public Behaviour {
 public:
  using Behaviour::StartRoutine;
};

Routine WaitOneSecond(int64_t& doneAtFrame) {
  co_await Seconds{1};
  doneAtFrame = Time::frameCount();
}

using TimeScaleTest = EngineTest;

TEST_F(TimeScaleTest, WaitsInSecondsFollowScaledTimeAndTheScaleStartsWithTheNextFrame) {
  Step(1);
  int64_t doneAt = 0;
  SceneObject::Create("Waiter").AddBehaviour<Waiter>().StartRoutine(WaitOneSecond(doneAt));
  Time::SetTimeScale(0.5f);
  EXPECT_DOUBLE_EQ(Time::deltaTimeAsDouble(), kFrame);  // this frame was already read
  Step(15);
  EXPECT_EQ(doneAt, 0);
  Step(1);  // 16 frames of 1/8 s at half speed: one second of engine time
  EXPECT_EQ(doneAt, 17);
  EXPECT_DOUBLE_EQ(Time::timeAsDouble(), kFrame + 1.0);
  EXPECT_DOUBLE_EQ(Time::unscaledTime(), kFrame * 17);
  Time::SetTimeScale(-2);  // counts as 0
  EXPECT_EQ(Time::timeScale(), 0);
  Step(3);
  EXPECT_DOUBLE_EQ(Time::deltaTimeAsDouble(), 0);
  EXPECT_DOUBLE_EQ(Time::unscaledDeltaTime(), kFrame);
}

TEST_F(TimeScaleTest, ANewWorldStartsAtScaleOne) {
  Time::SetTimeScale(3);
  World::Reset(std::make_unique<SteppingClock>(kFrame));
  Step(2);
  EXPECT_EQ(Time::timeScale(), 1);
  EXPECT_DOUBLE_EQ(Time::timeAsDouble(), 2 * kFrame);
}

}  // namespace
}  // namespace Engine::Testing
