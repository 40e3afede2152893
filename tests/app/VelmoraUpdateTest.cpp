// The release engineer's whole story with real processes: `velmora serve` on a
// free port, releases 1.0.0 (packaged) and 1.0.1 (signed, for serving) packed
// with `velmora pack`, and `velmora run --scene Update` bringing a fresh data
// folder up to 1.0.1 over real HTTP; with a wrong public key; and killed with
// SIGKILL in the middle of a download, then started again. The releases carry
// no script, so the update hands over to the built-in "Hello" instead of "Main".
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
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

class VelmoraUpdateTest : public ::testing::Test {
 protected:
  fs::path folder = TestFolder("update");
  fs::path content = folder / "content";
  fs::path packaged = folder / "packaged-1.0.0";  // the app's packaged folder
  fs::path release = folder / "release";          // what the server serves
  fs::path data = folder / "data";
  fs::path keys = folder / "keys";
  std::string url;  // the server's, ending in "/"
  std::string updateScene;

  void SetUp() override {
    fs::remove_all(folder);
    fs::create_directories(content / "Configs");
    fs::create_directories(release);
    std::ofstream(content / "Configs" / "game.json") << R"({"lives": 3})";
    // The server starts on the empty release folder, before the releases name its port.
    url = server_.Start({"--release", release.string(), "--port", "0"});
    updateScene = Velmora::Testing::WriteUpdateSceneInto(folder / "Update-into-Hello.json", "Hello");
  }
  void TearDown() override {
    if (run_ > 0) {
      ::kill(run_, SIGKILL);
      ::waitpid(run_, nullptr, 0);
    }
    server_.Kill();
    fs::remove_all(folder);
  }

