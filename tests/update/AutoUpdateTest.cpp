// The update flow end to end: the built-in update scene, a real loopback update
// server and releases made by the real packer.
#include "update/AutoUpdate.h"

#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <nlohmann/json.hpp>

#include "bridge/ExternalInterface.h"
#include "bridge/HostTypes.h"
#include "core/AssetBundleLoader.h"
#include "engine/platform/Device.h"
#include "engine/platform/FileSystem.h"
#include "engine/platform/Preferences.h"
#include "engine/platform/Settings.h"
#include "engine/scene/HostState.h"
#include "engine/scene/ObjectTemplate.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/Transform.h"
#include "engine/ui/Button.h"
#include "tests/engine/web/LoopbackServer.h"
#include "tests/engine/web/WebTest.h"
#include "tools/Packer.h"
#include "tools/ReleaseSigner.h"
#include "update/ReleaseRollback.h"
#include "update/ReleaseSignature.h"
#include "update/StagedRollout.h"
#include "update/UpdateManifest.h"

namespace App {
namespace {

namespace fs = std::filesystem;
using Engine::Testing::LoopbackServer;
using ::testing::HasSubstr;
using State = AutoUpdate::State;

std::string ReadText(const fs::path& path) {
  auto bytes = Engine::ReadWholeFile(path);
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// The update server: answers the version query with `answer` (and `signature`
// in the signature header when not empty), serves the release's files under
// /files/, and records the queries' forms and the paths fetched.
class UpdateServer {
 public:
  UpdateServer(LoopbackServer& server, fs::path files) : files_(std::move(files)) {
    server.server().Post("/version", [this](const httplib::Request& request, httplib::Response& response) {
      std::lock_guard lock(mutex_);
      std::map<std::string, std::string> form;
      for (const auto& [name, value] : request.params) form[name] = value;
      forms.push_back(form);
      if (status != 200) {
        response.status = status;
        return;
      }
      if (!signature.empty()) response.set_header(std::string(kReleaseSignatureHeader), signature);
      response.set_content(answer, "application/json");
    });
    server.server().Get("/files/(.*)", [this](const httplib::Request& request, httplib::Response& response) {
      AwaitOthers();
      std::lock_guard lock(mutex_);
      fetched.push_back(request.matches[1]);
      auto bytes = Engine::ReadWholeFile(files_ / std::string(request.matches[1]));
      if (!bytes) {
        response.status = 404;
        return;
      }
      std::string body(bytes->begin(), bytes->end());
      const std::string range = request.get_header_value("Range");
      if (!range.empty()) ranges.push_back(std::string(request.matches[1]) + " " + range);
      // cpp-httplib answers ranges itself from what the request asked; a server
      // that does not do ranges is one whose request never asked.
      if (!range.empty() && ignoreRanges) const_cast<httplib::Request&>(request).ranges.clear();
      if (!range.empty() && firstRangeOnly && request.ranges.size() > 1)
        const_cast<httplib::Request&>(request).ranges.resize(1);
      if (!range.empty() && tamperRanges)
        for (char& byte : body) byte = static_cast<char>(byte ^ 0x5A);  // whatever range is asked holds wrong bytes
      if (!holdLastByteOf.contains(request.matches[1]) || body.empty()) {
        response.set_content(body, "application/octet-stream");
        return;
      }
      response.set_content_provider(
          body.size(), "application/octet-stream",
          [body, gate = gate, counted = false](size_t offset, size_t, httplib::DataSink& sink) mutable {
            if (offset + 1 < body.size()) return sink.write(body.data() + offset, body.size() - 1 - offset);
            if (!std::exchange(counted, true)) ++gate->held;
            if (gate->open) return sink.write(body.data() + offset, body.size() - offset);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return true;  // asked again for the same byte
          });
    });
  }

  // The last byte of each file named in holdLastByteOf waits until `open` (and the
  // test opens it at the end in any case); `held` counts the files of which all
  // bytes before it went out.
  struct Gate {
    std::atomic<int> held = 0;
    std::atomic<bool> open = false;
  };
  std::shared_ptr<Gate> gate = std::make_shared<Gate>();
  std::set<std::string> holdLastByteOf;

  // Until `openAtOnce` file requests have been open at the same time (or a few
  // seconds passed), each waits for the others; `mostOpen` is the most seen.
  int openAtOnce = 0;
  std::atomic<int> mostOpen = 0;

  std::mutex mutex_;
  std::string answer;
  std::string signature;
  int status = 200;
  std::vector<std::map<std::string, std::string>> forms;
  std::vector<std::string> fetched;
  std::vector<std::string> ranges;  // "{path} {Range header}" of each range request
  bool ignoreRanges = false;        // answer range requests with the whole file (200)
  bool tamperRanges = false;        // the bytes sent for range requests are damaged
  bool firstRangeOnly = false;      // answer several ranges with the first alone (a single 206)

 private:
  void AwaitOthers() {
    std::unique_lock lock(openMutex_);
    mostOpen = std::max(mostOpen.load(), ++open_);
    openChanged_.notify_all();
    openChanged_.wait_for(lock, std::chrono::seconds(5), [this] { return mostOpen >= openAtOnce; });
    --open_;
  }

  fs::path files_;
  std::mutex openMutex_;
  std::condition_variable openChanged_;
  int open_ = 0;
};

class AutoUpdateTest : public Engine::Testing::WebTest {
 protected:
  AutoUpdateTest() {
    Velmora::RegisterHostTypes();
    Engine::Preferences::DeleteAll();
    Engine::Device::Reset();
    Engine::Device::setSystemLanguage(Engine::SystemLanguage::English);
    content = folder / "content";
    packaged = folder / "packaged";
    data = folder / "data";
    release = folder / "release";
    fs::create_directories(data);
    // The JVM starts once per process, with the class path of that moment:
    // whichever test starts it gives it the test classes.
    Engine::Settings settings;
    settings.javaClassPath = VELMORA_JAVA_TEST_CLASSES;
    Engine::Settings::Install(settings);
    http.Start();
    Put("Configs/a.json", R"({"level": 1})");
    Engine::WriteFileAtomically(folder / "layout.json", R"({"bundles": [{"folder": "Configs"}],
        "dataFiles": [{"file": "res-{version}.dat"}],
        "update": {"updateURL": ")" + http.Url("/version") + R"(", "downloadRoot": ")" +
                                                               http.Url("/files/") + R"("}})");
    Pack("1.0.0", packaged, {});
    // 1.0.1 adds a config, so a new data file enters in 1.0.1.
    Put("Configs/b.json", R"({"level": 2})");
    Pack("1.0.1", {}, release);
    server.answer = ReadText(release / "remote.json");
    FreshHost();
    // A stand-in for the game scene that the built-in Update scene hands over to.
    Engine::SceneManager::Register("Main", R"({"objects": [{"name": "Game"}]})");
  }
  ~AutoUpdateTest() override {
    server.gate->open = true;
    // The network thread may have put a request on the wire as the test ended:
    // the server answers it before `server` goes.
    http.Stop();
    Engine::HostState::MakeFresh();
    Engine::Preferences::DeleteAll();
    Engine::Device::Reset();
    Engine::Settings::Install(Engine::Settings{});
  }

  // The host's state as a new process starts it, on this test's folders; the
  // process before ended by itself unless it `died` (killed, crashed).
  void FreshHost(bool died = false) {
    if (!died) App::ReleaseRollback::EndedCleanly();
    Engine::HostState::MakeFresh();
    Velmora::Core::AssetBundleLoader::SetDir(packaged.string());
    Velmora::Core::AssetBundleLoader::SetDownloadDir(data.string());
  }

  void Put(const std::string& path, const std::string& text) {
    fs::create_directories((content / path).parent_path());
    Engine::WriteFileAtomically(content / path, text);
  }
  void Pack(const std::string& version, const fs::path& out, const fs::path& releaseFolder,
            const std::function<void(Velmora::Tools::PackOptions&)>& adjust = {}) {
    Velmora::Tools::PackOptions options;
    options.content = content;
    options.layout = folder / "layout.json";
    options.out = out;
    options.release = releaseFolder;
    options.previous = out.empty() ? packaged : fs::path();
    options.version = version;
    if (adjust) adjust(options);
    auto result = Velmora::Tools::PackRelease(options);
    ASSERT_TRUE(result.ok()) << log.Text();
  }

  // Builds the built-in update scene and steps until the flow ends or fails;
  // without `enterGame` the scene stays (its next scene is cleared) for inspection.
  void StartScene(bool enterGame = false) {
    BuildScene(enterGame);
    RunToEnd();
  }
  // The built-in update scene, its flow started but no frame stepped yet.
  void BuildScene(bool enterGame = false) {
    auto scene = Engine::ObjectTemplate::FromFile(fs::path(VELMORA_SOURCE_DIR) / "app/scenes/Update.json");
    ASSERT_NE(scene, nullptr);
    root = scene->Build().at(0);
    updater = root->GetBehaviour<AutoUpdate>();
    ASSERT_NE(updater, nullptr);
    if (!enterGame) updater->nextScene.clear();
    reports.clear();
    updater->onReport = [this](const std::string& panel, const std::string& text) {
      reports.push_back(panel + ": " + text);
    };
  }
  void RunToEnd() {
    ASSERT_TRUE(StepUntil([&] { return !updater || updater->state() == State::Done || updater->state() == State::Failed; }))
        << log.Text();
  }
  Engine::SceneObject* Child(std::string_view path) const { return root->transform().Find(path); }
  bool Shown(std::string_view path) const { return Child(path)->activeSelf(); }
  std::string ErrorText() const { return Child("ErrPanel/Label")->GetBehaviour<Engine::Text>()->text; }
  void PressTryAgain() {
    ASSERT_TRUE(Child("ErrPanel/TryAgain")->GetBehaviour<Engine::Button>()->Press());
    RunToEnd();
  }
  bool InData(const std::string& name) const { return fs::exists(data / name); }

  // Release 1.0.1 with `count` more data files, p1.dat..., one bundle each.
  std::vector<std::string> PackWideRelease(int count) {
    std::string bundles = R"({"folder": "Configs"})";
    std::string dataFiles = R"({"file": "res-{version}.dat", "bundles": ["Android", "app/configs"]})";
    std::vector<std::string> names;
    for (int i = 1; i <= count; ++i) {
      const std::string folderName = "P" + std::to_string(i);
      Put(folderName + "/x.json", R"({"part": )" + std::to_string(i) + "}");
      bundles += R"(, {"folder": ")" + folderName + R"("})";
      names.push_back("p" + std::to_string(i) + ".dat");
      dataFiles += R"(, {"file": ")" + names.back() + R"(", "bundles": ["app/p)" + std::to_string(i) + R"("]})";
    }
    Engine::WriteFileAtomically(folder / "layout.json", R"({"bundles": [)" + bundles + R"(],
        "dataFiles": [)" + dataFiles + R"(],
        "update": {"updateURL": ")" + http.Url("/version") + R"(", "downloadRoot": ")" +
                                                             http.Url("/files/") + R"("}})");
    fs::remove_all(release);
    Pack("1.0.1", {}, release);
    server.answer = ReadText(release / "remote.json");
    names.push_back("res-1.0.1.dat");
    return names;
  }
  void SetConcurrency(int pairs) {
    Engine::Settings settings = Engine::Settings::Current();
    settings.downloadConcurrency = pairs;
    Engine::Settings::Install(settings);
  }
  bool NoPartialFiles() const {
    for (const auto& entry : fs::recursive_directory_iterator(data))
      if (entry.path().string().ends_with(Velmora::Support::AssetUpdate::kPartialSuffix)) return false;
    return true;
  }

