// Speed of archive extraction (run from a Release build).
//
//   BM_UnzipFile   ZipUtil::UnzipFile of a 32 MiB archive of 320 files in 16
//                  folders into a fresh folder; reports bytes written per second.
//
// `ZipBench --make ARCHIVE [FILES MIB]` writes a deflated archive of FILES files
// (default 2000) holding MIB MiB (default 200) in all, in folders that have their
// own folder entries: half of the files are text-like (they compress about 3:1),
// half are noise, as already-compressed game assets are. `ZipBench --unzip
// ARCHIVE FOLDER` extracts it with ZipUtil::UnzipFile and exits 0 on success.
// bench/ZipBench.sh times the latter next to `unzip -q` of the same archive.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "update/ZipUtil.h"

namespace {

namespace fs = std::filesystem;
using Velmora::Utils::ZipUtil;

constexpr size_t kMiB = size_t{1} << 20;

struct Generator {
  uint64_t state;
  uint64_t Next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }
};

// File `index`'s bytes: text of words from a small vocabulary, or noise.
std::string Content(size_t index, size_t size) {
  static const char* const kWords[] = {"sprite", "atlas", "level", "stage", "enemy", "boss", "coin", "gem",
                                       "{\"x\":", "\"y\":", "0.5,", "12,", "true,", "null}", "\n", "name"};
  Generator random{(0x9E3779B97F4A7C15ull ^ (index * 0x2545F4914F6CDD1Dull)) | 1};
  std::string bytes;
  bytes.reserve(size + 16);
  if (index % 2 == 0) {
    while (bytes.size() < size) {
      const uint64_t r = random.Next();
      bytes += kWords[r & 15];
      bytes += (r >> 4) & 1 ? ' ' : char('a' + (r >> 5) % 26);
      if (((r >> 10) & 7) == 0) bytes += std::to_string((r >> 16) % 100000);
    }
  } else {
    while (bytes.size() < size) {
      const uint64_t r = random.Next();
      bytes.append(reinterpret_cast<const char*>(&r), 8);
    }
  }
  bytes.resize(size);
  return bytes;
}

// Writes the archive; false (with a message) when libzip refuses.
bool MakeArchive(const std::string& path, size_t files, size_t totalBytes) {
  const size_t folders = files >= 100 ? files / 100 : 1;
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!archive) {
    std::fprintf(stderr, "ZipBench: cannot create %s (libzip error %d)\n", path.c_str(), error);
    return false;
  }
  std::vector<std::string> contents(files);  // libzip reads them at zip_close
  Generator sizes{0xD1B54A32D192ED03ull};
  size_t left = totalBytes;
  for (size_t folder = 0; folder < folders; ++folder) {
    const std::string name = "assets/group" + std::to_string(folder);
    if (folder == 0) zip_dir_add(archive, "assets", ZIP_FL_ENC_UTF_8);
    zip_dir_add(archive, name.c_str(), ZIP_FL_ENC_UTF_8);
    for (size_t i = folder; i < files; i += folders) {
      // Sizes vary from a quarter to 1.75 times the mean; the last file takes the rest.
      const size_t mean = left / (files - i);
      const size_t size = i + 1 == files ? left : std::min(left, mean / 4 + sizes.Next() % (mean * 3 / 2 + 1));
      left -= size;
      contents[i] = Content(i, size);
      const std::string file = name + "/file" + std::to_string(i) + (i % 2 ? ".bin" : ".json");
      zip_source_t* source = zip_source_buffer(archive, contents[i].data(), contents[i].size(), 0);
      if (!source || zip_file_add(archive, file.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
        std::fprintf(stderr, "ZipBench: %s\n", zip_strerror(archive));
        zip_discard(archive);
        return false;
      }
    }
  }
  if (zip_close(archive) != 0) {
    std::fprintf(stderr, "ZipBench: %s\n", zip_strerror(archive));
    zip_discard(archive);
    return false;
  }
  return true;
}

void BM_UnzipFile(benchmark::State& state) {
  const fs::path folder = fs::temp_directory_path() / ("velmora-zipbench-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const std::string archive = (folder / "bench.zip").string();
  const std::string output = (folder / "out").string();
  constexpr size_t kBytes = 32 * kMiB;
  if (!MakeArchive(archive, 320, kBytes)) {
    state.SkipWithError("cannot make the archive");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(output);
    state.ResumeTiming();
    if (!ZipUtil::UnzipFile(archive, output)) state.SkipWithError("extraction failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
  fs::remove_all(folder);
}
BENCHMARK(BM_UnzipFile)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  const std::string_view command = argc >= 2 ? argv[1] : "";
  if (command == "--make" && (argc == 3 || argc == 5)) {
    const size_t files = argc == 5 ? std::strtoull(argv[3], nullptr, 10) : 2000;
    const size_t mib = argc == 5 ? std::strtoull(argv[4], nullptr, 10) : 200;
    return files > 0 && MakeArchive(argv[2], files, mib * kMiB) ? 0 : 1;
  }
  if (command == "--unzip" && argc == 4) {
    try {
      return ZipUtil::UnzipFile(argv[2], argv[3]) ? 0 : 1;
    } catch (const std::exception& error) {
      std::fprintf(stderr, "ZipBench: %s\n", error.what());
      return 1;
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
