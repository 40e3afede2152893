// Opening a large bundle in place (Release build).
//
//   BM_OpenLargeBundleInPlace   opens a 200 MiB bundle that starts 4 KiB into a
//                               data file, then unloads it. Opening reads only
//                               the header and the table, so the counter
//                               "rss_growth_KiB" (resident set after the first
//                               open minus before, from /proc/self/statm) must
//                               stay well under 2 MiB; the run is marked failed
//                               otherwise. The time is the time to open.
//   BM_FirstLoadOfOneAsset      the first LoadAsset of a 1 MiB asset of that
//                               bundle: one read of its bytes and the decode.
//   BM_FirstLoadOfCompressedJson  the first LoadAsset of a 1 MiB JSON text
//                               stored zstd-compressed, against the same text
//                               stored plain in the same iteration: counters
//                               "stored_us", "compressed_us", "load_ratio"
//                               (goal <= 2) and "size_ratio" (plain / stored
//                               length, goal >= 3). Its time is the compressed load.
//                               /warm: the files are in the page cache; /cold:
//                               each file's cached pages are dropped before its
//                               load, as on a device's first start, so the load
//                               reads from storage.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetBundleWriter.h"
#include "engine/assets/AssetStore.h"
#include "engine/assets/TextAsset.h"

namespace {

using namespace Engine;

constexpr uint64_t kPrefix = 4096;
constexpr int kAssets = 200;
constexpr size_t kAssetSize = 1 << 20;

long ResidentPages() {
  long size = 0, resident = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &size, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return resident;
}

std::string* dataFile = nullptr;  // removed at exit

// The data file, written once per run: 4 KiB of other data, then the bundle.
const std::filesystem::path& LargeBundle() {
  static const std::filesystem::path path = [] {
    auto file = std::filesystem::temp_directory_path() / ("velmora-bench-" + std::to_string(::getpid()) + ".data");
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<uint8_t> prefix(kPrefix, 0xEE);
    bool ok = ::write(fd, prefix.data(), prefix.size()) == static_cast<ssize_t>(prefix.size());
    {
      AssetBundleWriter writer("bench/large");
      for (int i = 0; i < kAssets; ++i)
        writer.Add("asset" + std::to_string(i), AssetType::Text, std::vector<uint8_t>(kAssetSize, 'a' + i % 26));
      std::vector<uint8_t> bytes = writer.Write();
      for (size_t done = 0; ok && done < bytes.size();) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        ok = n > 0;
        done += n > 0 ? static_cast<size_t>(n) : 0;
      }
    }  // the 200 MiB buffer is freed here, before anything is measured
    ::close(fd);
    if (!ok) std::fprintf(stderr, "cannot write %s\n", file.c_str());
    dataFile = new std::string(file.string());
    std::atexit([] { std::filesystem::remove(*dataFile); });
    return file;
  }();
  return path;
}

void BM_OpenLargeBundleInPlace(benchmark::State& state) {
  const auto& path = LargeBundle();
  const long before = ResidentPages();
  AssetBundle* first = AssetBundle::LoadFromFile(path, 0, kPrefix);
  const long after = ResidentPages();
  if (!first) {
    state.SkipWithError("the bundle did not open");
    return;
  }
  first->Unload(true);
  const double growthKiB = static_cast<double>(after - before) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / 1024;

  for (auto _ : state) {
    AssetBundle* bundle = AssetBundle::LoadFromFile(path, 0, kPrefix);
    benchmark::DoNotOptimize(bundle);
    bundle->Unload(true);
  }
  state.counters["rss_growth_KiB"] = growthKiB;
  state.counters["bundle_MiB"] = static_cast<double>(kAssets * kAssetSize) / (1 << 20);
  if (growthKiB >= 2048) state.SkipWithError("opening raised the resident set by 2 MiB or more");
}
BENCHMARK(BM_OpenLargeBundleInPlace)->Unit(benchmark::kMicrosecond);

