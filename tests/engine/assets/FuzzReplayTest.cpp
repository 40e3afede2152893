// Replays every input the bundle fuzzer ever crashed on (tests/data/fuzz/bundle/),
// and its seeds, through the fuzzer's own code path; each must now pass
// without a fault (the sanitizer build catches what a plain build would not).
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/platform/FileSystem.h"
#include "tests/engine/assets/BundleExercise.h"
#include "tests/support/EngineTest.h"

namespace Engine::Testing {
namespace {

class BundleFuzzReplayTest : public EngineTest {};

TEST_F(BundleFuzzReplayTest, SeedsOpenAndGiveTheirAssets) {
  for (const auto& seed : SeedBundles()) ExerciseBundleBytes(seed);
  EXPECT_EQ(log.Count(LogLevel::Error), 0) << log.Text();
  EXPECT_TRUE(AssetBundle::GetAllLoadedAssetBundles().empty());
  EXPECT_EQ(AssetStore::registeredCount(), 0u);
}

TEST_F(BundleFuzzReplayTest, StoredInputsAreReadWithoutFaults) {
  const std::filesystem::path folder = std::filesystem::path(VELMORA_SOURCE_DIR) / "tests/data/fuzz/bundle";
  ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
  int replayed = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (!entry.is_regular_file() || entry.path().extension() == ".md") continue;
    auto bytes = ReadWholeFile(entry.path());
    ASSERT_TRUE(bytes) << entry.path();
    SCOPED_TRACE(entry.path().filename().string());
    ExerciseBundleBytes(*bytes);
    ++replayed;
  }
  EXPECT_GT(replayed, 0) << "no stored inputs in " << folder;
}

}  // namespace
}  // namespace Engine::Testing
