// Only the changed bundles travel, with real processes on both ends: a data
// file of many bundles packed by `velmora pack` into releases 1.0.0 (packaged)
// and 1.0.1 (served, signed), served by nginx (started here on loopback with a
// configuration of the test's own) or by `velmora serve`, and `velmora run`
// bringing a fresh data folder up to 1.0.1 by assembling the new data file from
// the installed old one. The servers' own logs show what went over the wire.
// Also: a run killed in the middle of an assembly, started again.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/RunVelmora.h"
#include "tests/support/UpdateFiles.h"
#include "tests/support/UpdateScene.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using Velmora::Testing::ExitCode;
using Velmora::Testing::kPartial;
using Velmora::Testing::Outcome;
using Velmora::Testing::PartialFiles;
using Velmora::Testing::ReadFile;
using Velmora::Testing::RunVelmora;
using Velmora::Testing::Sha256;
using Velmora::Testing::SpawnVelmora;
using Velmora::Testing::TestFolder;

constexpr size_t kBundleBytes = 256 << 10;

std::string Noise(size_t length, uint64_t seed) {
  std::string bytes(length, '\0');
  std::mt19937_64 random(seed);
  for (size_t at = 0; at + 8 <= bytes.size(); at += 8) {
    const uint64_t word = random();
    std::memcpy(bytes.data() + at, &word, 8);
  }
  return bytes;
}

// A port no one listens on now (the kernel's pick; free again when nginx binds it).
int FreePort() {
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  const bool bound = ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                     ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0;
  ::close(s);
  return bound ? ntohs(address.sin_port) : 0;
}

bool Accepts(int port) {
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool connected = ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(s);
  return connected;
}

std::string NginxExecutable() {
  for (const char* candidate : {"/usr/sbin/nginx", "/usr/local/sbin/nginx", "/usr/bin/nginx"})
    if (::access(candidate, X_OK) == 0) return candidate;
  return {};
}

// nginx in the foreground as a child process, serving a release folder the way
// docs/releasing.md shows: the version query (a POST, which nginx refuses with
// 405 for static files) answered with remote.json and its signature header, and
// files/ as the download root. Everything it writes stays in `folder`. Its
// access log has one line per request: the request line, status, body bytes
// and the Range header. While the file `slowFlag` exists, files go out at
// 128 KiB/s.
class NginxProcess {
 public:
  ~NginxProcess() { Stop(); }

  // Starts nginx on `port`; false when it does not come up within 5 s.
  bool Start(const fs::path& folder, int port, const fs::path& release, const std::string& signature) {
    folder_ = folder;
    fs::create_directories(folder / "temp");
    const std::string f = folder.string(), r = fs::absolute(release).string();
    std::ofstream(folder / "nginx.conf") << "daemon off;\nmaster_process on;\nworker_processes 1;\n"
        << "pid " << f << "/nginx.pid;\nerror_log " << f << "/error.log;\n"
        << "events { worker_connections 64; }\nhttp {\n"
        << "  client_body_temp_path " << f << "/temp/body;\n  proxy_temp_path " << f << "/temp/proxy;\n"
        << "  fastcgi_temp_path " << f << "/temp/fastcgi;\n  uwsgi_temp_path " << f << "/temp/uwsgi;\n"
        << "  scgi_temp_path " << f << "/temp/scgi;\n"
        << "  log_format bytes '\"$request\" $status $body_bytes_sent \"$http_range\"';\n"
        << "  access_log " << f << "/access.log bytes;\n"
        << "  server {\n    listen 127.0.0.1:" << port << ";\n"
        << "    location = /version {\n      limit_except POST { deny all; }\n"
        << "      alias " << r << "/remote.json;\n      error_page 405 =200 /remote.json;\n    }\n"
        << "    location = /remote.json {\n      internal;\n      root " << r << ";\n"
        << "      default_type application/json;\n"
        << "      add_header X-Velmora-Signature \"" << signature << "\" always;\n    }\n"
        << "    location /files/ {\n      alias " << r << "/files/;\n"
        << "      if (-f " << SlowFlag().string() << ") { set $limit_rate 131072; }\n    }\n"
        << "  }\n}\n";
    const std::string exe = NginxExecutable();
    std::vector<std::string> args = {exe, "-c", (folder / "nginx.conf").string(), "-p", f + "/"};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, (folder / "stderr.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const int spawned = posix_spawn(&child_, exe.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) child_ = 0;
    for (int tries = 0; child_ > 0 && tries < 500; ++tries) {
      if (Accepts(port)) return true;
      if (::waitpid(child_, nullptr, WNOHANG) == child_) child_ = 0;
      ::usleep(10000);
    }
    return false;
  }
  void Stop() {
    if (child_ <= 0) return;
    ::kill(child_, SIGTERM);  // fast shutdown: the master stops its worker and exits
    ::waitpid(child_, nullptr, 0);
    child_ = 0;
  }
  fs::path SlowFlag() const { return folder_ / "slow"; }
  std::string AccessLog() const { return ReadFile(folder_ / "access.log"); }
  std::string Errors() const { return ReadFile(folder_ / "stderr.log") + ReadFile(folder_ / "error.log"); }

 private:
  fs::path folder_;
  pid_t child_ = 0;
};

enum class ServerKind { Nginx, VelmoraServe };

class DeltaUpdateFixture : public ::testing::Test {
 protected:
  fs::path folder = TestFolder("delta");
  fs::path content = folder / "content";
  fs::path packaged = folder / "packaged-1.0.0";
  fs::path release = folder / "release";
  fs::path data = folder / "data";
  fs::path keys = folder / "keys";
  std::string url;  // the server's, ending in "/"
  int nginxPort = 0;
  std::string updateScene;

