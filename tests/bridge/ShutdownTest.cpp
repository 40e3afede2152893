// The host's one shutdown: the world ends inside Shutdown, with the script
// runtime whole (the Game bridge's OnDestroy reaches the script), and what the
// script holds through handles is released.
#include "bridge/Shutdown.h"

#include <gtest/gtest.h>

#include <memory>

#include "bridge/ScriptApi.h"
#include "engine/scene/World.h"
#include "tests/support/GameBridgeFixture.h"

namespace Velmora::Testing {
namespace {

class ShutdownTest : public BridgeTest {};

TEST_F(ShutdownTest, EndsTheWorldAndReleasesWhatTheScriptHolds) {
  CreateBridge("Recorder");
  Step();
  bool released = false;
  Engine::ScriptObject owner = Engine::ScriptObject::FromString("owner");
  ScriptApi::Hold(owner.get(), std::shared_ptr<int>(new int(7), [&](int* held) {
                    delete held;
                    released = true;
                  }));
  ClearJournal();

  Shutdown();

  EXPECT_EQ(Journal(), "OnDestroy");
  EXPECT_TRUE(Engine::World::Get().roots().empty());
  EXPECT_TRUE(released);
  EXPECT_EQ(ScriptApi::HeldCount(), 0u);
}

}  // namespace
}  // namespace Velmora::Testing