  // 1.0.0 into the packaged folder, then 1.0.1 into the served release with
  // `levels` (name -> bytes) under Levels/, its own new data file, signed.
  void PackReleases(const std::vector<std::pair<std::string, std::string>>& levels) {
    const std::string urls = " --update-url " + url + "version --download-root " + url + "files/";
    std::ofstream(folder / "layout-1.0.0.json") << R"({
      "bundles": [{"folder": "Configs"}],
      "dataFiles": [{"file": "android-{version}.dat", "bundles": ["Android"]}, {"file": "base.dat"}]})";
    auto first = RunVelmora("pack --content " + content.string() + " --layout " +
                            (folder / "layout-1.0.0.json").string() + " --version 1.0.0 --out " + packaged.string() +
                            urls);
    ASSERT_EQ(first.exitCode, 0) << first.output;

    auto keygen = RunVelmora("keygen --out " + keys.string());
    ASSERT_EQ(keygen.exitCode, 0) << keygen.output;

    fs::create_directories(content / "Levels");
    for (const auto& [name, bytes] : levels) std::ofstream(content / "Levels" / name, std::ios::binary) << bytes;
    std::ofstream(folder / "layout-1.0.1.json") << R"({
      "bundles": [{"folder": "Configs"}, {"folder": "Levels"}],
      "dataFiles": [{"file": "android-{version}.dat", "bundles": ["Android"]},
                    {"file": "levels-1.0.1.dat", "bundles": ["app/levels"]},
                    {"file": "base.dat"}]})";
    auto second = RunVelmora("pack --content " + content.string() + " --layout " +
                             (folder / "layout-1.0.1.json").string() + " --version 1.0.1 --release " +
                             release.string() + " --previous " + packaged.string() + " --sign-key " +
                             (keys / "release.key").string() + urls);
    ASSERT_EQ(second.exitCode, 0) << second.output;
    ASSERT_NE(second.output.find("unchanged since 1.0.0"), std::string::npos) << second.output;
  }

  // The arguments of the run that updates `data` against the server, checking with `publicKey`.
  std::vector<std::string> RunArgs(const fs::path& publicKey) const {
    return {"run", "--scene", updateScene, "--frames", "600",
            "--set", "packagedFolder=" + packaged.string(),
            "--set", "dataFolder=" + data.string(),
            "--set", "preferencesFile=" + (folder / "prefs.json").string(),
            "--set", "releasePublicKey=" + publicKey.string()};
  }

  // Runs to the end; exit code and output.
  Outcome Run(const fs::path& publicKey) {
    const fs::path log = folder / "run.log";
    run_ = SpawnVelmora(RunArgs(publicKey), log);
    int status = 0;
    ::waitpid(run_, &status, 0);
    run_ = 0;
    return {ExitCode(status), ReadFile(log)};
  }

  Json Remote() const { return Json::parse(ReadFile(release / "remote.json")); }

  // Every data file of 1.0.1 and its describe file lie in the data folder with the served digests.
  void ExpectRelease101Installed() const {
    const Json remote = Remote();
    for (const Json& item : remote["list"]) {
      const std::string file = item["file"];
      EXPECT_EQ(Sha256(ReadFile(data / file)), item["sha256"].get<std::string>()) << file;
      EXPECT_EQ(Sha256(ReadFile(data / (file + ".des"))), item["desSha256"].get<std::string>()) << file;
    }
    EXPECT_EQ(Json::parse(ReadFile(data / "update.txt")).value("version", ""), "1.0.1");
    EXPECT_EQ(PartialFiles(data), std::vector<std::string>());
    for (const auto& entry : fs::directory_iterator(data))
      EXPECT_EQ(entry.path().filename().string().find(".velmora-tmp-"), std::string::npos) << entry.path();
  }

  // The run's data folder names only whole, verified files: each is a file the
  // server or the packaged folder holds, byte for byte, or the installed manifest.
  void ExpectNothingUnverified() const { ExpectNothingUnverifiedIn(data); }
  // The release before an update, kept until the new one's script starts, is verified the same way.
  void ExpectNothingUnverifiedIn(const fs::path& where) const {
    std::error_code missing;
    for (const auto& entry : fs::directory_iterator(where, missing)) {
      const std::string name = entry.path().filename().string();
      if (name == ".velmora-previous") {
        ExpectNothingUnverifiedIn(entry.path());
        continue;
      }
      if (where != data && (name == "release.json" || name == "installed-manifest")) continue;  // its record
      // Staging files, and the temporary files of a write that a kill cut short
      // (swept at the next start): never taken for an installed file.
      if (name.ends_with(kPartial) || name.find(".velmora-tmp-") != std::string::npos) continue;
      if (name == "update.txt") {
        EXPECT_TRUE(Json::accept(ReadFile(entry.path()))) << name;
        continue;
      }
      const fs::path served = release / "files" / name, shipped = packaged / name;
      const fs::path& source = fs::exists(served) ? served : shipped;
      ASSERT_TRUE(fs::exists(source)) << name << " is no file of either release";
      EXPECT_TRUE(ReadFile(entry.path()) == ReadFile(source)) << name << " differs from " << source;
    }
  }

  pid_t run_ = 0;
  Velmora::Testing::ServeProcess server_;
};

TEST_F(VelmoraUpdateTest, FreshDataFolderIsBroughtUpToTheServedRelease) {
  ASSERT_TRUE(url.starts_with("http://127.0.0.1:")) << url;
  PackReleases({{"one.json", R"({"enemies": 12})"}});
  // The data folder may be any folder: what the update did not write there stays.
  fs::create_directories(data);
  std::ofstream(data / "thesis.txt") << "my thesis";

  const Outcome run = Run(keys / "release.pub");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("download complete: levels-1.0.1.dat"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("Hello from Velmora"), std::string::npos) << run.output;
  ExpectRelease101Installed();
  EXPECT_EQ(ReadFile(data / "thesis.txt"), "my thesis");
}