  // Releases of one data file, "res-{version}.dat", of a bundle per file:
  // Configs/c0..c{count-1}{extension}, holding text(i, 0) in 1.0.0 (packaged) and
  // text(i, 1) in 1.0.1 (served) for those in `changed`.
  struct BundledReleases {
    std::string answer;   // the served 1.0.1's
    std::string newFile;  // the served res-1.0.1.dat
  };
  BundledReleases PackBundledReleases(int count, const std::string& extension,
                                      const std::function<std::string(int i, int release)>& text,
                                      const std::vector<int>& changed) {
    fs::remove_all(content);
    for (int i = 0; i < count; ++i) Put("Configs/c" + std::to_string(i) + extension, text(i, 0));
    Engine::WriteFileAtomically(folder / "layout.json", R"({"bundles": [{"folder": "Configs", "perFile": true}],
        "dataFiles": [{"file": "res-{version}.dat"}],
        "update": {"updateURL": ")" + http.Url("/version") + R"(", "downloadRoot": ")" + http.Url("/files/") + R"("}})");
    fs::remove_all(packaged);
    fs::remove_all(release);
    Pack("1.0.0", packaged, {});
    for (int i : changed) Put("Configs/c" + std::to_string(i) + extension, text(i, 1));
    Pack("1.0.1", {}, release);
    return {ReadText(release / "remote.json"), ReadText(release / "files" / "res-1.0.1.dat")};
  }

  // A fresh data folder brought to 1.0.0 from the package by a first start, then
  // a second start, after `arrange`, that finds `answer`; the log and what the
  // server saw are the second start's.
  void StartAgainOverThePackage(const std::string& answer, const std::function<void()>& arrange) {
    fs::remove_all(data);
    fs::create_directories(data);
    server.ignoreRanges = server.tamperRanges = server.firstRangeOnly = false;
    FreshHost();
    server.answer = ReadText(packaged / "update.txt");
    StartScene();
    ASSERT_EQ(updater->state(), State::Done) << log.Text();
    Engine::Destroy(root.get());
    Step();
    server.answer = answer;
    server.fetched.clear();
    server.ranges.clear();
    arrange();
    FreshHost();
    log.Clear();
    StartScene();
  }

  LoopbackServer http;
  fs::path content, packaged, data, release;
  UpdateServer server{http, folder / "release" / "files"};
  Engine::Ref<Engine::SceneObject> root;
  Engine::Ref<AutoUpdate> updater;
  std::vector<std::string> reports;  // what a console would print: panels with their text, progress lines
};

