/*
 * Drives coroutines through whole frames and checks when each one resumes. StartRoutine runs the
 * body at once up to its first wait; after that Step() advances the frames, and the host's Update
 * and LateUpdate entries in the shared trace show where in a frame a resumption fell. Destroying
 * the host or deactivating its object ends its routines.
 */
#include "engine/scene/Routine.h"

#include <stdexcept>

#include "engine/scene/SceneObject.h"
#include "tests/support/EngineTest.h"

namespace Engine::Testing {
namespace {

// Outlives each test, so SetUp clears it; otherwise entries of one test would show up in the next.
std::vector<std::string> trace;

class Host : public Behaviour {
 public:
  using Behaviour::StartRoutine;

 protected:
  void Update() override { trace.push_back("Update"); }
  void LateUpdate() override { trace.push_back("LateUpdate"); }
};

struct Flag : AsyncOperation {
  bool done = false;
  bool isDone() const override { return done; }
};

std::string At(const char* what) { return std::string(what) + "@" + std::to_string(Time::frameCount()); }

// Goes through four kinds of wait in turn. The flag is held by reference and must outlive the
// routine.
Routine Waits(Flag& flag) {
  trace.push_back(At("begin"));
  co_await NextFrame{};
  trace.push_back(At("next"));
  co_await EndOfFrame{};
  trace.push_back(At("end"));
  co_await Seconds{0.25};
  trace.push_back(At("seconds"));
  co_await flag;
  trace.push_back(At("operation"));
}

Routine Child(int& steps) {
  ++steps;
  co_await NextFrame{};
  ++steps;
}

Routine Parent(int& steps) {
  co_await Child(steps);
  trace.push_back(At("child done"));
  co_await Child(steps);
  trace.push_back(At("again"));
}

Routine Forever() {
  for (;;) {
    trace.push_back(At("tick"));
    co_await NextFrame{};
  }
}

// The wait comes first, so the error is raised while a frame runs and not inside StartRoutine.
Routine Throws() {
  co_await NextFrame{};
  throw std::runtime_error("routine broke");
}

class RoutineTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    trace.clear();
  }
  Host& host = SceneObject::Create("Host").AddBehaviour<Host>();
};

TEST_F(RoutineTest, WaitsResumeAtTheirPlaceInTheFrame) {
  Flag flag;
  host.StartRoutine(Waits(flag));
  EXPECT_EQ(trace, (std::vector<std::string>{"begin@0"}));  // runs at once up to the first wait
  Step(4);  // frames at 0.125 s steps: the 0.25 s wait begins at 0.125 and ends at 0.375
  flag.done = true;
  Step();
  // After the opening entry there is one row per step, frames 1 to 5. Waits resume between Update
  // and LateUpdate, except EndOfFrame, which resumes after LateUpdate. The flag is set after frame
  // 4, so the operation is seen in frame 5.
  EXPECT_EQ(trace, (std::vector<std::string>{"begin@0",                                     //
                                              "Update", "next@1", "LateUpdate", "end@1",     //
                                              "Update", "LateUpdate",                        //
                                              "Update", "seconds@3", "LateUpdate",           //
                                              "Update", "LateUpdate",                        //
                                              "Update", "operation@5", "LateUpdate"}));
}

TEST_F(RoutineTest, AChildRoutineRunsToItsEndBeforeTheParentGoesOn) {
  int steps = 0;
  host.StartRoutine(Parent(steps));
  // Counts 1 when the first child starts; frame 1 ends that child (2) and starts the second (3);
  // frame 2 ends the second (4).
  EXPECT_EQ(steps, 1);
  Step();
  EXPECT_EQ(steps, 3);  // first child ended, parent went on at once into the second
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "child done@1"), 1);
  Step();
  EXPECT_EQ(steps, 4);
  EXPECT_EQ(trace.back(), "LateUpdate");
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "again@2"), 1);
}

TEST_F(RoutineTest, StopsWithItsBehaviourOrObject) {
  host.StartRoutine(Forever());
  Step();
  host.sceneObject().SetActive(false);
  trace.clear();
  Step(2);
  EXPECT_TRUE(trace.empty());

  host.sceneObject().SetActive(true);
  RoutineId id = host.StartRoutine(Forever());
  host.StopRoutine(id);
  Step();
  // Frame 4 would hold a tick if either the stopped routine or the one cut off by SetActive(false)
  // were still running.
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "tick@4"), 0);

  int steps = 0;
  host.StartRoutine(Parent(steps));
  Destroy(host);
  Step(3);
  EXPECT_EQ(steps, 1);  // the child was never resumed
}

TEST_F(RoutineTest, InactiveBehaviourCannotStartRoutines) {
  host.sceneObject().SetActive(false);
  // A refused start answers id 0 and does not run the body, not even to its first tick.
  EXPECT_EQ(host.StartRoutine(Forever()), 0u);
  EXPECT_TRUE(trace.empty());
  EXPECT_EQ(log.Count(LogLevel::Error, "Host"), 1);
}

TEST_F(RoutineTest, AnErrorEndsOnlyThatRoutine) {
  host.StartRoutine(Throws());
  host.StartRoutine(Forever());
  Step(3);
  EXPECT_EQ(log.Count(LogLevel::Error, "routine broke"), 1);
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "tick@3"), 1);
}

TEST_F(RoutineTest, RepeatingCallsRunOnEngineTimeUntilCancelled) {
  std::vector<int64_t> frames;
  InvokeId id = host.InvokeRepeating([&] { frames.push_back(Time::frameCount()); }, 0.25f, 0.375f);
  int once = 0;
  host.Invoke([&] { ++once; }, 0);
  Step(8);  // due at 0.25, 0.625 and 1.0 s: frames 2, 5 and 8
  EXPECT_EQ(frames, (std::vector<int64_t>{2, 5, 8}));
  EXPECT_EQ(once, 1);
  EXPECT_TRUE(host.IsInvoking());
  host.CancelInvoke(id);
  EXPECT_FALSE(host.IsInvoking());
  // The next call would have been due at 1.375 s, frame 11, inside these 5 frames.
  Step(5);
  EXPECT_EQ(frames.size(), 3u);

  host.InvokeRepeating([&] { frames.push_back(0); }, 0, 0.125f);
  Destroy(host);
  Step(3);
  EXPECT_EQ(frames.size(), 3u);
}

}  // namespace
}  // namespace Engine::Testing