  void SetUp() override {
    fs::remove_all(folder);
    fs::create_directories(release);
    updateScene = Velmora::Testing::WriteUpdateSceneInto(folder / "Update-into-Hello.json", "Hello");
    auto keygen = RunVelmora("keygen --out " + keys.string());
    ASSERT_EQ(keygen.exitCode, 0) << keygen.output;
  }
  void TearDown() override {
    if (run_ > 0) {
      ::kill(run_, SIGKILL);
      ::waitpid(run_, nullptr, 0);
    }
    if (output_) std::fclose(output_);
    nginx_.Stop();
    serve_.reset();
    fs::remove_all(folder);
  }

  // The address the releases name: velmora serve is started on the empty
  // release folder first; nginx gets a free port and starts once the release is packed.
  void ChooseServer(ServerKind kind) {
    if (kind == ServerKind::VelmoraServe) {
      serve_ = std::make_unique<Velmora::Testing::ServeProcess>();
      url = serve_->Start({"--release", release.string(), "--port", "0"});
    } else {
      ASSERT_FALSE(NginxExecutable().empty()) << "nginx is not installed: run scripts/setup.sh";
      nginxPort = FreePort();
      url = "http://127.0.0.1:" + std::to_string(nginxPort) + "/";
    }
    ASSERT_TRUE(url.starts_with("http://127.0.0.1:")) << url;
  }
  void StartNginxIfChosen() {
    if (nginxPort == 0) return;
    const std::string signature = ReadFile(release / "remote.json.sig");
    ASSERT_TRUE(nginx_.Start(folder / "nginx", nginxPort, release,
                             signature.substr(0, signature.find_first_of("\r\n"))))
        << nginx_.Errors();
  }