TEST_F(AutoUpdateTest, AFirstStartCopiesThePackageDownloadsTheNewDataFileAndEntersTheGame) {
  StartScene();
  ASSERT_EQ(updater->state(), State::Done) << log.Text();

  // Packaged pair copied, the new pair downloaded (describe file first), nothing partial left.
  for (const char* name : {"res-1.0.0.dat", "res-1.0.0.dat.des", "res-1.0.1.dat", "res-1.0.1.dat.des"})
    EXPECT_TRUE(InData(name)) << name;
  // The new data file is built from the installed one: its bundle list, then only what changed.
  EXPECT_EQ(server.fetched, (std::vector<std::string>{"res-1.0.1.dat.des", "res-1.0.1.dat.sums", "res-1.0.1.dat"}));
  EXPECT_EQ(ReadText(data / "res-1.0.1.dat"), ReadText(release / "files" / "res-1.0.1.dat"));
  for (const auto& entry : fs::directory_iterator(data))
    EXPECT_FALSE(entry.path().string().ends_with(Velmora::Support::AssetUpdate::kPartialSuffix)) << entry.path();

  // The query names the package; the installed manifest lists both files.
  ASSERT_EQ(server.forms.size(), 1u);
  EXPECT_EQ(server.forms[0]["platform"], "Android");
  EXPECT_EQ(server.forms[0]["tag"], "_");
  EXPECT_EQ(server.forms[0]["ver"], "1.0.0");
  EXPECT_EQ(server.forms[0]["ver_persistent"], "1.0.0");
  EXPECT_EQ(server.forms[0]["lang"], "English");
  const auto installed = nlohmann::json::parse(ReadText(data / "update.txt"));
  EXPECT_EQ(installed["version"], "1.0.1");
  ASSERT_EQ(installed["list"].size(), 2u);
  EXPECT_EQ(installed["list"][0]["file"], "res-1.0.0.dat");
  EXPECT_EQ(installed["list"][1]["file"], "res-1.0.1.dat");
  EXPECT_EQ(Engine::Preferences::GetString("zarel.install_version"), "1.0.0");
  EXPECT_EQ(Engine::Preferences::GetString("zarel.local"), ReadText(packaged / "update.txt"));
  // The packaged pair is copied describe file first.
  EXPECT_LT(log.Text().find("StreamingAssets -> " + (data / "res-1.0.0.dat.des").string()),
            log.Text().find("StreamingAssets -> " + (data / "res-1.0.0.dat").string() + " "));
  EXPECT_EQ(Engine::Preferences::GetString("zarel.remote"), server.answer);
  EXPECT_EQ(Velmora::Core::AssetBundleLoader::Version, "1.0.1");
  // Off a device there is no background picture and no Android side: said once each, no warning.
  EXPECT_EQ(log.Count(Engine::LogLevel::Warning), 0) << log.Text();
  EXPECT_EQ(log.Count(Engine::LogLevel::Info, "No background picture"), 1) << log.Text();
  EXPECT_EQ(log.Count(Engine::LogLevel::Info, "(expected without a device)"), 1) << log.Text();

  // Screen: first-show on, wait panel gone, loading panel up, no error.
  EXPECT_TRUE(Shown("FirstShow"));
  EXPECT_FALSE(Shown("WaitPanel"));
  EXPECT_TRUE(Shown("LoadingPanel"));
  EXPECT_FALSE(Shown("ErrPanel"));
  EXPECT_THAT(log.Text(), HasSubstr("Files to download:1 ("));
  ASSERT_GE(reports.size(), 3u);
  EXPECT_EQ(reports[0], "wait: Checking for updates");
  EXPECT_EQ(reports[1], "loading: Downloading");  // no words: the loading label's own text
  // The default progress format: word, file, bytes so far / size.
  EXPECT_THAT(reports[2], ::testing::MatchesRegex("progress: Downloading res-1\\.0\\.1\\.dat \\([0-9]+/[0-9]+\\)"));

  // A second start of the same package deletes nothing and fetches nothing.
  FreshHost();
  server.fetched.clear();
  Engine::Destroy(root.get());
  Step();
  StartScene(true);
  // It entered the game: the next scene replaced the update scene.
  EXPECT_FALSE(updater);
  EXPECT_TRUE(server.fetched.empty());
  ASSERT_EQ(server.forms.size(), 2u);
  EXPECT_EQ(server.forms[1]["ver_persistent"], "1.0.1");
  EXPECT_TRUE(InData("res-1.0.1.dat"));
  EXPECT_EQ(log.Count(Engine::LogLevel::Info, "Delete:"), 0);
}

// Reading the packaged manifest and copying the packaged pairs need no network
// answer: the flow asks the server in the frame that starts it.
TEST_F(AutoUpdateTest, ReadingAndCopyingThePackageWaitForNoFrame) {
  BuildScene();
  int frames = 0;
  for (; frames < 50 && (updater->state() == State::Idle || updater->state() == State::Reading ||
                         updater->state() == State::Reconciling || updater->state() == State::Copying);
       ++frames)
    Step();
  EXPECT_EQ(frames, 1) << log.Text();
  EXPECT_EQ(updater->state(), State::Querying);
  EXPECT_TRUE(InData("res-1.0.0.dat"));
  EXPECT_TRUE(InData("res-1.0.0.dat.des"));
  RunToEnd();
  EXPECT_EQ(updater->state(), State::Done) << log.Text();
}

// Pairs are fetched side by side, as many at once as the setting allows and
// never more; each is installed whole.
TEST_F(AutoUpdateTest, AsManyPairsAsTheSettingAllowsAreInFlightAtOnce) {
  const std::vector<std::string> names = PackWideRelease(4);
  for (int concurrency : {1, 3}) {
    SCOPED_TRACE(concurrency);
    fs::remove_all(data);
    fs::create_directories(data);
    Engine::Preferences::DeleteAll();
    FreshHost();
    SetConcurrency(concurrency);
    server.openAtOnce = concurrency;
    server.mostOpen = 0;
    log.Clear();
    StartScene();
    ASSERT_EQ(updater->state(), State::Done) << log.Text();
    EXPECT_EQ(server.mostOpen, concurrency);
    for (const std::string& name : names) {
      EXPECT_TRUE(InData(name)) << name;
      EXPECT_TRUE(InData(name + ".des")) << name;
    }
    EXPECT_TRUE(NoPartialFiles());
    EXPECT_EQ(log.Count(Engine::LogLevel::Info, "[AssetUpdate] save:"), 2 * int(names.size())) << log.Text();
    EXPECT_EQ(log.Count(Engine::LogLevel::Warning), 0) << log.Text();
    Engine::Destroy(root.get());
    Step();
  }
}

// A pair that fails does not stop the others: they are installed, the error
// panel shows once, and try-again fetches only what is still missing.
TEST_F(AutoUpdateTest, APairThatFailsLeavesTheOthersInstalled) {
  const std::vector<std::string> names = PackWideRelease(3);
  fs::rename(release / "files" / "p2.dat", folder / "p2.dat");
  server.openAtOnce = int(names.size());
  StartScene();
  ASSERT_EQ(updater->state(), State::Failed) << log.Text();
  EXPECT_EQ(ErrorText(), "DownloadFail");
  EXPECT_THAT(updater->failure(), ::testing::StartsWith("DownloadFail: p2.dat or its describe file"));
  EXPECT_EQ(log.Count(Engine::LogLevel::Error, "Update failed: "), 1) << log.Text();
  EXPECT_EQ(std::count_if(reports.begin(), reports.end(), [](const std::string& r) { return r.starts_with("error: "); }),
            1);
  for (const std::string& name : names) EXPECT_EQ(InData(name), name != "p2.dat") << name;
  EXPECT_TRUE(NoPartialFiles());
  EXPECT_FALSE(InData("update.txt"));

  fs::rename(folder / "p2.dat", release / "files" / "p2.dat");
  server.fetched.clear();
  PressTryAgain();
  ASSERT_EQ(updater->state(), State::Done) << log.Text();
  EXPECT_EQ(server.fetched, (std::vector<std::string>{"p2.dat.des", "p2.dat"}));
  for (const std::string& name : names) EXPECT_TRUE(InData(name)) << name;
}

// A package of another version than the one last seen starts from its own
// files: every top-level file of the data folder goes, sub-folders stay.
// The update flow calls the native side once, on the app's own activity class;
// without one (other tests: no such class) it only warns and goes on.
TEST_F(AutoUpdateTest, TheNativeSideIsCalledOnceWithTheTagOnTheAppsActivity) {
  Engine::Device::setApplicationIdentifier("com.velmora.tests");  // the package names none
  Engine::Settings settings = Engine::Settings::Current();
  settings.activityClassName = "GameActivity";
  Engine::Settings::Install(settings);
  // The Java side counts its calls for the whole process.
  Velmora::External::ExternalInterface::_javaClassName = "com.velmora.tests.GameActivity";
  auto callsBefore = Velmora::External::ExternalInterface::Call("Calls", "");
  ASSERT_TRUE(callsBefore) << callsBefore.error().message;
  FreshHost();  // the class found above is forgotten: the flow must name it itself
  StartScene();
  EXPECT_EQ(updater->state(), State::Done) << log.Text();
  EXPECT_EQ(Velmora::External::ExternalInterface::_javaClassName, "com.velmora.tests.GameActivity");
  EXPECT_FALSE(log.Contains("Native call Auto failed"));
  auto calls = Velmora::External::ExternalInterface::Call("Calls", "");  // counts this one too
  EXPECT_EQ(calls.value_or("?"), std::to_string(std::stoi(callsBefore.value()) + 2));
}

