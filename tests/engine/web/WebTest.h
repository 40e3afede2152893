#pragma once
// The fixture of the web request tests: a fresh world, a private temporary
// folder, the settings record restored afterwards, and frame loops that wait
// for a request.
//
// Engine time is still stepped frame by frame; each frame also sleeps a
// millisecond so the loopback server's thread gets to answer. Loops are bounded
// by a number of frames, never by a duration.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "engine/platform/Settings.h"
#include "engine/web/WebRequest.h"
#include "tests/support/EngineTest.h"

namespace Engine::Testing {

class WebTest : public EngineTest {
 protected:
  static constexpr int kMaxFrames = 4000;

  WebTest() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velmora-web-XXXXXX").string();
    if (::mkdtemp(pattern.data())) folder = pattern;
  }
  ~WebTest() override {
    Settings::Install(savedSettings_);
    std::error_code ignored;
    if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
  }

  static void StepFrame() {
    World::Get().Step();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Steps until `done()` holds; false if it still does not after kMaxFrames.
  template <class Condition>
  static bool StepUntil(Condition done) {
    for (int frame = 0; frame < kMaxFrames; ++frame) {
      if (done()) return true;
      StepFrame();
    }
    return done();
  }
  static bool WaitUntilDone(const WebRequest& request) {
    return StepUntil([&] { return request.isDone(); });
  }
  static void UseCaBundle(const std::filesystem::path& path) {
    Settings settings = Settings::Current();
    settings.caBundle = path.string();
    Settings::Install(settings);
  }

  std::filesystem::path folder;

 private:
  Settings savedSettings_ = Settings::Current();
};

}  // namespace Engine::Testing
