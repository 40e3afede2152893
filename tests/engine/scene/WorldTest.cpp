/*
 * Checks that the frame hooks of a World can be added and removed from inside a running hook
 * without upsetting the pass under way.
 */
#include "engine/scene/World.h"

#include <string>
#include <vector>

#include "tests/support/EngineTest.h"

namespace Engine::Testing {
namespace {

using WorldTest = EngineTest;

TEST_F(WorldTest, FrameHooksMayAddAndRemoveHooksWhileTheyRun) {
  std::vector<std::string> calls;
  World& world = World::Get();
  World::HookId once = 0;
  // The lambda reads once by reference, and the assignment is done before Step() runs it, so it
  // removes its own id. The hook it adds to the same phase still runs in the same frame.
  once = world.AddFrameHook(FramePhase::BeforeUpdate, [&, text = std::string(64, 'o')] {
    calls.push_back("once");
    world.RemoveFrameHook(once);  // itself, while it runs
    world.AddFrameHook(FramePhase::BeforeUpdate, [&] { calls.push_back("added"); });
    EXPECT_EQ(text, std::string(64, 'o'));  // its own state is still there
  });
  const World::HookId removed = world.AddFrameHook(FramePhase::AfterFrame, [&] { calls.push_back("removed"); });
  world.AddFrameHook(FramePhase::AfterFrame, [&] { calls.push_back("after"); });

  world.RemoveFrameHook(removed);
  Step();
  EXPECT_EQ(calls, (std::vector<std::string>{"once", "added", "after"}));
  calls.clear();
  Step();
  EXPECT_EQ(calls, (std::vector<std::string>{"added", "after"}));
}

}  // namespace
}  // namespace Engine::Testing
