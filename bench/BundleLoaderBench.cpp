// Speed of the bundle loader (run from a Release build).
//
//   BM_LoadWithFiveDependencies  AssetBundleLoader::Load of a bundle with 5 dependencies,
//                                all closed (every bundle is unloaded between iterations,
//                                outside the timing); reports the median per Load as
//                                median_us.
//   BM_StartupCollectionAndManifest
//                                AssetBundleLoader::Startup on 50 data files whose describe
//                                files list 2,000 bundles each, with a platform bundle whose
//                                manifest names all 100,000.
//   BM_StartupCollectionAndBinaryManifest
//                                the same, with the platform bundle as the packer writes it:
//                                the binary manifest beside the JSON one, read first.
//   BM_StartupCollectionOnly     AssetCollection::Startup on the same files (no manifest).
//   BM_ParseDescribeTexts        nlohmann-json parsing the same 50 describe texts, already
//                                descrambled in memory: the floor for start-up.
//   BM_ReadManifest              AssetBundleManifest::Parse of the manifest's text alone.
//   BM_ReadBinaryManifest        AssetBundleManifest::Parse of its binary form alone.
//   BM_ParseManifestText         nlohmann-json parsing that text into a document: the
//                                manifest is larger than all describe texts together, so
//                                start-up reads more than twice the text of the floor.
//   BM_TokenizeStartupTexts      nlohmann-json's SAX parser with a handler that keeps
//                                nothing, over the describe texts and the manifest: what
//                                its tokenizer alone costs for everything start-up reads.
//
// After the runs the program prints start-up / parse; the target is at most 1.25.
// The fixtures live in a temporary folder that is removed at exit. Describe files are
// written here by hand (the byte layout of core/AssetCollection.h), not by the packer.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/AssetBundleLoader.h"
#include "core/AssetCollection.h"
#include "core/utils/HashUtil.h"
#include "core/utils/JsonUtil.h"
#include "engine/assets/AssetBundleWriter.h"
#include "engine/platform/FileSystem.h"
#include "engine/scene/HostState.h"
#include "engine/scene/Log.h"

namespace {

namespace fs = std::filesystem;
using Velmora::Core::AssetBundleLoader;
using Velmora::Core::AssetCollection;
using Bytes = std::vector<uint8_t>;

constexpr int kDataFiles = 50;
constexpr int kBundlesPerFile = 2000;

const fs::path& Root() {
  static const fs::path root = fs::temp_directory_path() / ("velmora-bundle-bench-" + std::to_string(::getpid()));
  return root;
}

Bytes ToBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes DescribeFile(const std::string& json, const Bytes& key) {
  Bytes file{uint8_t(key.size())};
  Bytes scrambledKey = key;
  Velmora::Utils::HashUtil::XOR(scrambledKey, AssetCollection::FirstKey());
  file.insert(file.end(), scrambledKey.begin(), scrambledKey.end());
  Bytes text = ToBytes(json);
  Velmora::Utils::HashUtil::XOR(text, key);
  file.insert(file.end(), text.begin(), text.end());
  return file;
}

// Writes `path` (a 16-byte prefix, then `bundles` back to back) and its describe file;
// `extraItems` are listed with made-up offsets (start-up never opens them). Returns the JSON text.
std::string WriteDataFile(const fs::path& path, const std::vector<std::pair<std::string, Bytes>>& bundles,
                          const std::vector<std::string>& extraItems = {}) {
  const Bytes key = ToBytes("0123456789abcdef");
  Bytes data(key.size(), 0);
  nlohmann::json items = nlohmann::json::array();
  for (const auto& [name, bytes] : bundles) {
    items.push_back({{"key", name}, {"off", data.size() - key.size()}, {"len", bytes.size()}});
    data.insert(data.end(), bytes.begin(), bytes.end());
  }
  for (size_t i = 0; i < extraItems.size(); ++i)
    items.push_back({{"key", extraItems[i]}, {"off", 4096 * i}, {"len", 4096}});
  const std::string json = nlohmann::json{{"items", items}}.dump();
  Engine::WriteFileAtomically(path, data);
  Engine::WriteFileAtomically(fs::path(path.string() + AssetCollection::DesExt), DescribeFile(json, key));
  return json;
}

Bytes Bundle(const std::string& name) {
  return Engine::AssetBundleWriter(name).Add("data", Engine::AssetType::Text, std::string(256, 'x')).Write();
}

Bytes PlatformBundle(const Engine::AssetBundleManifest& manifest, bool withBinary = false) {
  Engine::AssetBundleWriter writer("Android");
  writer.Add("AssetBundleManifest", Engine::AssetType::Manifest, manifest.ToJson());
  if (withBinary) writer.Add("AssetBundleManifest.bin", Engine::AssetType::Manifest, manifest.ToBinary());
  return writer.Write();
}

// A fresh loader and an empty folder under the bench's root for one fixture.
fs::path Prepare(const std::string& folder) {
  Velmora::Utils::JsonUtil::InstallMapper();
  Engine::Log::SetConsoleEnabled(false);  // every open logs a line
  const fs::path path = Root() / folder;
  fs::remove_all(path);
  fs::create_directories(path);
  Engine::HostState::MakeFresh();
  AssetBundleLoader::Platform = "Android";
  AssetBundleLoader::SetDownloadDir(path.string());
  return path;
}

// --- Load with dependencies ------------------------------------------------------

void BM_LoadWithFiveDependencies(benchmark::State& state) {
  const fs::path folder = Prepare("load");
  const std::vector<std::string> dependencies{"app/atlas/a", "app/atlas/b", "app/font", "app/ui/common",
                                              "app/audio"};
  auto manifest = Engine::AssetBundleManifest::Create({{"app/ui/main", dependencies}});
  std::vector<std::pair<std::string, Bytes>> bundles{{"Android", PlatformBundle(*manifest)},
                                                     {"app/ui/main", Bundle("app/ui/main")}};
  for (const auto& name : dependencies) bundles.emplace_back(name, Bundle(name));
  const fs::path file = folder / "load.dat";
  WriteDataFile(file, bundles);
  AssetBundleLoader& loader = AssetBundleLoader::Instance();
  loader.Startup({file.string()});

  std::vector<double> micros;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    Engine::AssetBundle* bundle = loader.Load("app/ui/main");
    const auto stop = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(bundle);
    if (!bundle) state.SkipWithError("the bundle did not open");
    const double seconds = std::chrono::duration<double>(stop - start).count();
    state.SetIterationTime(seconds);
    micros.push_back(seconds * 1e6);
    loader.UnLoadAll(std::nullopt, true);
  }
  std::nth_element(micros.begin(), micros.begin() + micros.size() / 2, micros.end());
  state.counters["median_us"] = micros.empty() ? 0 : micros[micros.size() / 2];
}
BENCHMARK(BM_LoadWithFiveDependencies)->UseManualTime()->Unit(benchmark::kMicrosecond);