// A failed update never exits with 0, and its last line says why: without a
// console the run ends at once; with a try-again pending, --frames ends it on
// the error panel.
TEST_F(VelmoraUpdateTest, AFailedUpdateNeverExitsZero) {
  ASSERT_TRUE(url.starts_with("http://127.0.0.1:")) << url;
  PackReleases({{"one.json", R"({"enemies": 12})"}});
  fs::remove(release / "remote.json");
  fs::create_directories(release / "remote.json");
  const std::vector<std::vector<std::string>> endings = {{}, {"--retry-after", "1000", "--frames", "90"}};
  for (const std::vector<std::string>& ending : endings) {
    SCOPED_TRACE(ending.empty() ? "no console" : "try-again pending");
    std::vector<std::string> args = RunArgs(keys / "release.pub");
    args.insert(args.end(), ending.begin(), ending.end());
    run_ = SpawnVelmora(args, folder / "failed.log");
    int status = 0;
    ::waitpid(run_, &status, 0);
    run_ = 0;
    const std::string output = ReadFile(folder / "failed.log");
    EXPECT_EQ(ExitCode(status), 1) << output;
    // The server cannot answer with a folder (an HTTP error, or no answer at all): the query failed.
    EXPECT_NE(output.find("velmora run: update failed: "), std::string::npos) << output;
    EXPECT_NE(output.find(": the version query to " + url + "version failed\n"), std::string::npos) << output;
    EXPECT_EQ(output.find("Hello from Velmora"), std::string::npos) << output;
  }
}

// With the server gone, a run with offlineStart enters the game on the release
// installed before; without the setting it fails as any failed query does.
TEST_F(VelmoraUpdateTest, WithTheServerDownOfflineStartEntersTheInstalledRelease) {
  ASSERT_TRUE(url.starts_with("http://127.0.0.1:")) << url;
  PackReleases({{"one.json", R"({"enemies": 12})"}});
  const Outcome first = Run(keys / "release.pub");
  ASSERT_EQ(first.exitCode, 0) << first.output;
  server_.Kill();

  for (const bool offlineStart : {false, true}) {
    SCOPED_TRACE(offlineStart ? "offlineStart" : "setting off");
    std::vector<std::string> args = RunArgs(keys / "release.pub");
    args.insert(args.end(), {"--set", std::string("offlineStart=") + (offlineStart ? "true" : "false")});
    run_ = SpawnVelmora(args, folder / "offline.log");
    int status = 0;
    ::waitpid(run_, &status, 0);
    run_ = 0;
    const std::string output = ReadFile(folder / "offline.log");
    EXPECT_EQ(ExitCode(status), offlineStart ? 0 : 1) << output;
    EXPECT_EQ(output.find("Hello from Velmora") != std::string::npos, offlineStart) << output;
    EXPECT_EQ(output.find("entering the game with the installed release 1.0.1") != std::string::npos, offlineStart)
        << output;
    ExpectRelease101Installed();
  }
}

