#pragma once
// A fresh world for every test, stepped by hand with a fixed frame of 1/8 s
// (exact in binary, so engine times compare exactly).
#include <gtest/gtest.h>

#include "engine/scene/Log.h"
#include "engine/scene/World.h"

namespace Engine::Testing {

class EngineTest : public ::testing::Test {
 protected:
  static constexpr double kFrame = 0.125;
  // In the constructor, so that members of derived fixtures can create objects.
  EngineTest() { World::Reset(std::make_unique<SteppingClock>(kFrame)); }
  ~EngineTest() override { World::Reset(); }
  static void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) World::Get().Step();
  }
  LogCapture log;
};

}  // namespace Engine::Testing
