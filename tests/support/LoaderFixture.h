#pragma once
// A loader serving real bundles: each test packs the bundles it needs into one
// data file (with its describe file and a platform bundle holding the manifest)
// in a temporary data folder, and the bundle loader starts on it, in use.
// Everything the host keeps between calls is made fresh around each test.
#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/AssetBundleLoader.h"
#include "core/Loader.h"
#include "core/utils/JsonUtil.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetBundleManifest.h"
#include "engine/assets/AssetBundleWriter.h"
#include "engine/assets/AssetStore.h"
#include "engine/assets/ImageDecoder.h"
#include "engine/assets/SpriteAtlasManager.h"
#include "engine/platform/FileSystem.h"
#include "engine/platform/Settings.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/HostState.h"
#include "engine/scene/GarbageCollection.h"
#include "tests/support/EngineTest.h"
#include "tools/DescribeFile.h"

namespace Velmora::Testing {

using Bytes = std::vector<uint8_t>;

struct TestAsset {
  std::string name;  // the asset name inside the bundle, e.g. "assets/app/configs/a.json"
  Engine::AssetType type;
  Bytes bytes;
};
struct TestBundle {
  std::string name;
  std::vector<TestAsset> assets;
};

inline Bytes Stored(std::string_view text) { return Bytes(text.begin(), text.end()); }

// A PNG of one colour.
inline Bytes Png(int width, int height, Engine::Color32 colour = {255, 255, 255, 255}) {
  auto texture = Engine::Texture2D::Create(width, height, Engine::TextureFormat::RGBA32);
  std::vector<Engine::Color32> pixels(static_cast<size_t>(width) * height, colour);
  texture->SetPixels32(pixels);
  return Engine::EncodeToPNG(*texture);
}

// A 16-bit mono WAV of `samples` silent frames.
inline Bytes Wav(uint32_t samples = 4, uint32_t frequency = 8000) {
  Bytes out;
  auto put = [&](uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
  };
  auto tag = [&](const char* four) { out.insert(out.end(), four, four + 4); };
  const uint32_t dataBytes = samples * 2;
  tag("RIFF"), put(36 + dataBytes, 4), tag("WAVE");
  tag("fmt "), put(16, 4), put(1, 2), put(1, 2), put(frequency, 4), put(frequency * 2, 4), put(2, 2), put(16, 2);
  tag("data"), put(dataBytes, 4);
  out.resize(out.size() + dataBytes, 0);
  return out;
}

class LoaderFixture : public Engine::Testing::EngineTest {
 protected:
  LoaderFixture() : savedSettings(Engine::Settings::Current()) {
    Utils::JsonUtil::InstallMapper();
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    root = std::filesystem::temp_directory_path() /
           ("velmora-loader-" + std::to_string(::getpid()) + "-" + test->test_suite_name() + "-" + test->name());
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "packaged");
    std::filesystem::create_directories(root / "data");
    Engine::Settings settings = savedSettings;
    settings.packagedFolder = (root / "packaged").string();
    settings.dataFolder = (root / "data").string();
    Engine::Settings::Install(settings);
    ResetState();
  }
  ~LoaderFixture() override {
    ResetState();
    Engine::Settings::Install(savedSettings);
    std::filesystem::remove_all(root);
  }

  // Serves `bundles` from one data file; the manifest lists them and the `absent`
  // names (known to the manifest, missing from the data file). The log is cleared after.
  void Serve(const std::vector<TestBundle>& bundles, const std::vector<std::string>& absent = {}) {
    std::vector<std::pair<std::string, std::vector<std::string>>> names;
    for (const TestBundle& bundle : bundles) names.push_back({bundle.name, {}});
    for (const std::string& name : absent) names.push_back({name, {}});

    std::vector<std::pair<std::string, Bytes>> packed;
    packed.emplace_back("Android", Engine::AssetBundleWriter("Android")
                                       .Add("AssetBundleManifest", Engine::AssetType::Manifest,
                                            Engine::AssetBundleManifest::Create(names)->ToJson())
                                       .Write());
    for (const TestBundle& bundle : bundles) {
      Engine::AssetBundleWriter writer(bundle.name);
      for (const TestAsset& asset : bundle.assets) writer.Add(asset.name, asset.type, asset.bytes);
      packed.emplace_back(bundle.name, writer.Write());
    }

    const Bytes key = Tools::FreshDescribeKey(5);
    Bytes data(key.size(), 0);
    std::vector<Core::AssetDescribeItem> items;
    for (const auto& [name, bytes] : packed) {
      items.push_back({name, static_cast<int32_t>(data.size() - key.size()), static_cast<int32_t>(bytes.size())});
      data.insert(data.end(), bytes.begin(), bytes.end());
    }
    const std::string path = (root / "data" / "res.dat").string();
    Engine::WriteFileAtomically(path, data);
    Engine::WriteFileAtomically(path + Core::AssetCollection::DesExt,
                                Tools::EncodeDescribeFile(items, key, Core::AssetCollection::FirstKey()));
    Core::AssetBundleLoader::Instance().Startup({path});
    log.Clear();
  }

  // How many opens of `bundle` the bundle loader logged since the last Clear (failed ones included).
  int Opens(const std::string& bundle) const {
    return log.Count(Engine::LogLevel::Info, "[AssetBundleLoader] " + bundle + " -> ");
  }
  static bool IsOpen(const std::string& bundle) {
    auto& map = Core::AssetBundleLoader::Instance().abMap;
    auto it = map.find(bundle);
    return it != map.end() && it->second;
  }

  std::filesystem::path root;

 private:
  void ResetState() {
    for (Engine::AssetBundle* bundle : Engine::AssetBundle::GetAllLoadedAssetBundles()) bundle->Unload(true);
    Engine::HostState::MakeFresh();
    Core::AssetBundleLoader::Platform = "Android";
    Core::AssetBundleLoader::IsUsing = true;
    Engine::SpriteAtlasManager::Clear();
    Engine::AssetStore::Clear();
    Engine::GarbageCollection::SetCollector({});
  }
  Engine::Settings savedSettings;
};

}  // namespace Velmora::Testing