  // 1.0.0 packaged and 1.0.1 served, the data file res-{version}.dat holding
  // `bundles` bundles of kBundleBytes each, of which 1.0.1 changes `changed`.
  void PackReleases(int bundles, const std::set<int>& changed) {
    fs::create_directories(content / "Configs" / "big");
    std::ofstream(content / "Configs" / "a.json") << R"({"lives": 3})";
    auto put = [&](int i, uint64_t seed) {
      char name[32];
      std::snprintf(name, sizeof name, "b%03d.bytes", i);
      std::ofstream(content / "Configs" / "big" / name, std::ios::binary) << Noise(kBundleBytes, seed);
    };
    for (int i = 0; i < bundles; ++i) put(i, static_cast<uint64_t>(i) + 1);
    std::ofstream(folder / "layout.json") << R"({
      "bundles": [{"folder": "Configs"}, {"folder": "Configs/big", "perFile": true}],
      "dataFiles": [{"file": "android-{version}.dat", "bundles": ["Android"]},
                    {"file": "base.dat", "bundles": ["app/configs"]},
                    {"file": "res-{version}.dat"}]})";
    const std::string common = " --content " + content.string() + " --layout " + (folder / "layout.json").string() +
                               " --update-url " + url + "version --download-root " + url + "files/";
    auto first = RunVelmora("pack" + common + " --version 1.0.0 --out " + packaged.string());
    ASSERT_EQ(first.exitCode, 0) << first.output;
    for (int i : changed) put(i, 1000u + static_cast<uint64_t>(i));
    auto second = RunVelmora("pack" + common + " --version 1.0.1 --release " + release.string() + " --previous " +
                             packaged.string() + " --sign-key " + (keys / "release.key").string());
    ASSERT_EQ(second.exitCode, 0) << second.output;
  }

  // The ranges of res-1.0.1.dat whose bytes differ from res-1.0.0.dat's at the
  // same place (the changed bundles keep their lengths), as "A-B".
  std::vector<std::string> ChangedRanges() const {
    const Json sums = Json::parse(ReadFile(release / "files" / "res-1.0.1.dat.sums"));
    const std::string old = ReadFile(packaged / "res-1.0.0.dat");
    std::vector<std::string> changed;
    for (const Json& segment : sums["segments"]) {
      const uint64_t offset = segment[0], length = segment[1];
      if (offset + length <= old.size() && Sha256(std::string_view(old).substr(offset, length)) == segment[2]) continue;
      changed.push_back(std::to_string(offset) + "-" + std::to_string(offset + length - 1));
    }
    return changed;
  }

  std::vector<std::string> RunArgs() const {
    return {"run", "--scene", updateScene, "--frames", "900",
            "--set", "packagedFolder=" + packaged.string(),
            "--set", "dataFolder=" + data.string(),
            "--set", "preferencesFile=" + (folder / "prefs.json").string(),
            "--set", "releasePublicKey=" + (keys / "release.pub").string()};
  }
  Outcome Run() {
    const fs::path log = folder / "run.log";
    run_ = SpawnVelmora(RunArgs(), log);
    int status = 0;
    ::waitpid(run_, &status, 0);
    run_ = 0;
    return {ExitCode(status), ReadFile(log)};
  }

  // Starts the run with its output on a pipe, read here line by line.
  void SpawnWithPipe() {
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    run_ = SpawnVelmora(RunArgs(), {}, pipe[1]);
    ::close(pipe[1]);
    output_ = ::fdopen(pipe[0], "r");
    ASSERT_GT(run_, 0);
  }
  // The run's output up to and including the first line that holds `marker`
  // (all of it when the run ends first), into `read`.
  bool ReadUntil(const std::string& marker, std::string& read) {
    std::array<char, 4096> line;
    while (std::fgets(line.data(), line.size(), output_)) {
      read += line.data();
      if (std::string_view(line.data()).find(marker) != std::string_view::npos) return true;
    }
    return false;
  }

  void ExpectRelease101Installed() const {
    const Json remote = Json::parse(ReadFile(release / "remote.json"));
    for (const Json& item : remote["list"]) {
      const std::string file = item["file"];
      EXPECT_EQ(Sha256(ReadFile(data / file)), item["sha256"].get<std::string>()) << file;
    }
    EXPECT_TRUE(ReadFile(data / "res-1.0.1.dat") == ReadFile(release / "files" / "res-1.0.1.dat"));
    EXPECT_EQ(Json::parse(ReadFile(data / "update.txt")).value("version", ""), "1.0.1");
    EXPECT_EQ(PartialFiles(data), std::vector<std::string>());
  }

  pid_t run_ = 0;
  FILE* output_ = nullptr;
  NginxProcess nginx_;
  std::unique_ptr<Velmora::Testing::ServeProcess> serve_;
};

class VelmoraDeltaUpdateTest : public DeltaUpdateFixture, public ::testing::WithParamInterface<ServerKind> {};