// --- Start-up -------------------------------------------------------------------------

struct StartupFixture {
  std::vector<std::string> files;
  std::vector<std::string> binaryFiles;  // the same, the first with the binary manifest beside the JSON one
  std::vector<std::string> texts;  // the describe texts, descrambled
  std::string manifest;            // the manifest asset's text
  std::string binaryManifest;      // its binary form
};

const StartupFixture& Startup() {
  static const StartupFixture fixture = [] {
    const fs::path folder = Prepare("startup");
    StartupFixture made;
    std::vector<std::vector<std::string>> names(kDataFiles);
    std::vector<std::pair<std::string, std::vector<std::string>>> entries;
    for (int f = 0; f < kDataFiles; ++f) {
      for (int b = 0; b < kBundlesPerFile; ++b) {
        char name[64];
        std::snprintf(name, sizeof name, "app/pack%02d/bundle_%04d", f, b);
        names[f].push_back(name);
        // A few dependencies each, as a release has: the pack's shared bundle and a neighbour.
        std::vector<std::string> dependencies;
        if (b > 0) dependencies.push_back(names[f][0]);
        if (b > 1) dependencies.push_back(names[f][b - 1]);
        entries.emplace_back(name, std::move(dependencies));
      }
    }
    const auto manifest = Engine::AssetBundleManifest::Create(std::move(entries));
    made.manifest = manifest->ToJson();
    made.binaryManifest = manifest->ToBinary();
    for (int f = 0; f < kDataFiles; ++f) {
      const fs::path path = folder / ("res" + std::to_string(f) + ".dat");
      std::vector<std::pair<std::string, Bytes>> bundles;
      if (f == 0) bundles.emplace_back("Android", PlatformBundle(*manifest));
      made.texts.push_back(WriteDataFile(path, bundles, names[f]));
      made.files.push_back(path.string());
      made.binaryFiles.push_back(path.string());
    }
    const fs::path binaryFirst = folder / "res0-binary.dat";
    WriteDataFile(binaryFirst, {{"Android", PlatformBundle(*manifest, true)}}, names[0]);
    made.binaryFiles[0] = binaryFirst.string();
    return made;
  }();
  return fixture;
}

void RunStartup(benchmark::State& state, const std::vector<std::string>& files) {
  AssetBundleLoader& loader = AssetBundleLoader::Instance();
  AssetBundleLoader::Platform = "Android";
  for (auto _ : state) {
    loader.Startup(files);
    if (!loader.manifest || loader.assetCollection->Count() != kDataFiles * kBundlesPerFile + 1 ||
        loader.abNames.size() != size_t{kDataFiles} * kBundlesPerFile)
      state.SkipWithError("start-up did not read every describe file and the manifest");
    benchmark::DoNotOptimize(loader.abNames.size());
  }
}

