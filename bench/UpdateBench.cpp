// A 512 MiB data file through the hot update's file downloader, side by side with curl.
//
// `UpdateBench` starts a loopback HTTP server (a minimal one, in this process)
// that serves a 512 MiB data file and its describe file, then fetches the pair,
// alternating, each as its own process (start-up included):
//   AssetUpdate         `UpdateBench --fetch ...`: DownloadAndSave with the size
//                       and both SHA-256 digests, frames as fast as they go
//   AssetUpdate @60fps  the same with the real clock holding 60 frames a second
//   AssetUpdate @30fps  the same at 30, the app's default frame rate
//   size check only     without the digests (tight loop and @60fps): what the
//                       SHA-256 costs on the main thread
//   curl -o             `curl -s -o FILE URL` of the data file
//   curl -o + sync      the same, then `sync FILE`: the same durability as ours,
//                       which flushes both files to the disk before renaming them
// The best of RUNS (default 3) counts; peak resident memory is the child's own
// ru_maxrss, measured under bench/PeakMemory (the least any child shows there
// is printed). Throughput is reported as curl's time over ours (target >= 0.9),
// memory against a 64 MiB target. Exit 1 when a fetch fails or the saved file
// differs from the served one.
//
//   UpdateBench [--runs N] [--folder DIR]   the comparison; DIR (default /dev/shm,
//                                           else the temporary folder) holds the downloads
//   UpdateBench --fetch URL FOLDER SIZE SHA256 DES_SHA256 [FPS]
//                                           one pair into FOLDER ("-" for no digest);
//                                           prints seconds and frames
//
// Other flags are ignored, so scripts/bench.sh can pass its own. Measure in a
// Release build.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <poll.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/utils/HashUtil.h"
#include "core/AssetBundleLoader.h"
#include "engine/scene/Log.h"
#include "engine/scene/SceneObject.h"
#include "bench/ChildProcess.h"
#include "engine/scene/World.h"
#include "update/AssetUpdate.h"


namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr size_t kMiB = size_t{1} << 20;
constexpr size_t kDataBytes = 512 * kMiB;
constexpr size_t kDescribeBytes = 4096;
constexpr double kThroughputTarget = 0.9;
constexpr double kMemoryTargetMiB = 64;

// The served data file: noise from a fixed seed, so that no two pieces are alike.
std::vector<char> MakeData() {
  std::vector<char> bytes(kDataBytes);
  uint64_t state = 0x9E3779B97F4A7C15ull;
  for (size_t i = 0; i < bytes.size(); i += 8) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    std::memcpy(bytes.data() + i, &state, 8);
  }
  return bytes;
}

std::string Sha256Of(std::string_view bytes) {
  return Velmora::Utils::HashUtil::SHA256Hash({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
}

// Read in pieces, not mapped: memory as large as the file is not needed.
std::optional<std::string> Sha256OfFile(const fs::path& path) {
  const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0) return std::nullopt;
  Velmora::Utils::HashUtil::Digest digest(Velmora::Utils::HashUtil::Digest::Kind::SHA256);
  std::vector<uint8_t> piece(kMiB);
  ssize_t count = 0;
  while ((count = ::read(file, piece.data(), piece.size())) > 0) digest.Update({piece.data(), static_cast<size_t>(count)});
  ::close(file);
  if (count < 0) return std::nullopt;
  return digest.HexFinal();
}

// A minimal HTTP/1.1 server on 127.0.0.1 for GETs of fixed bodies, one
// connection at a time, each closed after its answer. Bench programs link the
// host library only (no cpp-httplib); this one just has to feed the loopback
// faster than the clients drain it.
class BodyServer {
 public:
  explicit BodyServer(std::map<std::string, std::string_view> bodies) : bodies_(std::move(bodies)) {}
  ~BodyServer() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) ::close(listener_);
  }

  // The port, or 0 when no socket could be bound.
  int Start() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return 0;
    }
    thread_ = std::thread([this] { Serve(); });
    return ntohs(address.sin_port);
  }

 private:
  void Serve() {
    while (!stopping_) {
      pollfd ready{listener_, POLLIN, 0};
      if (::poll(&ready, 1, 100) <= 0) continue;
      const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) continue;
      Answer(connection);
      ::close(connection);
    }
  }

  void Answer(int connection) {
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
      const ssize_t count = ::recv(connection, buffer, sizeof(buffer), 0);
      if (count <= 0) return;
      request.append(buffer, static_cast<size_t>(count));
    }
    const size_t pathStart = request.find(' ') + 1;
    const std::string path = request.substr(pathStart, request.find(' ', pathStart) - pathStart);
    const auto found = bodies_.find(path);
    const std::string_view body = found == bodies_.end() ? std::string_view("no such file") : found->second;
    const std::string head = std::string(found == bodies_.end() ? "HTTP/1.1 404 Not Found" : "HTTP/1.1 200 OK") +
                             "\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                             std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    if (!SendAll(connection, head)) return;
    SendAll(connection, body);
    ::shutdown(connection, SHUT_WR);
  }

  static bool SendAll(int connection, std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t sent = ::send(connection, bytes.data(), std::min(bytes.size(), 4 * kMiB), MSG_NOSIGNAL);
      if (sent < 0 && errno == EINTR) continue;
      if (sent <= 0) return false;
      bytes.remove_prefix(static_cast<size_t>(sent));
    }
    return true;
  }

  std::map<std::string, std::string_view> bodies_;
  int listener_ = -1;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// ------------------------------------------------------------------ one fetch