// One changed bundle, and two far apart: the server sends their bytes alone,
// the two in one request (nginx and velmora serve both answer several ranges as
// multipart/byteranges), besides the describe file and the bundle list.
TEST_P(VelmoraDeltaUpdateTest, OnlyTheChangedBundlesOfADataFileTravel) {
  const std::vector<std::set<int>> changes = {{7}, {3, 17}};
  for (const std::set<int>& changed : changes) {
    SCOPED_TRACE(::testing::PrintToString(changed));
    fs::remove_all(release);
    fs::remove_all(content);
    fs::remove_all(packaged);
    fs::remove_all(data);
    fs::remove(folder / "prefs.json");
    fs::remove_all(folder / "nginx");
    fs::create_directories(release);
    ASSERT_NO_FATAL_FAILURE(ChooseServer(GetParam()));
    ASSERT_NO_FATAL_FAILURE(PackReleases(24, changed));
    ASSERT_NO_FATAL_FAILURE(StartNginxIfChosen());
    const std::vector<std::string> ranges = ChangedRanges();
    ASSERT_EQ(ranges.size(), changed.size());
    const size_t segments = Json::parse(ReadFile(release / "files" / "res-1.0.1.dat.sums"))["segments"].size();

    const Outcome run = Run();
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("Hello from Velmora"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("[AssetUpdate] delta:res-1.0.1.dat from res-1.0.0.dat: " +
                              std::to_string(segments - changed.size()) + " of " + std::to_string(segments) +
                              " segments reused"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("[AssetUpdate] delta:res-1.0.1.dat assembled\n"), std::string::npos) << run.output;
    ExpectRelease101Installed();

    // What the server sent for res-1.0.1.dat: one 206 of the changed bundles, a
    // little multipart framing around each, and nothing else of the data file.
    const uint64_t most = changed.size() * (kBundleBytes + 1024) + 256;
    if (GetParam() == ServerKind::Nginx) {
      std::string asked = "bytes=";
      for (const std::string& range : ranges) asked += (asked.size() > 6 ? "," : "") + range;
      std::vector<std::string> lines;
      std::istringstream log(nginx_.AccessLog());
      for (std::string line; std::getline(log, line);)
        if (line.find(" /files/res-1.0.1.dat") != std::string::npos) lines.push_back(line);
      ASSERT_EQ(lines.size(), 3u) << nginx_.AccessLog();
      EXPECT_TRUE(lines[0].starts_with("\"GET /files/res-1.0.1.dat.des HTTP/1.1\" 200 ")) << lines[0];
      EXPECT_TRUE(lines[1].starts_with("\"GET /files/res-1.0.1.dat.sums HTTP/1.1\" 200 ")) << lines[1];
      unsigned long long bytes = 0;
      char range[256] = {};
      ASSERT_EQ(std::sscanf(lines[2].c_str(), "\"GET /files/res-1.0.1.dat HTTP/1.1\" 206 %llu \"%255[^\"]\"", &bytes,
                            range),
                2)
          << lines[2];
      EXPECT_EQ(std::string(range), asked);
      EXPECT_GE(bytes, changed.size() * kBundleBytes);
      EXPECT_LE(bytes, most);
      nginx_.Stop();
    } else {
      const Outcome served = serve_->Stop();
      std::vector<std::string> lines;
      std::istringstream log(served.output);
      for (std::string line; std::getline(log, line);)
        if (line.starts_with("GET /files/res-1.0.1.dat")) lines.push_back(line);
      ASSERT_EQ(lines.size(), 3u) << served.output;
      EXPECT_TRUE(lines[0].starts_with("GET /files/res-1.0.1.dat.des 200 ")) << lines[0];
      EXPECT_TRUE(lines[1].starts_with("GET /files/res-1.0.1.dat.sums 200 ")) << lines[1];
      unsigned long long bytes = 0;
      ASSERT_EQ(std::sscanf(lines[2].c_str(), "GET /files/res-1.0.1.dat 206 %llu bytes", &bytes), 1) << lines[2];
      EXPECT_GE(bytes, changed.size() * kBundleBytes);
      EXPECT_LE(bytes, most);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Servers, VelmoraDeltaUpdateTest,
                         ::testing::Values(ServerKind::Nginx, ServerKind::VelmoraServe),
                         [](const auto& info) { return info.param == ServerKind::Nginx ? "nginx" : "velmora_serve"; });

}  // namespace

using VelmoraDeltaKillTest = DeltaUpdateFixture;

// SIGKILL while a large data file is being assembled (its installed
// predecessor hashed, the partial file laid out, the changed bundle on its
// way, held back by a slow server), then a fresh start: the next run clears the
// partial file, assembles the file again and installs it, and nothing partial
// stays behind.
TEST_F(VelmoraDeltaKillTest, RunKilledDuringAnAssemblyCompletesOnTheNextStart) {
  ASSERT_NO_FATAL_FAILURE(ChooseServer(ServerKind::Nginx));
  ASSERT_NO_FATAL_FAILURE(PackReleases(160, {80}));  // 40 MiB
  ASSERT_NO_FATAL_FAILURE(StartNginxIfChosen());
  std::ofstream(nginx_.SlowFlag()) << "";

  ASSERT_NO_FATAL_FAILURE(SpawnWithPipe());
  std::string killed;
  const bool assembling = ReadUntil("[AssetUpdate] delta:res-1.0.1.dat from res-1.0.0.dat: ", killed);
  ::kill(run_, SIGKILL);
  ::waitpid(run_, nullptr, 0);
  run_ = 0;
  ASSERT_TRUE(assembling) << killed;
  EXPECT_NE(killed.find("160 of 161 segments reused"), std::string::npos) << killed;
  EXPECT_FALSE(fs::exists(data / "res-1.0.1.dat"));
  EXPECT_TRUE(fs::exists(data / ("res-1.0.1.dat" + std::string(kPartial))));
  EXPECT_FALSE(fs::exists(data / "update.txt")) << "the installed manifest is saved only after every download";

  fs::remove(nginx_.SlowFlag());
  const Outcome again = Run();
  EXPECT_EQ(again.exitCode, 0) << again.output;
  EXPECT_NE(again.output.find("Hello from Velmora"), std::string::npos) << again.output;
  EXPECT_NE(again.output.find("[AssetUpdate] delta:res-1.0.1.dat assembled\n"), std::string::npos) << again.output;
  ExpectRelease101Installed();
}
