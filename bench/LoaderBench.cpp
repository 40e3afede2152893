// The loader's cost of one text resource from a closed bundle (Release build).
//
//   BM_LoadTextFromClosedBundle   Loader::LoadText of a 1 KiB text whose bundle is
//                                 closed: name derivation, the bundle loader's name
//                                 resolution, opening the bundle in place inside its
//                                 data file (header and table read), and decoding the
//                                 one asset. The bundle is unloaded again between
//                                 iterations, outside the timing. Figure: time per
//                                 iteration in microseconds.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/AssetBundleLoader.h"
#include "core/Loader.h"
#include "core/utils/JsonUtil.h"
#include "engine/assets/AssetBundleManifest.h"
#include "engine/assets/AssetBundleWriter.h"
#include "engine/assets/AssetStore.h"
#include "engine/platform/FileSystem.h"
#include "engine/platform/Settings.h"
#include "engine/scene/HostState.h"
#include "engine/scene/Log.h"
#include "engine/scene/World.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using Velmora::Loader;
using Velmora::Core::AssetBundleLoader;

// The describe file of `items` (bundle name, offset): the per-file key scrambled with
// the first key, then the JSON list scrambled with the per-file key.
Bytes DescribeFile(const std::vector<std::pair<std::string, size_t>>& items, const Bytes& key) {
  nlohmann::json list = {{"items", nlohmann::json::array()}};
  for (const auto& [name, offset] : items) list["items"].push_back({{"key", name}, {"off", offset}, {"len", 0}});
  const std::string text = list.dump();
  const Bytes firstKey = Velmora::Core::AssetCollection::FirstKey();
  Bytes out{static_cast<uint8_t>(key.size())};
  for (size_t i = 0; i < key.size(); ++i) out.push_back(key[i] ^ firstKey[i % firstKey.size()]);
  for (size_t i = 0; i < text.size(); ++i) out.push_back(static_cast<uint8_t>(text[i]) ^ key[i % key.size()]);
  return out;
}

// A data folder with the platform bundle and "app/configs", whose text
// "assets/app/configs/bench/text.json" is 1 KiB; the bundle loader started on it.
class Fixture {
 public:
  Fixture() : root_(fs::temp_directory_path() / ("velmora-loader-bench-" + std::to_string(::getpid()))) {
    Engine::Log::SetConsoleEnabled(false);  // one info line per bundle open
    Engine::World::Reset();
    Velmora::Utils::JsonUtil::InstallMapper();
    fs::create_directories(root_);
    Engine::Settings settings = Engine::Settings::Current();
    settings.dataFolder = root_.string();
    settings.packagedFolder = root_.string();
    Engine::Settings::Install(settings);

    const Bytes platform =
        Engine::AssetBundleWriter("Android")
            .Add("AssetBundleManifest", Engine::AssetType::Manifest,
                 Engine::AssetBundleManifest::Create({{"app/configs", {}}})->ToJson())
            .Write();
    const Bytes configs = Engine::AssetBundleWriter("app/configs")
                              .Add("assets/app/configs/bench/text.json", Engine::AssetType::Text,
                                   Bytes(1024, static_cast<uint8_t>('x')))
                              .Write();
    const Bytes key = {0x11, 0x22, 0x33};
    Bytes data(key.size(), 0);
    data.insert(data.end(), platform.begin(), platform.end());
    data.insert(data.end(), configs.begin(), configs.end());
    const std::string path = (root_ / "res.dat").string();
    Engine::WriteFileAtomically(path, data);
    Engine::WriteFileAtomically(path + ".des", DescribeFile({{"Android", 0}, {"app/configs", platform.size()}}, key));

    Engine::HostState::MakeFresh();
    AssetBundleLoader::Platform = "Android";
    AssetBundleLoader::IsUsing = true;
    AssetBundleLoader::Instance().Startup({path});
  }
  ~Fixture() {
    AssetBundleLoader::Instance().UnLoadAll(std::nullopt, true);
    Engine::HostState::MakeFresh();
    Engine::AssetStore::Clear();
    fs::remove_all(root_);
  }

 private:
  fs::path root_;
};

void BM_LoadTextFromClosedBundle(benchmark::State& state) {
  Fixture fixture;
  if (!Loader::LoadText("bench/text", ".json")) {
    state.SkipWithError("the fixture bundle does not load");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    AssetBundleLoader::Instance().UnLoadAll(std::nullopt, true);
    Engine::AssetStore::UnloadUnusedAssets();
    state.ResumeTiming();
    auto text = Loader::LoadText("bench/text", ".json");
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_LoadTextFromClosedBundle)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
