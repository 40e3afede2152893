// Download throughput and memory of web requests, side by side with curl.
//
// `WebBench` starts a loopback HTTP server (cpp-httplib, in this process) that
// serves a 256 MiB body, then downloads it to a file, alternating:
//   ours         `WebBench --download URL FILE`: one WebRequest with DownloadToFile,
//                pumped by World::Step in a tight loop (frames as fast as they go)
//   ours @60fps  the same with the real clock holding 60 frames a second, as the
//                app runs: what one pump per frame can carry
//   curl         `curl -s -o FILE URL`
// Each runs as its own process (start-up included, as a user would see it);
// the best of RUNS (default 3) counts. Peak resident memory is the child's
// ru_maxrss. The files are compared by SHA-256 once, then removed.
//
//   WebBench [--runs N]                 the comparison (other flags are ignored,
//                                       so scripts/bench.sh can pass its own)
//   WebBench --download URL FILE [FPS]  one download; prints bytes, frames, seconds
//
// Measure in a Release build.

#include <fcntl.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/platform/MappedFile.h"
#include "core/utils/HashUtil.h"
#include "bench/ChildProcess.h"
#include "engine/scene/World.h"
#include "engine/web/WebRequest.h"


namespace {

constexpr size_t kMiB = size_t{1} << 20;
constexpr size_t kBodyBytes = 256 * kMiB;

using Clock = std::chrono::steady_clock;

int Download(const std::string& url, const std::string& path, int frameRate) {
  if (frameRate > 0) {
    Engine::World::Reset(std::make_unique<Engine::RealClock>(frameRate));
  } else {
    Engine::World::Reset(std::make_unique<Engine::SteppingClock>(1.0 / 60.0));
  }
  auto request = Engine::WebRequest::Get(url);
  request->DownloadToFile(path);
  const auto start = Clock::now();
  request->Send();
  int64_t frames = 0;
  while (!request->isDone()) {
    Engine::World::Get().Step();
    ++frames;
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("%llu bytes, %lld frames, %.3f s\n",
              static_cast<unsigned long long>(request->downloadedBytes()),
              static_cast<long long>(frames), seconds);
  if (request->result() != Engine::WebRequestResult::Success) {
    std::fprintf(stderr, "download failed: %s\n", request->error().c_str());
    return 1;
  }
  return 0;
}

using Bench::Run;
using Bench::Spawn;

std::optional<std::string> Sha256OfFile(const std::filesystem::path& path) {
  auto file = Engine::MappedFile::Open(path);
  if (!file) return std::nullopt;
  return Velmora::Utils::HashUtil::SHA256Hash(file->bytes());
}

int Compare(const char* self, int runs) {
  static std::vector<char> chunk(kMiB);
  for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>((i * 31 + (i >> 12)) & 0xFF);

  httplib::Server server;
  server.Get("/big", [](const httplib::Request&, httplib::Response& response) {
    response.set_content_provider(kBodyBytes, "application/octet-stream",
                                  [](size_t offset, size_t length, httplib::DataSink& sink) {
                                    const size_t count = std::min(length, chunk.size());
                                    return sink.write(chunk.data(), count);
                                  });
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  if (port <= 0) {
    std::fprintf(stderr, "cannot bind a loopback port\n");
    return 1;
  }
  std::thread serving([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/big";

  std::string folder = (std::filesystem::temp_directory_path() / "velmora-webbench-XXXXXX").string();
  if (!::mkdtemp(folder.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string ours = folder + "/ours.bin";
  const std::string theirs = folder + "/curl.bin";

  struct Tool {
    const char* name;
    std::vector<std::string> command;
    std::string file;
    Run best;
  };
  std::vector<Tool> tools = {
      {"ours", {self, "--download", url, ours}, ours, {}},
      {"ours @60fps", {self, "--download", url, ours, "60"}, ours, {}},
      {"curl -o", {"curl", "-s", "-o", theirs, url}, theirs, {}},
  };
  bool failed = false;
  for (int round = 0; round < runs; ++round) {
    for (Tool& tool : tools) {
      const Run run = Spawn(tool.command);
      std::error_code error;
      if (!run.ok || std::filesystem::file_size(tool.file, error) != kBodyBytes) {
        std::fprintf(stderr, "%s failed\n", tool.name);
        failed = true;
        continue;
      }
      if (!tool.best.ok || run.seconds < tool.best.seconds) tool.best = run;
    }
    if (round == 0 && !failed && Sha256OfFile(ours) != Sha256OfFile(theirs)) {
      std::fprintf(stderr, "the downloaded files differ\n");
      failed = true;
    }
  }

  std::printf("body: 256 MiB over loopback HTTP, best of %d runs, each a fresh process\n", runs);
  for (const Tool& tool : tools) {
    if (!tool.best.ok) continue;
    std::printf("%-12s %7.3f s  %8.1f MiB/s  peak RSS %6.1f MiB  (%.2fx curl's time)\n", tool.name,
                tool.best.seconds, 256.0 / tool.best.seconds, tool.best.peakMiB,
                tool.best.seconds / tools.back().best.seconds);
  }

  server.stop();
  serving.join();
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::strcmp(argv[1], "--download") == 0) {
    return Download(argv[2], argv[3], argc >= 5 ? std::atoi(argv[4]) : 0);
  }
  int runs = 3;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
  }
  return Compare(std::filesystem::read_symlink("/proc/self/exe").c_str(), runs);
}
