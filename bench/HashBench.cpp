// Speed of the hashing helpers (run from a Release build).
//
//   BM_Memcpy / BM_XOR    64 MiB: XOR in place with a repeating key against memcpy
//                         of the same amount; both report bytes per second. XOR aims
//                         at half of memcpy's bandwidth or better. BM_XORNaive is
//                         the byte-by-byte loop, for scale.
//   BM_MD5File            a 256 MiB file through HashUtil::MD5HashOfFile (read in
//                         pieces into one small buffer and hashed as it comes).
//   BM_MD5WholeFile       the same file read whole into a fresh buffer, then hashed.
//   BM_MD5MappedFile      the same file mapped (no copy into a fresh buffer), then hashed.
//   BM_MD5Memory          the hash alone over the same 256 MiB.
//
// `HashBench --md5-file PATH` (MD5HashOfFile), `--md5-whole PATH` (read whole)
// and `--md5-mapped PATH` print
// "digest  PATH" like md5sum and exit; bench/md5_vs_md5sum.sh times both next to md5sum.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <vector>

#include "core/utils/HashUtil.h"
#include "engine/platform/FileSystem.h"
#include "engine/platform/MappedFile.h"

namespace {

using Velmora::Utils::HashUtil;

constexpr size_t kMiB = size_t{1} << 20;
constexpr size_t kXorBytes = 64 * kMiB;
constexpr size_t kFileBytes = 256 * kMiB;

std::vector<uint8_t> PseudoRandom(size_t count) {
  std::vector<uint8_t> bytes(count);
  uint64_t state = 0x9E3779B97F4A7C15ull;
  for (size_t i = 0; i + 8 <= count; i += 8) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    std::memcpy(bytes.data() + i, &state, 8);
  }
  return bytes;
}

void BM_Memcpy(benchmark::State& state) {
  const auto source = PseudoRandom(kXorBytes);
  std::vector<uint8_t> target(kXorBytes, 0);
  for (auto _ : state) {
    std::memcpy(target.data(), source.data(), kXorBytes);
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kXorBytes));
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

void BM_XOR(benchmark::State& state) {
  auto bytes = PseudoRandom(kXorBytes);
  const auto key = PseudoRandom(static_cast<size_t>(state.range(0)) + 8);
  const std::span<const uint8_t> keySpan(key.data(), static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    HashUtil::XOR(bytes, keySpan);
    benchmark::DoNotOptimize(bytes.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kXorBytes));
}
BENCHMARK(BM_XOR)->ArgName("key")->Arg(1)->Arg(7)->Arg(16)->Arg(61)->Arg(1000)->Arg(5000)
    ->Unit(benchmark::kMillisecond);

// The byte-by-byte loop, for scale: what the pattern block saves.
void BM_XORNaive(benchmark::State& state) {
  auto bytes = PseudoRandom(kXorBytes);
  const auto key = PseudoRandom(static_cast<size_t>(state.range(0)) + 8);
  const size_t keyLength = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] ^= key[i % keyLength];
    benchmark::DoNotOptimize(bytes.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kXorBytes));
}
BENCHMARK(BM_XORNaive)->ArgName("key")->Arg(16)->Unit(benchmark::kMillisecond);

// A 256 MiB file in a private temporary folder, made on first use and removed at exit.
class BigFile {
 public:
  static const std::filesystem::path& Path() {
    static BigFile file;
    return file.path_;
  }

 private:
  BigFile() {
    std::string folder = (std::filesystem::temp_directory_path() / "velmora-hashbench-XXXXXX").string();
    if (!::mkdtemp(folder.data())) std::perror("mkdtemp");
    folder_ = folder;
    path_ = folder_ / "big.bin";
    Engine::WriteFileAtomically(path_, PseudoRandom(kFileBytes));
  }
  ~BigFile() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  std::filesystem::path folder_, path_;
};

void BM_MD5File(benchmark::State& state) {
  const auto& path = BigFile::Path();
  for (auto _ : state) {
    auto digest = HashUtil::MD5HashOfFile(path);
    if (!digest) {
      state.SkipWithError("cannot read the file");
      break;
    }
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
}
BENCHMARK(BM_MD5File)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_MD5WholeFile(benchmark::State& state) {
  const auto& path = BigFile::Path();
  for (auto _ : state) {
    auto bytes = Engine::ReadWholeFile(path);
    if (!bytes) {
      state.SkipWithError("cannot read the file");
      break;
    }
    benchmark::DoNotOptimize(HashUtil::MD5Hash(*bytes));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
}
BENCHMARK(BM_MD5WholeFile)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same file mapped instead of copied into a fresh buffer: how the host hashes large files.
void BM_MD5MappedFile(benchmark::State& state) {
  const auto& path = BigFile::Path();
  for (auto _ : state) {
    auto file = Engine::MappedFile::Open(path);
    if (!file) {
      state.SkipWithError("cannot map the file");
      break;
    }
    benchmark::DoNotOptimize(HashUtil::MD5Hash(file->bytes()));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
}
BENCHMARK(BM_MD5MappedFile)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_MD5Memory(benchmark::State& state) {
  const auto bytes = PseudoRandom(kFileBytes);
  for (auto _ : state) benchmark::DoNotOptimize(HashUtil::MD5Hash(bytes));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
}
BENCHMARK(BM_MD5Memory)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  // --md5-file streams the file, --md5-whole reads it into a fresh buffer, --md5-mapped maps it.
  const std::string_view mode = argc == 3 ? argv[1] : "";
  if (mode == "--md5-file" || mode == "--md5-whole" || mode == "--md5-mapped") {
    std::string digest;
    if (mode == "--md5-file") {
      digest = HashUtil::MD5HashOfFile(argv[2]).value_or("");
    } else if (mode == "--md5-whole") {
      if (const auto bytes = Engine::ReadWholeFile(argv[2])) digest = HashUtil::MD5Hash(*bytes);
    } else if (const auto file = Engine::MappedFile::Open(argv[2])) {
      digest = HashUtil::MD5Hash(file->bytes());
    }
    if (digest.empty()) {
      std::fprintf(stderr, "HashBench: cannot read %s\n", argv[2]);
      return 1;
    }
    std::printf("%s  %s\n", digest.c_str(), argv[2]);
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