void BM_FirstLoadOfOneAsset(benchmark::State& state) {
  AssetBundle* bundle = AssetBundle::LoadFromFile(LargeBundle(), 0, kPrefix);
  if (!bundle) {
    state.SkipWithError("the bundle did not open");
    return;
  }
  int i = 0;
  for (auto _ : state) {
    auto text = bundle->LoadAsset<TextAsset>("asset" + std::to_string(i++ % kAssets));
    benchmark::DoNotOptimize(text);
    state.PauseTiming();
    bundle->Unload(true);  // so that the next load reads again
    AssetStore::UnloadUnusedAssets();
    bundle = AssetBundle::LoadFromFile(LargeBundle(), 0, kPrefix);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kAssetSize));
  if (bundle) bundle->Unload(true);
}
BENCHMARK(BM_FirstLoadOfOneAsset)->Unit(benchmark::kMicrosecond);

// A level table of about 1 MiB, as a game's configs hold them.
std::string LevelTableJson() {
  std::string json = "[";
  for (int i = 0; json.size() < kAssetSize; ++i)
    json += (i ? "," : "") + std::string("{\"id\": ") + std::to_string(i) + ", \"name\": \"level_" +
            std::to_string(i) + "\", \"reward\": " + std::to_string((i * 7919) % 1000) +
            ", \"stars\": " + std::to_string(i % 4) + ", \"unlocked\": false}";
  return json + "]";
}

std::filesystem::path WriteBundleFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  auto file = std::filesystem::temp_directory_path() / ("velmora-bench-" + std::to_string(::getpid()) + "-" + name);
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  bool ok = fd >= 0 && ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  if (fd >= 0) ::close(fd);
  if (!ok) std::fprintf(stderr, "cannot write %s\n", file.c_str());
  return file;
}

void BM_FirstLoadOfCompressedJson(benchmark::State& state) {
  const std::string json = LevelTableJson();
  AssetBundleWriter packed("bench/packed");
  packed.Add("table", AssetType::Text, json, AssetEncoding::Zstd);
  const auto packedFile = WriteBundleFile("packed", packed.Write());
  const auto plainFile = WriteBundleFile("plain", AssetBundleWriter("bench/plain").Add("table", AssetType::Text, json).Write());

  using Clock = std::chrono::steady_clock;
  const bool cold = state.range(0) == 1;
  auto firstLoad = [cold](const std::filesystem::path& file) {
    if (cold) {
      int fd = ::open(file.c_str(), O_RDONLY);
      if (fd >= 0) {
        ::fdatasync(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
      }
    }
    AssetBundle* bundle = AssetBundle::LoadFromFile(file);
    const auto start = Clock::now();
    auto text = bundle ? bundle->LoadAsset<TextAsset>("table") : nullptr;
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    benchmark::DoNotOptimize(text);
    if (bundle) bundle->Unload(true);
    AssetStore::UnloadUnusedAssets();
    return text ? seconds : -1.0;
  };
  double stored = 0, compressed = 0;
  for (auto _ : state) {
    const double plainTime = firstLoad(plainFile);
    const double packedTime = firstLoad(packedFile);
    if (plainTime < 0 || packedTime < 0) {
      state.SkipWithError("a bundle did not load");
      break;
    }
    stored += plainTime;
    compressed += packedTime;
    state.SetIterationTime(packedTime);
  }
  const double n = static_cast<double>(std::max<int64_t>(state.iterations(), 1));
  state.counters["stored_us"] = stored / n * 1e6;
  state.counters["compressed_us"] = compressed / n * 1e6;
  state.counters["load_ratio"] = stored > 0 ? compressed / stored : 0;
  state.counters["size_ratio"] =
      static_cast<double>(json.size()) / static_cast<double>(packed.compression().storedBytes);
  std::filesystem::remove(packedFile);
  std::filesystem::remove(plainFile);
}
BENCHMARK(BM_FirstLoadOfCompressedJson)->ArgName("cold")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