TEST_F(VelmoraUpdateTest, AnswerSignedWithAnotherKeyIsRefused) {
  ASSERT_TRUE(url.starts_with("http://127.0.0.1:")) << url;
  PackReleases({{"one.json", R"({"enemies": 12})"}});
  auto other = RunVelmora("keygen --out " + (folder / "other").string());
  ASSERT_EQ(other.exitCode, 0) << other.output;

  const Outcome run = Run(folder / "other" / "release.pub");
  EXPECT_NE(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("[update] panel error: RemoteError"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("Hello from Velmora"), std::string::npos) << run.output;
  for (const char* file : {"levels-1.0.1.dat", "levels-1.0.1.dat.des", "android-1.0.1.dat", "update.txt"})
    EXPECT_FALSE(fs::exists(data / file)) << file;
}

TEST_F(VelmoraUpdateTest, AFolderAsThePublicKeyFileIsOneClearErrorAndNoUpdate) {
  ASSERT_TRUE(url.starts_with("http://127.0.0.1:")) << url;
  PackReleases({{"one.json", R"({"enemies": 12})"}});

  const Outcome run = Run(keys);  // the folder that holds the key
  EXPECT_NE(run.exitCode, 0) << run.output;
  const std::string message = "release public key file: " + keys.string() + " is a folder, not a file";
  EXPECT_NE(run.output.find(message), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("[update] panel error: RemoteError"), std::string::npos) << run.output;
  EXPECT_FALSE(fs::exists(data / "levels-1.0.1.dat"));
}

TEST_F(VelmoraUpdateTest, RunKilledDuringADownloadIsContinuedOnTheNextStart) {
  ASSERT_TRUE(url.starts_with("http://127.0.0.1:")) << url;
  std::string noise(64 << 20, '\0');
  std::mt19937_64 random(7);
  for (size_t at = 0; at + 8 <= noise.size(); at += 8) {
    const uint64_t word = random();
    std::memcpy(noise.data() + at, &word, 8);
  }
  PackReleases({{"one.json", R"({"enemies": 12})"}, {"terrain.bytes", noise}});
  noise = {};

  // Watch the data folder from before the run starts, so no creation is missed.
  fs::create_directories(data);
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, data.c_str(), IN_CREATE | IN_MOVED_TO), 0);
  run_ = SpawnVelmora(RunArgs(keys / "release.pub"), folder / "killed.log");
  ASSERT_GT(run_, 0);

  const std::string target = "levels-1.0.1.dat" + std::string(kPartial);
  // The validator is saved as the first bytes arrive: from then on the download can be continued.
  const std::string validator = "levels-1.0.1.dat.velmora-validator" + std::string(kPartial);
  bool downloading = false;
  // Bounded: each wait ends on an event or after 10 s of silence, and the run ends by itself within 600 frames.
  for (int waits = 0; waits < 100 && !downloading; ++waits) {
    pollfd event{watch, POLLIN, 0};
    if (::poll(&event, 1, 10000) <= 0) break;
    alignas(inotify_event) char buffer[4096];
    const ssize_t length = ::read(watch, buffer, sizeof buffer);
    for (ssize_t at = 0; at < length;) {
      const auto* created = reinterpret_cast<const inotify_event*>(buffer + at);
      if (created->len > 0 && validator == created->name) downloading = true;
      at += ssize_t(sizeof(inotify_event) + created->len);
    }
  }
  ::close(watch);
  // And some bytes are in the file (not only in the writer's buffer); bounded by 10 s.
  std::error_code ignored;
  for (int polls = 0; downloading && polls < 10000 && fs::file_size(data / target, ignored) == 0; ++polls)
    ::usleep(1000);
  ::kill(run_, SIGKILL);
  ::waitpid(run_, nullptr, 0);
  run_ = 0;
  ASSERT_TRUE(downloading) << ReadFile(folder / "killed.log");

  // The kill landed before the pair was complete: both files of the pair wait as
  // partial files. Other pairs were in flight beside it: each partial file is of
  // a pair whose data file is not in place.
  auto partials = PartialFiles(data);
  std::sort(partials.begin(), partials.end());
  EXPECT_THAT(partials, ::testing::IsSupersetOf(std::vector<std::string>{"levels-1.0.1.dat.des" + std::string(kPartial), target, validator}));
  for (const std::string& partial : partials) {
    std::string dataFile = partial.substr(0, partial.size() - kPartial.size());
    if (dataFile.ends_with(".des")) dataFile.resize(dataFile.size() - 4);
    EXPECT_FALSE(fs::exists(data / dataFile)) << partial << " beside its installed data file";
  }
  ExpectNothingUnverified();
  EXPECT_FALSE(fs::exists(data / "update.txt")) << "the installed manifest is saved only after every download";

  const Outcome again = Run(keys / "release.pub");
  EXPECT_EQ(again.exitCode, 0) << again.output;
  EXPECT_NE(again.output.find("Hello from Velmora"), std::string::npos) << again.output;
  ExpectRelease101Installed();
  // The server sent the rest of the file (a Range request), not the whole of it
  // again; unless every byte had reached the disk before the kill.
  const Outcome served = server_.Stop();
  if (again.output.find("[AssetUpdate] resume:levels-1.0.1.dat: all ") == std::string::npos) {
    EXPECT_NE(again.output.find("[AssetUpdate] resume:levels-1.0.1.dat from byte "), std::string::npos)
        << again.output;
    EXPECT_NE(served.output.find("GET /files/levels-1.0.1.dat 206 "), std::string::npos) << served.output;
  }
  size_t wholeAnswers = 0;
  for (size_t at = 0; (at = served.output.find("GET /files/levels-1.0.1.dat 200 ", at)) != std::string::npos; ++at)
    ++wholeAnswers;
  EXPECT_EQ(wholeAnswers, 1u) << served.output;
}