class Fetcher : public Velmora::Support::AssetUpdate {
 public:
  bool ended = false;
  bool saved = false;
  std::string failure;

 protected:
  void OnDownloaded(const std::string& filename) override {
    AssetUpdate::OnDownloaded(filename);
    ended = saved = true;
  }
  void OnFail(const std::string& msg) override {
    AssetUpdate::OnFail(msg);
    failure = msg;
    ended = true;
  }
};

int Fetch(const std::string& url, const std::string& folder, int32_t size, const std::string& sha256,
          const std::string& desSha256, int frameRate) {
  // The wall clock even unpaced (0): a stepping clock would run the stall
  // timeout out in frames, and a busy machine then fails a healthy fetch.
  Engine::World::Reset(std::make_unique<Engine::RealClock>(frameRate));
  Velmora::Core::AssetBundleLoader::SetDownloadDir(folder);
  auto& fetcher = Engine::SceneObject::Create("Updater").AddBehaviour<Fetcher>();
  const auto start = Clock::now();
  const auto given = [](const std::string& digest) { return digest == "-" ? std::string() : digest; };
  fetcher.DownloadAndSave(url, "pack.bin", size, std::nullopt, {given(sha256), given(desSha256)});
  int64_t frames = 0;
  while (!fetcher.ended) {
    Engine::World::Get().Step();
    ++frames;
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("%.3f s, %lld frames\n", seconds, static_cast<long long>(frames));
  if (!fetcher.saved) std::fprintf(stderr, "fetch failed: %s\n", fetcher.failure.c_str());
  return fetcher.saved ? 0 : 1;
}

// ----------------------------------------------------------------- comparison

using Bench::Run;
using Bench::Spawn;

// Runs the server in a child process of its own, so that the 512 MiB it serves
// from never counts in the peak memory of the clients this process spawns
// (a spawned child starts on its parent's memory). Answers the port and the data
// file's SHA-256; the server ends when `control` closes.
struct ServerProcess {
  pid_t pid = -1;
  int control = -1;
  int port = 0;
  std::string sha256;

  bool Start(const std::string& describe) {
    int answer[2], stop[2];
    if (::pipe(answer) != 0 || ::pipe(stop) != 0) return false;
    pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
      ::close(answer[0]);
      ::close(stop[1]);
      const std::vector<char> data = MakeData();
      const std::string_view view(data.data(), data.size());
      BodyServer server({{"/pack.bin", view}, {"/pack.bin.des", describe}});
      const std::string line = std::to_string(server.Start()) + " " + Sha256Of(view) + "\n";
      if (::write(answer[1], line.data(), line.size()) < 0) ::_exit(1);
      char ignored;
      while (::read(stop[0], &ignored, 1) > 0) {
      }
      ::_exit(0);  // the server's destructor is not needed: the process ends
    }
    ::close(answer[1]);
    ::close(stop[0]);
    control = stop[1];
    std::string line;
    char c;
    while (::read(answer[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(answer[0]);
    const size_t space = line.find(' ');
    if (space == std::string::npos) return false;
    port = std::atoi(line.substr(0, space).c_str());
    sha256 = line.substr(space + 1);
    return port > 0;
  }
  ~ServerProcess() {
    if (control >= 0) ::close(control);
    if (pid > 0) ::waitpid(pid, nullptr, 0);
  }
};

int Compare(const char* self, int runs, const fs::path& parent) {
  const std::string describe(kDescribeBytes, 'd');
  ServerProcess server;
  if (!server.Start(describe)) {
    std::fprintf(stderr, "cannot start the loopback server\n");
    return 1;
  }
  const std::string url = "http://127.0.0.1:" + std::to_string(server.port) + "/pack.bin";

  std::string folder = (parent / "velmora-updatebench-XXXXXX").string();
  if (!::mkdtemp(folder.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string& sha256 = server.sha256;
  const std::string ours = folder + "/pack.bin";
  const std::string theirs = folder + "/curl.bin";
  const auto fetch = [&](bool digests, const char* frameRate) {
    std::vector<std::string> command = {self, "--fetch", url, folder, std::to_string(kDataBytes),
                                        digests ? sha256 : "-", digests ? Sha256Of(describe) : "-"};
    if (frameRate) command.push_back(frameRate);
    return command;
  };

  struct Tool {
    const char* name;
    std::vector<std::string> command;
    std::string file;
    Run best;
  };
  std::vector<Tool> tools = {
      {"AssetUpdate", fetch(true, nullptr), ours, {}},
      {"AssetUpdate @60fps", fetch(true, "60"), ours, {}},
      {"AssetUpdate @30fps", fetch(true, "30"), ours, {}},
      {"  size check only", fetch(false, nullptr), ours, {}},
      {"  size only @60fps", fetch(false, "60"), ours, {}},
      {"curl -o", {"curl", "-s", "-o", theirs, url}, theirs, {}},
      {"curl -o + sync", {"sh", "-c", "curl -s -o \"$1\" \"$2\" && sync \"$1\"", "sh", theirs, url}, theirs, {}},
  };
  bool failed = false;
  for (int round = 0; round < runs; ++round) {
    for (Tool& tool : tools) {
      std::error_code ignored;
      fs::remove(ours, ignored);
      fs::remove(ours + ".des", ignored);
      fs::remove(theirs, ignored);
      ::sync();  // no write-back of an earlier run is left to slow this one
      const Run run = Spawn(tool.command);
      std::error_code error;
      if (!run.ok || fs::file_size(tool.file, error) != kDataBytes) {
        std::fprintf(stderr, "%s failed\n", tool.name);
        failed = true;
        continue;
      }
      if (round == 0 && tool.file == ours && Sha256OfFile(ours) != sha256) {
        std::fprintf(stderr, "%s saved other bytes than were served\n", tool.name);
        failed = true;
      }
      if (!tool.best.ok || run.seconds < tool.best.seconds) tool.best = run;
    }
  }

  std::printf("data file: 512 MiB over loopback HTTP into %s, best of %d runs, each a fresh process\n",
              folder.c_str(), runs);
  const Tool& curl = tools[tools.size() - 2];
  const Tool& curlSynced = tools.back();
  bool met = true;
  for (const Tool& tool : tools) {
    if (!tool.best.ok) {
      met = false;
      continue;
    }
    std::printf("%-20s %7.3f s  %8.1f MiB/s  peak RSS %6.1f MiB", tool.name, tool.best.seconds,
                512.0 / tool.best.seconds, tool.best.peakMiB);
    if (tool.file == ours && curl.best.ok && curlSynced.best.ok) {
      const double ratio = curl.best.seconds / tool.best.seconds;
      std::printf("  %.2fx curl -o, %.2fx curl -o + sync", ratio, curlSynced.best.seconds / tool.best.seconds);
      if (tool.name[0] != ' ') met = met && ratio >= kThroughputTarget && tool.best.peakMiB <= kMemoryTargetMiB;
    }
    std::printf("\n");
  }
  std::printf("peak RSS of each row is that process's own; `true` shows %.1f MiB\n", Bench::SpawnFloorMiB());
  std::printf("targets: >= %.2fx curl -o's throughput, <= %.0f MiB peak RSS: %s\n", kThroughputTarget,
              kMemoryTargetMiB, met ? "met" : "NOT met");

  std::error_code ignored;
  fs::remove_all(folder, ignored);
  return failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 7 && std::strcmp(argv[1], "--fetch") == 0) {
    Engine::Log::SetConsoleEnabled(false);
    return Fetch(argv[2], argv[3], std::atoi(argv[4]), argv[5], argv[6], argc >= 8 ? std::atoi(argv[7]) : 0);
  }
  int runs = 3;
  // A tmpfs by default, so that the disk's speed is not what is measured.
  std::error_code noShm;
  fs::path folder = fs::is_directory("/dev/shm", noShm) ? fs::path("/dev/shm") : fs::temp_directory_path();
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--folder") == 0) folder = argv[i + 1];
  }
  return Compare(std::filesystem::read_symlink("/proc/self/exe").c_str(), runs, folder);
}
