#pragma once
// Fixture for the asset tests: a fresh world and asset state per test, and a
// temporary folder.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetStore.h"
#include "engine/assets/SpriteAtlasManager.h"
#include "engine/platform/FileSystem.h"
#include "engine/render/Texture2D.h"
#include "tests/engine/assets/StoredForms.h"
#include "tests/support/EngineTest.h"

namespace Engine::Testing {

class AssetTest : public EngineTest {
 protected:
  AssetTest() {
    folder_ = std::filesystem::temp_directory_path() /
              ("velmora-assets-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  ~AssetTest() override {
    AssetBundle::UnloadAllAssetBundles(true);
    AssetStore::Clear();
    SpriteAtlasManager::Clear();
    std::filesystem::remove_all(folder_);
  }

  std::filesystem::path Path(const std::string& name) const { return folder_ / name; }

  // Writes `bundle` into a file after `prefix` junk bytes and before `suffix` junk bytes.
  std::filesystem::path WriteAtOffset(const std::string& name, const std::vector<uint8_t>& bundle, size_t prefix,
                                      size_t suffix = 0) const {
    std::vector<uint8_t> file(prefix, 0xA5);
    file.insert(file.end(), bundle.begin(), bundle.end());
    file.insert(file.end(), suffix, 0x5A);
    WriteFileAtomically(Path(name), std::span<const uint8_t>(file));
    return Path(name);
  }

 private:
  std::filesystem::path folder_;
};

}  // namespace Engine::Testing