// Whether the child has ended (it is not reaped: waitpid still answers its status).
bool Ended(pid_t child) {
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == child;
}

// Kills `child` once the data folder has seen `events` changes (files created,
// written, renamed: the update's progress, whatever the machine's speed), or
// once the installed manifest is saved (the update is complete and the game
// entered), or once it ended by itself. The changes seen; bounded: a poll
// waits at most 100 ms, 60 s of silence end the wait, and the run ends by
// itself within its frames.
int KillAfterEvents(pid_t child, const fs::path& folder, int events) {
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  EXPECT_GE(::inotify_add_watch(watch, folder.c_str(), IN_CREATE | IN_MODIFY | IN_MOVED_TO), 0);
  int seen = 0;
  bool installed = false;
  for (int quiet = 0; quiet < 600 && seen < events && !installed && !Ended(child);) {
    pollfd event{watch, POLLIN, 0};
    if (::poll(&event, 1, 100) <= 0) {
      ++quiet;
      continue;
    }
    alignas(inotify_event) char buffer[8192];
    const ssize_t length = ::read(watch, buffer, sizeof buffer);
    for (ssize_t at = 0; at < length; ++seen) {
      const auto* change = reinterpret_cast<const inotify_event*>(buffer + at);
      installed = installed || ((change->mask & IN_MOVED_TO) && change->len > 0 && std::string_view(change->name) == "update.txt");
      at += ssize_t(sizeof(inotify_event) + change->len);
    }
  }
  ::close(watch);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  return seen;
}

// Twenty updates, each killed at a random moment, then killed again at a random
// moment while it continues, then run until it has installed the release (and
// killed there, as the game it enters is no part of the update): every time the
// data folder holds only verified files while killed, and the whole release at
// the end.
TEST_F(VelmoraUpdateTest, TwentyRandomKillsDuringDownloadsAndResumesEachEndInstalledAndVerified) {
  std::string noise(16 << 20, '\0');
  std::mt19937_64 random(11);
  for (size_t at = 0; at + 8 <= noise.size(); at += 8) {
    const uint64_t word = random();
    std::memcpy(noise.data() + at, &word, 8);
  }
  PackReleases({{"one.json", R"({"enemies": 12})"}, {"terrain.bytes", noise}});
  noise = {};

  // How many changes a whole update makes: the kills land anywhere within them.
  fs::create_directories(data);
  const pid_t measured = SpawnVelmora(RunArgs(keys / "release.pub"), folder / "measured.log");
  ASSERT_GT(measured, 0);
  const int changes = KillAfterEvents(measured, data, std::numeric_limits<int>::max());
  ExpectRelease101Installed();
  ASSERT_GT(changes, 4) << ReadFile(folder / "measured.log");

  std::uniform_int_distribution<int> moment(1, changes);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    fs::remove_all(data);
    fs::remove(folder / "prefs.json");
    fs::create_directories(data);
    for (int kill = 0; kill < 3; ++kill) {  // during the download, during its continuation, once installed
      const pid_t child = SpawnVelmora(RunArgs(keys / "release.pub"), folder / "killed.log");
      ASSERT_GT(child, 0);
      KillAfterEvents(child, data, kill < 2 ? moment(random) : std::numeric_limits<int>::max());
      ExpectNothingUnverified();
      // Installed: further kills would be starts of the new release dying before
      // its script's Awake, which the rollback answers (its own test), not the update.
      const Json installed = Json::parse(ReadFile(data / "update.txt"), nullptr, false);
      if (installed.is_object() && installed.value("version", "") == "1.0.1") break;
    }
    ExpectRelease101Installed();
  }
}

}  // namespace