// A package of another version than the one last seen (or one without a
// version) starts from its own files: what the flow wrote into the data folder
// goes (listed data files, their describe files, partial files, the installed
// manifest), and nothing else there, whatever folder the data folder is.
TEST_F(AutoUpdateTest, AStartAfterInstallingAnotherVersionClearsOnlyWhatTheFlowWrote) {
  const std::string packagedManifest = ReadText(packaged / "update.txt");
  nlohmann::json unversioned = nlohmann::json::parse(packagedManifest);
  unversioned.erase("version");
  struct Case {
    const char* name;
    std::string lastSeen;  // "zarel.install_version"; "" absent: a first start
    std::string manifest;  // the packaged manifest
    std::string version;   // its version, as the query sends it
  };
  for (const Case& c : {Case{"another version", "0.9.0", packagedManifest, "1.0.0"},
                        Case{"no packaged version", "", unversioned.dump(), ""}}) {
    SCOPED_TRACE(c.name);
    Engine::WriteFileAtomically(packaged / "update.txt", c.manifest);
    if (!c.lastSeen.empty()) Engine::Preferences::SetString("zarel.install_version", c.lastSeen);
    // The installed manifest of the release before, and what that release left.
    Engine::WriteFileAtomically(data / "update.txt", R"({"version": "0.9.5", "list": [{"file": "old.dat"},
        {"file": "../outside.txt"}, {"file": "WebCache"}]})");
    Engine::WriteFileAtomically(data / "old.dat", "old");
    Engine::WriteFileAtomically(data / "old.dat.des", "old");
    Engine::WriteFileAtomically(data / "res-1.0.0.dat", "stale");
    Engine::WriteFileAtomically(data / ("x.dat" + std::string(Velmora::Support::AssetUpdate::kPartialSuffix)), "x");
    // What is not the flow's.
    Engine::WriteFileAtomically(data / "thesis.txt", "my thesis");
    fs::create_directories(data / "WebCache");
    Engine::WriteFileAtomically(data / "WebCache" / "picture.png", "kept");
    Engine::WriteFileAtomically(folder / "outside.txt", "outside");

    StartScene();
    ASSERT_EQ(updater->state(), State::Done) << log.Text();
    for (const char* gone : {"old.dat", "old.dat.des", "x.dat.velmora-partial"}) EXPECT_FALSE(InData(gone)) << gone;
    EXPECT_EQ(ReadText(data / "res-1.0.0.dat"), ReadText(packaged / "res-1.0.0.dat"));
    EXPECT_EQ(ReadText(data / "thesis.txt"), "my thesis");
    EXPECT_EQ(ReadText(data / "WebCache" / "picture.png"), "kept");
    EXPECT_EQ(ReadText(folder / "outside.txt"), "outside");
    EXPECT_EQ(Shown("FirstShow"), c.lastSeen.empty());
    ASSERT_EQ(server.forms.size(), 1u);
    EXPECT_EQ(server.forms[0]["ver_persistent"], c.version);

    Engine::Destroy(root.get());
    Step();
    fs::remove_all(data);
    fs::create_directories(data);
    Engine::Preferences::DeleteAll();
    server.forms.clear();
  }
}