void BM_StartupCollectionAndManifest(benchmark::State& state) { RunStartup(state, Startup().files); }
BENCHMARK(BM_StartupCollectionAndManifest)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_StartupCollectionAndBinaryManifest(benchmark::State& state) { RunStartup(state, Startup().binaryFiles); }
BENCHMARK(BM_StartupCollectionAndBinaryManifest)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_StartupCollectionOnly(benchmark::State& state) {
  const StartupFixture& fixture = Startup();
  for (auto _ : state) {
    AssetCollection collection;
    collection.Startup(fixture.files, {});
    benchmark::DoNotOptimize(collection.Count());
  }
}
BENCHMARK(BM_StartupCollectionOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ParseDescribeTexts(benchmark::State& state) {
  const StartupFixture& fixture = Startup();
  for (auto _ : state) {
    for (const std::string& text : fixture.texts) {
      nlohmann::json parsed = nlohmann::json::parse(text);
      benchmark::DoNotOptimize(parsed);
    }
  }
}
BENCHMARK(BM_ParseDescribeTexts)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ReadManifest(benchmark::State& state) {
  const StartupFixture& fixture = Startup();
  std::string error;
  for (auto _ : state) {
    auto manifest = Engine::AssetBundleManifest::Parse(fixture.manifest, error);
    if (!manifest) state.SkipWithError("the manifest did not parse");
    benchmark::DoNotOptimize(manifest);
  }
}
BENCHMARK(BM_ReadManifest)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ReadBinaryManifest(benchmark::State& state) {
  const StartupFixture& fixture = Startup();
  std::string error;
  for (auto _ : state) {
    auto manifest = Engine::AssetBundleManifest::Parse(fixture.binaryManifest, error);
    if (!manifest) state.SkipWithError("the binary manifest did not parse");
    benchmark::DoNotOptimize(manifest);
  }
}
BENCHMARK(BM_ReadBinaryManifest)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ParseManifestText(benchmark::State& state) {
  const StartupFixture& fixture = Startup();
  for (auto _ : state) {
    nlohmann::json parsed = nlohmann::json::parse(fixture.manifest);
    benchmark::DoNotOptimize(parsed);
  }
}
BENCHMARK(BM_ParseManifestText)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Accepts every event and keeps nothing.
struct IgnoreAll {
  bool null() { return true; }
  bool boolean(bool) { return true; }
  bool number_integer(int64_t) { return true; }
  bool number_unsigned(uint64_t) { return true; }
  bool number_float(double, const std::string&) { return true; }
  bool string(std::string&) { return true; }
  bool binary(nlohmann::json::binary_t&) { return true; }
  bool start_object(size_t) { return true; }
  bool key(std::string&) { return true; }
  bool end_object() { return true; }
  bool start_array(size_t) { return true; }
  bool end_array() { return true; }
  bool parse_error(size_t, const std::string&, const nlohmann::detail::exception&) { return false; }
};

void BM_TokenizeStartupTexts(benchmark::State& state) {
  const StartupFixture& fixture = Startup();
  for (auto _ : state) {
    bool read = true;
    IgnoreAll ignore;
    for (const std::string& text : fixture.texts) read &= nlohmann::json::sax_parse(text, &ignore);
    read &= nlohmann::json::sax_parse(fixture.manifest, &ignore);
    if (!read) state.SkipWithError("a text did not parse");
  }
}
BENCHMARK(BM_TokenizeStartupTexts)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Keeps each run's time per iteration so that main can print the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && run.iterations > 0)
        seconds[run.benchmark_name()] = run.real_accumulated_time / double(run.iterations);
  }
  std::map<std::string, double> seconds;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::error_code ignored;
  fs::remove_all(Root(), ignored);

  auto time = [&](const std::string& prefix) -> double {
    for (const auto& [name, seconds] : reporter.seconds)
      if (name.starts_with(prefix + "/")) return seconds;
    return 0;
  };
  const double parse = time("BM_ParseDescribeTexts");
  for (const char* startup :
       {"BM_StartupCollectionAndManifest", "BM_StartupCollectionAndBinaryManifest", "BM_StartupCollectionOnly"})
    if (parse > 0 && time(startup) > 0)
      std::printf("%s / BM_ParseDescribeTexts = %.2f (target: at most 1.25)\n", startup, time(startup) / parse);
  if (parse > 0 && time("BM_TokenizeStartupTexts") > 0)
    std::printf("BM_TokenizeStartupTexts / BM_ParseDescribeTexts = %.2f (no start-up on nlohmann-json gets below)\n",
                time("BM_TokenizeStartupTexts") / parse);
  return 0;
}