// Every failure of the query or the downloads reaches the error panel as its
// word, and failure() (what the console and the log say) names its cause. A
// refused answer is neither stored nor logged whole; the wait panel goes only
// once downloading begins.
TEST_F(AutoUpdateTest, EveryFailureShowsItsWordOnTheErrorPanel) {
  const std::string good = server.answer;
  std::string noRoot = good;
  noRoot.replace(noRoot.find(http.Url("/files/")), http.Url("/files/").size(), http.Url("/missing/"));
  // Past the default limit of 4 MiB, and a manifest but for its length.
  const std::string huge = R"({"version": "1.0.1", "list": [], "pad": ")" + std::string(5 << 20, 'x') + R"("})";
  constexpr auto English = Engine::SystemLanguage::English;
  struct Case {
    const char* name;
    std::string answer;
    int status;
    Engine::SystemLanguage language;
    std::string shown;
    std::string failure;  // the start of failure()
    bool accepted;        // the answer was taken (and stored), downloading began
  };
  const std::vector<Case> cases = {
      {"leading blank", " " + good, 200, English, "RemoteError",
       R"(RemoteError: the answer does not begin with "{" but with " {\n)", false},
      {"byte-order mark", "\xEF\xBB\xBF" + good, 200, English, "RemoteError",
       R"(RemoteError: the answer does not begin with "{" but with "\ufeff{)", false},
      {"not a manifest", R"({"version": 5})", 200, English, "RemoteError",
       "RemoteError: the answer is not a manifest: ", false},
      {"cut off in a long text", R"({"version": "1.0.1", "list": [], "pad": ")" + std::string(100000, 'x'), 200,
       English, "RemoteError", "RemoteError: the answer is not a manifest: ", false},
      {"no list", R"({"version": "1.0.1"})", 200, English, "RemoteError", R"(RemoteError: the answer has no "list")",
       false},
      {"too large", huge, 200, English, "RemoteError",
       "RemoteError: the answer is larger than 4194304 bytes (the setting versionAnswerLimit)", false},
      {"blank version", R"({"version": " ", "list": []})", 200, English, "RemoteVersionError",
       R"(RemoteVersionError: the answer's "version" is blank)", false},
      {"files missing", noRoot, 200, English, "DownloadFail",
       "DownloadFail: res-1.0.1.dat or its describe file could not be fetched from " + http.Url("/missing/"), true},
      {"blank url", R"({"version": "1.0.1", "list": [{"file": " ", "ver": "1.0.1"}]})", 200, English, "UrlEmpty",
       R"(UrlEmpty: the download URL of " " (downloadRoot and the name) is blank)", true},
      {"server error", good, 500, English, "HTTP/1.1 500 Internal Server Error",
       "HTTP/1.1 500 Internal Server Error: the version query to " + http.Url("/version") + " failed", false},
      {"chinese", " ", 200, Engine::SystemLanguage::ChineseSimplified, "网络出现错误，请重试",
       "RemoteError: the answer does not begin", false},
      {"traditional", " ", 200, Engine::SystemLanguage::ChineseTraditional, "網絡出現錯誤，請重試",
       "RemoteError: the answer does not begin", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.answer = c.answer;
    server.status = c.status;
    Engine::Device::setSystemLanguage(c.language);
    Engine::Preferences::DeleteKey("zarel.remote");
    log.Clear();
    StartScene();
    EXPECT_EQ(updater->state(), State::Failed);
    EXPECT_TRUE(Shown("ErrPanel"));
    EXPECT_FALSE(Shown("LoadingPanel"));
    EXPECT_EQ(Shown("WaitPanel"), !c.accepted);
    EXPECT_EQ(ErrorText(), c.shown);
    EXPECT_EQ(reports.back(), "error: " + c.shown);
    EXPECT_THAT(updater->failure(), ::testing::StartsWith(c.failure));
    EXPECT_EQ(log.Count(Engine::LogLevel::Error, "Update failed: " + updater->failure()), 1);
    EXPECT_EQ(Engine::Preferences::HasKey("zarel.remote"), c.accepted);
    EXPECT_FALSE(InData("res-1.0.1.dat"));
    EXPECT_FALSE(InData("update.txt"));
    EXPECT_FALSE(log.Contains(std::string(1000, 'x')));
    Engine::Destroy(root.get());
    Step();
  }
}

TEST_F(AutoUpdateTest, TryAgainAsksTheServerAgainAndKeepsWhatWasSaved) {
  server.status = 503;
  StartScene();
  ASSERT_EQ(updater->state(), State::Failed);
  EXPECT_TRUE(InData("res-1.0.0.dat"));

  server.status = 200;
  PressTryAgain();
  ASSERT_EQ(updater->state(), State::Done) << log.Text();
  EXPECT_FALSE(Shown("ErrPanel"));
  EXPECT_TRUE(InData("res-1.0.1.dat"));
  EXPECT_EQ(server.forms.size(), 2u);
  // The packaged pair was copied once: the retry resumed at the query.
  EXPECT_EQ(log.Count(Engine::LogLevel::Info, "StreamingAssets -> "), 2);
}

// A failed download hides the loading panel; try-again shows the wait panel
// while it asks the server, then the loading panel again.
TEST_F(AutoUpdateTest, TryAgainShowsTheWaitPanelWhileItAsks) {
  fs::rename(release / "files", folder / "aside");
  StartScene();
  ASSERT_EQ(updater->state(), State::Failed);
  EXPECT_EQ(ErrorText(), "DownloadFail");
  EXPECT_FALSE(Shown("WaitPanel"));
  EXPECT_FALSE(Shown("LoadingPanel"));

  fs::rename(folder / "aside", release / "files");
  ASSERT_TRUE(Child("ErrPanel/TryAgain")->GetBehaviour<Engine::Button>()->Press());
  EXPECT_EQ(updater->state(), State::Querying);
  EXPECT_TRUE(Shown("WaitPanel"));
  EXPECT_FALSE(Shown("ErrPanel"));
  EXPECT_EQ(reports.back(), "wait: Checking for updates");
  RunToEnd();
  ASSERT_EQ(updater->state(), State::Done) << log.Text();
  EXPECT_FALSE(Shown("WaitPanel"));
  EXPECT_TRUE(Shown("LoadingPanel"));
  EXPECT_TRUE(InData("res-1.0.1.dat"));
}

// The progress line counts the data file alone, against its size: the describe
// file that came before it is not in the count (it has no size to add to the total).
TEST_F(AutoUpdateTest, TheProgressLineNeverShowsMoreThanTheFilesSize) {
  const auto size = static_cast<int64_t>(fs::file_size(release / "files" / "res-1.0.1.dat"));
  const auto describeSize = static_cast<int64_t>(fs::file_size(release / "files" / "res-1.0.1.dat.des"));
  server.holdLastByteOf = {"res-1.0.1.dat"};
  fs::remove(release / "files" / "res-1.0.1.dat.sums");  // no bundle list: the data file comes whole
  BuildScene();
  // Everything but the data file's last byte has arrived...
  ASSERT_TRUE(StepUntil([&] { return server.gate->held && updater->DownloadSize() == describeSize + size - 1; }))
      << log.Text();
  Step();  // ...and a frame has shown it
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back(), "progress: Downloading res-1.0.1.dat (" + UpdateManifest::_GetFileSize(size - 1) + "/" +
                                UpdateManifest::_GetFileSize(size) + ")");
  server.gate->open = true;
  RunToEnd();
  EXPECT_EQ(updater->state(), State::Done) << log.Text();
}

// With several pairs in flight the line sums their data files, against the sum
// of their sizes, and names the oldest of them.
TEST_F(AutoUpdateTest, TheProgressLineSumsThePairsInFlight) {
  PackWideRelease(2);
  const auto size = [&](const char* name) { return static_cast<int64_t>(fs::file_size(release / "files" / name)); };
  const int64_t dataBytes = size("p1.dat") + size("p2.dat");
  const int64_t pairBytes = dataBytes + size("p1.dat.des") + size("p2.dat.des");
  server.holdLastByteOf = {"p1.dat", "p2.dat"};
  BuildScene();
  // Both data files lack only their last byte...
  ASSERT_TRUE(StepUntil([&] { return server.gate->held == 2 && updater->DownloadSize() == pairBytes - 2; }))
      << log.Text();
  Step();  // ...and a frame has shown it
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back(), "progress: Downloading p1.dat (" + UpdateManifest::_GetFileSize(dataBytes - 2) + "/" +
                                UpdateManifest::_GetFileSize(dataBytes) + ")");
  server.gate->open = true;
  RunToEnd();
  EXPECT_EQ(updater->state(), State::Done) << log.Text();
}

// Sizes are summed in 64 bits: a release may hold more than 2 GiB.
TEST_F(AutoUpdateTest, FilesToDownloadCountsSizesPastTwoGibibytes) {
  nlohmann::json answer = nlohmann::json::parse(server.answer);
  for (const char* file : {"big-1.dat", "big-2.dat"})
    answer["list"].push_back({{"file", file}, {"size", 2000000000}, {"ver", "1.0.1"}});
  server.answer = answer.dump();
  StartScene();
  EXPECT_THAT(log.Text(), HasSubstr("Files to download:3 (" + std::to_string(4000000000 + fs::file_size(
                                        release / "files" / "res-1.0.1.dat")) + ")"));
}

// Failures on the device itself: the error panel says what could not be done,
// and try-again repeats just that step once the cause is gone.
TEST_F(AutoUpdateTest, ALocalFailureShowsWhatFailedAndTryAgainRepeatsThatStep) {
  struct Case {
    const char* name;
    fs::path moved;  // moved away before the start, back before try-again
    std::string shown;
  };
  for (const Case& c : {Case{"manifest", packaged / "update.txt", "Cannot read the packaged manifest"},
                        Case{"describe file", packaged / "res-1.0.0.dat.des", "Cannot copy the packaged file"}}) {
    SCOPED_TRACE(c.name);
    fs::rename(c.moved, folder / "aside");
    StartScene();
    ASSERT_EQ(updater->state(), State::Failed);
    EXPECT_THAT(ErrorText(), HasSubstr(c.shown));
    EXPECT_TRUE(server.forms.empty());
    fs::rename(folder / "aside", c.moved);
    PressTryAgain();
    EXPECT_EQ(updater->state(), State::Done) << log.Text();
    EXPECT_TRUE(InData("res-1.0.0.dat.des"));
    Engine::Destroy(root.get());
    Step();
    for (const auto& entry : fs::directory_iterator(data)) fs::remove_all(entry.path());
    Engine::Preferences::DeleteAll();
    server.forms.clear();
  }
}

TEST_F(AutoUpdateTest, APackageTheFlowCannotUseIsShownOnTheErrorPanel) {
  struct Case {
    const char* name;
    std::string manifest;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"not json", "not a manifest", "is not a usable manifest"},
      {"no list", R"({"version": "1.0.0"})", "is not a usable manifest"},
      {"sub-folder", R"({"version": "1.0.0", "list": [{"file": "sub/x.dat", "size": 3, "ver": "1.0.0"}]})",
       "Cannot copy the packaged file sub/x.dat: it lies in a sub-folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Engine::WriteFileAtomically(packaged / "update.txt", c.manifest);
    StartScene();
    ASSERT_EQ(updater->state(), State::Failed);
    EXPECT_THAT(ErrorText(), HasSubstr(c.shown));
    EXPECT_TRUE(server.forms.empty());
    Engine::Destroy(root.get());
    Step();
  }
}

TEST_F(AutoUpdateTest, AnInstalledManifestThatCannotBeSavedIsRetriedByTryAgain) {
  fs::create_directories(data / "update.txt" / "blocked");
  StartScene();
  ASSERT_EQ(updater->state(), State::Failed);
  EXPECT_THAT(ErrorText(), HasSubstr("Cannot save the installed manifest"));
  EXPECT_TRUE(InData("res-1.0.1.dat"));

  fs::remove_all(data / "update.txt");
  PressTryAgain();
  ASSERT_EQ(updater->state(), State::Done) << log.Text();
  EXPECT_EQ(nlohmann::json::parse(ReadText(data / "update.txt"))["version"], "1.0.1");
  EXPECT_EQ(server.forms.size(), 1u);
  EXPECT_EQ(server.fetched.size(), 3u);  // describe file, bundle list, the changed bytes: none again
}

TEST_F(AutoUpdateTest, ADownloadRootThatIsNotHttpIsDownloadFail) {
  // The release's files lie right here, so a file: root would reach them.
  const std::string root = "file://" + (release / "files").string() + "/";
  server.answer.replace(server.answer.find(http.Url("/files/")), http.Url("/files/").size(), root);
  StartScene();
  EXPECT_EQ(updater->state(), State::Failed);
  EXPECT_EQ(ErrorText(), "DownloadFail");
  EXPECT_FALSE(InData("res-1.0.1.dat"));
  EXPECT_FALSE(InData("res-1.0.1.dat.des"));
}

// With a release key set, only an answer signed with it is followed.
TEST_F(AutoUpdateTest, WithAReleaseKeyOnlyASignedAnswerIsFollowed) {
  std::string error;
  auto signer = Velmora::Tools::ReleaseSigner::Generate(error);
  ASSERT_TRUE(signer) << error;
  auto other = Velmora::Tools::ReleaseSigner::Generate(error);
  ASSERT_TRUE(other) << error;
  Engine::Settings settings = Engine::Settings::Current();
  settings.releasePublicKey = signer->PublicKeyPem();
  Engine::Settings::Install(settings);
  const std::span bytes(reinterpret_cast<const uint8_t*>(server.answer.data()), server.answer.size());

  struct Case {
    const char* name;
    std::string signature;
    State state;
    std::string failure;
  };
  for (const Case& c :
       {Case{"missing", "", State::Failed,
             "RemoteError: the answer carries no signature (header X-Velmora-Signature) while the setting "
             "releasePublicKey is set"},
        Case{"wrong key", other->Sign(bytes), State::Failed,
             "RemoteError: the answer's signature does not match the release key"},
        Case{"valid", signer->Sign(bytes), State::Done, ""}}) {
    SCOPED_TRACE(c.name);
    server.signature = c.signature;
    StartScene();
    EXPECT_EQ(updater->state(), c.state) << log.Text();
    if (c.state == State::Failed) {
      EXPECT_EQ(ErrorText(), "RemoteError");
      EXPECT_EQ(updater->failure(), c.failure);
      EXPECT_TRUE(server.fetched.empty());
      EXPECT_FALSE(InData("res-1.0.1.dat"));
      Engine::Destroy(root.get());
      Step();
    } else {
      EXPECT_TRUE(InData("res-1.0.1.dat"));
    }
  }
}

// With offlineStart, a version query that gets no answer enters the game with
// a completed installed release; a refused answer, the setting off, or no
// completed installation show the error panel as without it.
TEST_F(AutoUpdateTest, OfflineStartEntersTheInstalledReleaseOnlyWhenNoAnswerCame) {
  StartScene();
  ASSERT_EQ(updater->state(), State::Done) << log.Text();
  const std::string installed = ReadText(data / "update.txt");
  auto restart = [&](bool offlineStart, bool enterGame = false) {
    if (root) Engine::Destroy(root.get());
    Step();
    FreshHost();
    Engine::Settings settings = Engine::Settings::Current();
    settings.offlineStart = offlineStart;
    Engine::Settings::Install(settings);
    log.Clear();
    StartScene(enterGame);
  };
  auto expectError = [&](const std::string& shown) {
    ASSERT_TRUE(updater);
    EXPECT_EQ(updater->state(), State::Failed) << log.Text();
    EXPECT_TRUE(Shown("ErrPanel"));
    EXPECT_EQ(ErrorText(), shown);
    EXPECT_FALSE(log.Contains("Offline start")) << log.Text();
  };

  {
    SCOPED_TRACE("an answer that refuses");
    server.status = 503;
    restart(true);
    expectError("HTTP/1.1 503 Service Unavailable");
  }
  http.Stop();  // from here on nothing answers
  {
    SCOPED_TRACE("setting off");
    restart(false);
    expectError(updater->failure().substr(0, updater->failure().find(": the version query")));
    EXPECT_THAT(updater->failure(), HasSubstr("the version query to " + http.Url("/version") + " failed"));
  }
  {
    SCOPED_TRACE("a listed file is gone");
    fs::rename(data / "res-1.0.1.dat", folder / "aside.dat");
    restart(true);
    EXPECT_EQ(updater->state(), State::Failed) << log.Text();
    EXPECT_FALSE(log.Contains("Offline start"));
    fs::rename(folder / "aside.dat", data / "res-1.0.1.dat");
  }
  {
    SCOPED_TRACE("completed installation");
    restart(true, true);
    EXPECT_FALSE(updater) << log.Text();  // the game scene replaced the update scene
    EXPECT_EQ(log.Count(Engine::LogLevel::Warning, "Offline start: the version query to " + http.Url("/version") +
                                                       " got no answer ("),
              1)
        << log.Text();
    EXPECT_THAT(log.Text(), HasSubstr("); entering the game with the installed release 1.0.1"));
    EXPECT_EQ(log.Count(Engine::LogLevel::Error), 0) << log.Text();
    EXPECT_EQ(Velmora::Core::AssetBundleLoader::Version, "1.0.1");
    EXPECT_EQ(ReadText(data / "update.txt"), installed);
  }
  {
    SCOPED_TRACE("no installed manifest");
    fs::remove(data / "update.txt");
    restart(true);
    EXPECT_EQ(updater->state(), State::Failed) << log.Text();
    EXPECT_TRUE(Shown("ErrPanel"));
    EXPECT_FALSE(log.Contains("Offline start"));
  }
}

// With a release key, a signed answer past its "expires" or naming a lower
// version than the installed one is refused, unless allowDowngrade lets the
// lower one in; a fresh one from `pack --expires-days` is followed. Without a
// key "expires" is not looked at.
TEST_F(AutoUpdateTest, WithAReleaseKeyAnExpiredOrLowerAnswerIsRefused) {
  std::string error;
  ASSERT_TRUE(Velmora::Tools::WriteReleaseKeyPair(folder / "keys", error)) << error;
  const fs::path fresh = folder / "fresh";
  Pack("1.0.1", {}, fresh, [&](Velmora::Tools::PackOptions& options) {
    options.signKey = folder / "keys" / "release.key";
    options.expiresDays = 30;
  });
  auto signer = Velmora::Tools::ReleaseSigner::Load(folder / "keys" / "release.key", error);
  ASSERT_TRUE(signer) << error;
  const std::string freshAnswer = ReadText(fresh / "remote.json");
  ASSERT_THAT(freshAnswer, HasSubstr("\"expires\": \""));
  auto edited = [&](const std::string& version, const std::string& expires) {
    auto manifest = nlohmann::ordered_json::parse(server.answer);
    manifest["version"] = version;
    manifest["expires"] = expires;
    return manifest.dump(2) + "\n";
  };
  const std::string later = UpdateManifest::ExpiryText(
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count() +
      86400);

  struct Case {
    const char* name;
    std::string answer;
    bool key;
    bool allowDowngrade;
    std::string installedAfter;  // "": refused, with `failure`
    std::string failure;
  };
  const std::vector<Case> cases = {
      {"expired", edited("1.0.1", "2020-01-01T00:00:00Z"), true, false, "",
       "RemoteVersionError: the answer expired at 2020-01-01T00:00:00Z"},
      {"expiry no time", edited("1.0.1", "next week"), true, false, "",
       R"(RemoteError: the answer's "expires" "next week" is not a UTC time)"},
      {"lower", edited("0.9.0", later), true, false, "",
       "RemoteVersionError: the answer's version 0.9.0 is lower than the installed version 1.0.0 (the setting "
       "allowDowngrade allows it)"},
      {"lower allowed", edited("0.9.0", later), true, true, "0.9.0", ""},
      {"fresh", freshAnswer, true, false, "1.0.1", ""},
      {"expired, no key", edited("1.0.1", "2020-01-01T00:00:00Z"), false, false, "1.0.1", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Engine::Settings settings = Engine::Settings::Current();
    settings.releasePublicKey = c.key ? signer->PublicKeyPem() : "";
    settings.allowDowngrade = c.allowDowngrade;
    Engine::Settings::Install(settings);
    server.answer = c.answer;
    const std::span bytes(reinterpret_cast<const uint8_t*>(c.answer.data()), c.answer.size());
    server.signature = signer->Sign(bytes);
    server.fetched.clear();
    FreshHost();
    StartScene();
    if (c.installedAfter.empty()) {
      EXPECT_EQ(updater->state(), State::Failed) << log.Text();
      EXPECT_EQ(ErrorText(), c.failure.substr(0, c.failure.find(':')));
      EXPECT_THAT(updater->failure(), ::testing::StartsWith(c.failure));
      EXPECT_TRUE(server.fetched.empty());
      EXPECT_FALSE(InData("update.txt"));
    } else {
      EXPECT_EQ(updater->state(), State::Done) << log.Text();
      EXPECT_EQ(nlohmann::json::parse(ReadText(data / "update.txt"))["version"], c.installedAfter);
    }
    Engine::Destroy(root.get());
    Step();
  }
}

// A new version of a data file is built from the installed older one: only
// the bundles that changed travel, by range. Whatever goes wrong on the way
// (a server without ranges, wrong bytes, damage on the device, no bundle
// list) ends with the right file, fetched whole at most once more.
TEST_F(AutoUpdateTest, ANewDataFileIsAssembledFromTheInstalledOneAndOnlyChangedBundlesTravel) {
  auto config = [](int i, int release) {
    std::string text = "{\"config\": \"config-" + std::to_string(i) + "-of-" + std::to_string(release) + "\", \"rows\": [";
    for (int row = 0; row < 1500; ++row) text += (row ? "," : "") + std::to_string((row * 37 + i) % 1000);
    return text + "]}";
  };
  // One bundle of eleven changes.
  const auto [answer, newFile] = PackBundledReleases(10, ".json", config, {5});
  const size_t changedAt = newFile.find("config-5-of-1");
  ASSERT_NE(changedAt, std::string::npos);

  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string logs;   // a line the run must log
    int dataFetches;    // requests for the data file: ranges and whole
    size_t reused;      // segments taken from the installed file, of 12
  };
  const std::vector<Case> cases = {
      {"only the changed bundle travels", [] {}, "delta:res-1.0.1.dat assembled", 1, 11},
      {"a server without ranges sends the file once", [&] { server.ignoreRanges = true; },
       "the server sends the whole file for a range; taking it", 1, 11},
      {"wrong bytes in a range", [&] { server.tamperRanges = true; }, "the assembled file's SHA-256 is ", 2, 11},
      {"damage in the installed file", [&] {
         std::string installed = ReadText(data / "res-1.0.0.dat");
         installed[installed.find("config-3-of-0") + 7] ^= 1;
         Engine::WriteFileAtomically(data / "res-1.0.0.dat", installed);
       }, "delta:res-1.0.1.dat assembled", 1, 10},
      {"no bundle list on the server", [&] { fs::rename(release / "files" / "res-1.0.1.dat.sums", folder / "aside"); },
       "its bundle list cannot be fetched", 1, 0},
      {"a killed assembly left its partial file", [&] {
         Engine::WriteFileAtomically(data / "res-1.0.1.dat.velmora-partial", std::string(100, 'x'));
       }, "delta:res-1.0.1.dat assembled", 1, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first start installs 1.0.0 from the package; the next finds 1.0.1.
    ASSERT_NO_FATAL_FAILURE(StartAgainOverThePackage(answer, c.arrange));
    ASSERT_EQ(updater->state(), State::Done) << log.Text();
    EXPECT_EQ(ReadText(data / "res-1.0.1.dat"), newFile);
    EXPECT_TRUE(log.Contains(c.logs)) << log.Text();
    EXPECT_EQ(std::count(server.fetched.begin(), server.fetched.end(), "res-1.0.1.dat"), c.dataFetches)
        << ::testing::PrintToString(server.fetched);
    if (c.reused > 0) {
      EXPECT_TRUE(log.Contains(std::to_string(c.reused) + " of 12 segments reused")) << log.Text();
      ASSERT_FALSE(server.ranges.empty());
      // The one range asked for holds the changed bundle and little else.
      unsigned long long first = 0, last = 0;
      ASSERT_EQ(std::sscanf(server.ranges[0].c_str(), "res-1.0.1.dat bytes=%llu-%llu", &first, &last), 2)
          << server.ranges[0];
      EXPECT_LE(first, changedAt);
      EXPECT_GE(last, changedAt);
      if (c.reused == 11) {
        EXPECT_LT(last - first, newFile.size() / 8) << server.ranges[0];
      }
    }
    EXPECT_TRUE(NoPartialFiles());
    Engine::Destroy(root.get());
    Step();
    std::error_code ignored;
    fs::rename(folder / "aside", release / "files" / "res-1.0.1.dat.sums", ignored);
  }
}

// Changed bundles far apart are asked for in one request of several ranges,
// answered as multipart/byteranges. A server that answers such a request with
// less (its first range alone) is asked for the rest one range per request; one
// that ignores ranges sends the file once; wrong bytes cost one full download.
TEST_F(AutoUpdateTest, SeveralMissingRangesTravelInOneRequestWhereTheServerAllowsIt) {
  auto noise = [](int i, int release) {
    std::string text;
    for (uint64_t x = 88172645463325252ull + static_cast<uint64_t>(i * 131 + release); text.size() < (96u << 10);) {
      x ^= x << 13, x ^= x >> 7, x ^= x << 17;
      text += std::to_string(x);
    }
    return text;
  };
  const auto [answer, newFile] = PackBundledReleases(8, ".txt", noise, {1, 4, 6});  // three runs apart

  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string logs;                 // a line the run must log
    std::vector<size_t> rangesAsked;  // per data file request: how many ranges its Range header names (0: none)
  };
  const std::vector<Case> cases = {
      {"one request of three ranges", [] {}, "delta:res-1.0.1.dat assembled", {3}},
      {"a server that answers only the first range", [&] { server.firstRangeOnly = true; },
       "3 ranges in one request did not arrive as asked (HTTP 206); asking for one per request", {3, 1, 1}},
      {"a server without ranges sends the file once", [&] { server.ignoreRanges = true; },
       "the server sends the whole file for a range; taking it", {3}},
      {"wrong bytes in the parts", [&] { server.tamperRanges = true; }, "the assembled file's SHA-256 is ", {3, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(StartAgainOverThePackage(answer, c.arrange));
    ASSERT_EQ(updater->state(), State::Done) << log.Text();
    EXPECT_TRUE(ReadText(data / "res-1.0.1.dat") == newFile);
    EXPECT_TRUE(log.Contains("7 of 10 segments reused")) << log.Text();
    EXPECT_TRUE(log.Contains(c.logs)) << log.Text();
    std::vector<size_t> asked;
    for (const std::string& fetched : server.fetched)
      if (fetched == "res-1.0.1.dat") asked.push_back(0);
    size_t next = 0;
    for (const std::string& range : server.ranges)
      if (range.starts_with("res-1.0.1.dat ") && next < asked.size())
        asked[next++] = static_cast<size_t>(std::count(range.begin(), range.end(), ',')) + 1;
    EXPECT_EQ(asked, c.rangesAsked) << ::testing::PrintToString(server.ranges);
    EXPECT_TRUE(NoPartialFiles());
    Engine::Destroy(root.get());
    Step();
  }
}

// A signed answer with a rollout share reaches the devices whose place lies
// below it; the others stay on their installed release as if it were the
// newest, without downloading. Without a key the share is not looked at.
TEST_F(AutoUpdateTest, AStagedReleaseReachesOnlyTheDevicesInsideItsShare) {
  std::string error;
  ASSERT_TRUE(Velmora::Tools::WriteReleaseKeyPair(folder / "keys", error)) << error;
  auto signer = Velmora::Tools::ReleaseSigner::Load(folder / "keys" / "release.key", error);
  ASSERT_TRUE(signer) << error;
  const std::string rolloutId = "0123456789abcdef0123456789abcdef";
  const double place = RolloutPlace(Engine::Device::applicationIdentifier(), rolloutId);
  const std::string plain = server.answer;
  auto withShare = [&](const nlohmann::json& share) {
    auto manifest = nlohmann::ordered_json::parse(plain);
    manifest["rollout"] = share;
    return manifest.dump(2) + "\n";
  };

  struct Case {
    const char* name;
    std::string answer;
    bool key;
    std::string installedAfter;  // "": refused, with `failure`
    std::string log;
  };
  const std::vector<Case> cases = {
      {"nobody yet", withShare(0.0), true, "1.0.0", "not yet to this one"},
      {"everybody", withShare(1.0), true, "1.0.1", "this device (place "},
      {"up to this device's place", withShare(place), true, "1.0.0", "not yet to this one"},
      {"just past it", withShare(place + 1e-9), true, "1.0.1", "is among them"},
      {"no share", plain, true, "1.0.1", ""},
      {"not a share", withShare(1.5), true, "", R"(RemoteError: the answer's "rollout" 1.5 is not a share from 0 to 1)"},
      {"unsigned", withShare(0.0), false, "1.0.1", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Engine::Settings settings = Engine::Settings::Current();
    settings.releasePublicKey = c.key ? signer->PublicKeyPem() : "";
    Engine::Settings::Install(settings);
    fs::remove_all(data);
    fs::create_directories(data);
    server.answer = c.answer;
    const std::span bytes(reinterpret_cast<const uint8_t*>(c.answer.data()), c.answer.size());
    server.signature = signer->Sign(bytes);
    server.fetched.clear();
    FreshHost();
    Engine::Preferences::SetString(kRolloutIdKey, rolloutId);
    log.Clear();
    StartScene();
    if (c.installedAfter.empty()) {
      EXPECT_EQ(updater->state(), State::Failed) << log.Text();
      EXPECT_THAT(updater->failure(), ::testing::StartsWith(c.log));
    } else {
      EXPECT_EQ(updater->state(), State::Done) << log.Text();
      EXPECT_EQ(nlohmann::json::parse(ReadText(data / "update.txt"))["version"], c.installedAfter);
      EXPECT_EQ(server.fetched.empty(), c.installedAfter == "1.0.0") << "held back devices download nothing";
      if (!c.log.empty()) {
        EXPECT_TRUE(log.Contains(c.log)) << log.Text();
      }
      if (!c.key) {
        EXPECT_FALSE(log.Contains("Staged rollout")) << log.Text();
      }
    }
    EXPECT_EQ(Engine::Preferences::GetString(kRolloutIdKey), rolloutId);
    Engine::Destroy(root.get());
    Step();
  }
}

// Places spread evenly, so a share of devices is that share of them; a
// device keeps its place across starts, and a damaged id is drawn again.
TEST(StagedRolloutTest, PlacesSpreadEvenlyAndStayWithTheDevice) {
  int below = 0;
  for (int i = 0; i < 20000; ++i) {
    char id[33];
    std::snprintf(id, sizeof id, "%032x", i * 2654435761u);
    below += RolloutPlace("com.example.game", id) < 0.25 ? 1 : 0;
  }
  EXPECT_NEAR(below, 5000, 250);  // about 4 standard deviations
  EXPECT_NE(RolloutPlace("com.example.game", "0123456789abcdef0123456789abcdef"),
            RolloutPlace("com.example.other", "0123456789abcdef0123456789abcdef"));

  Engine::Preferences::DeleteAll();
  const double first = DeviceRolloutPlace();
  const std::string id = Engine::Preferences::GetString(kRolloutIdKey);
  EXPECT_EQ(id.size(), 32u);
  EXPECT_EQ(DeviceRolloutPlace(), first);
  Engine::Preferences::SetString(kRolloutIdKey, "not an id");
  DeviceRolloutPlace();
  EXPECT_NE(Engine::Preferences::GetString(kRolloutIdKey), "not an id");
  EXPECT_NE(Engine::Preferences::GetString(kRolloutIdKey), id);
  Engine::Preferences::DeleteAll();
}

// The release before an update stays until the new one's script reaches Awake:
// two starts in a row that die before it put that release back, with one error
// line, and the rolled back version is not fetched again until the server names
// a newer one; a script that cannot start rolls back at once.
TEST_F(AutoUpdateTest, AReleaseThatCannotReachAwakeIsRolledBackAndNotFetchedAgain) {
  PackWideRelease(1);  // 1.0.1: p1.dat beside res-1.0.1.dat
  StartScene();
  ASSERT_EQ(updater->state(), State::Done) << log.Text();
  App::ReleaseRollback::ReachedAwake();  // 1.0.1 started: the release to go back to
  EXPECT_FALSE(InData(".velmora-previous"));
  const auto installedVersion = [&] { return nlohmann::json::parse(ReadText(data / "update.txt")).value("version", ""); };
  // The next release: a config more, so a data file of a new name.
  const auto repack = [&](const std::string& version) {
    Put("Configs/" + version + ".json", R"({"level": 3})");
    fs::remove_all(release);
    Pack(version, {}, release);
    server.answer = ReadText(release / "remote.json");
  };
  // A new start; the process before ended by itself unless it `died`.
  const auto restart = [&](bool died) {
    Engine::Destroy(root.get());
    Step();
    FreshHost(died);
    server.fetched.clear();
    log.Clear();
    StartScene();
    ASSERT_EQ(updater->state(), State::Done) << log.Text();
  };

  repack("1.0.2");
  restart(false);
  EXPECT_EQ(installedVersion(), "1.0.2");
  ASSERT_TRUE(InData("res-1.0.2.dat"));
  restart(true);  // the installing run died before Awake: 1.0.2 starts once more
  EXPECT_EQ(installedVersion(), "1.0.2");
  EXPECT_EQ(log.Count(Engine::LogLevel::Error), 0) << log.Text();
  restart(true);  // and that one died too
  EXPECT_EQ(log.Count(Engine::LogLevel::Error), 1) << log.Text();
  EXPECT_EQ(log.Count(Engine::LogLevel::Error,
                      "Release 1.0.2 is rolled back: its process died before the script's Awake on 2 starts in a row"),
            1)
      << log.Text();
  EXPECT_EQ(installedVersion(), "1.0.1");
  EXPECT_FALSE(InData("res-1.0.2.dat"));
  EXPECT_FALSE(InData("res-1.0.2.dat.des"));
  for (const char* kept : {"res-1.0.1.dat", "res-1.0.1.dat.des", "p1.dat", "p1.dat.des"}) EXPECT_TRUE(InData(kept)) << kept;
  EXPECT_TRUE(server.fetched.empty());  // the server still names 1.0.2: not fetched
  EXPECT_EQ(log.Count(Engine::LogLevel::Warning, "the server names the release 1.0.2, which was rolled back; "
                                                 "entering the installed release 1.0.1"),
            1)
      << log.Text();
  restart(false);  // and not on later starts either
  EXPECT_TRUE(server.fetched.empty());
  EXPECT_EQ(installedVersion(), "1.0.1");

  repack("1.0.3");  // newer: fetched
  restart(false);
  EXPECT_EQ(installedVersion(), "1.0.3");
  EXPECT_FALSE(server.fetched.empty());
  EXPECT_FALSE(InData(".velmora-refused"));

  log.Clear();
  App::ReleaseRollback::FailedToStart("no type Zarel.Game");
  EXPECT_EQ(log.Count(Engine::LogLevel::Error, "Release 1.0.3 is rolled back: its script cannot start: no type Zarel.Game"), 1)
      << log.Text();
  EXPECT_EQ(installedVersion(), "1.0.1");
  EXPECT_FALSE(InData("res-1.0.3.dat"));
  EXPECT_FALSE(InData(".velmora-previous"));
}

// A file of the release before that an update replaces under its own name is
// kept aside, and put back by the rollback; one the release before did not list
// is simply removed.
TEST(ReleaseRollbackTest, AReplacedFileIsKeptAndPutBack) {
  const fs::path data = fs::temp_directory_path() / ("velmora-rollback-" + std::to_string(::getpid()));
  fs::remove_all(data);
  fs::create_directories(data);
  Engine::WriteFileAtomically(data / "update.txt", R"({"version": "1.0.0", "list": [{"file": "a.dat"}]})");
  Engine::WriteFileAtomically(data / "a.dat", "old a");
  Engine::WriteFileAtomically(data / "a.dat.des", "old a des");
  Engine::WriteFileAtomically(data / "b.dat", "stray b");
  App::ReleaseRollback rollback(data);
  rollback.Begin("1.0.1", data / "update.txt", {"a.dat"});
  for (const char* name : {"a.dat", "a.dat.des", "b.dat"}) {
    EXPECT_EQ(rollback.SetAside(data / name), std::nullopt) << name;
    EXPECT_FALSE(fs::exists(data / name)) << name;
  }
  Engine::WriteFileAtomically(data / "a.dat", "new a");
  Engine::WriteFileAtomically(data / "a.dat.des", "new a des");
  Engine::WriteFileAtomically(data / "c.dat", "new c");
  Engine::WriteFileAtomically(data / "update.txt",
                              R"({"version": "1.0.1", "list": [{"file": "a.dat"}, {"file": "c.dat"}]})");
  rollback.Installed();
  Engine::LogCapture log;
  rollback.RollBack("a test");
  EXPECT_EQ(log.Count(Engine::LogLevel::Error, "Release 1.0.1 is rolled back: a test"), 1) << log.Text();
  EXPECT_EQ(ReadText(data / "a.dat"), "old a");
  EXPECT_EQ(ReadText(data / "a.dat.des"), "old a des");
  EXPECT_FALSE(fs::exists(data / "c.dat"));
  EXPECT_FALSE(fs::exists(data / "b.dat"));
  EXPECT_THAT(ReadText(data / "update.txt"), HasSubstr("1.0.0"));
  EXPECT_EQ(rollback.Refused(), "1.0.1");
  fs::remove_all(data);
}

}  // namespace

}  // namespace App
