// A new game as a game team makes it from docs/scripting.md: its own project
// name (the setting scriptProject), its script (tests/scripts/Lantern.cs) and
// configuration packed into a release that `velmora serve` serves, and
// `velmora run --scene Update` bringing a fresh data folder up to that release
// and entering the game, whose script reads its configuration with
// JsonUtil.ParseObject<T>, sets the label of its lobby template and reacts to
// its button. All through real child processes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/support/RunVelmora.h"

namespace {

namespace fs = std::filesystem;
using Velmora::Testing::ExitCode;
using Velmora::Testing::Outcome;
using Velmora::Testing::ReadFile;
using Velmora::Testing::RunVelmora;
using Velmora::Testing::SpawnVelmora;

constexpr const char* kProject = "Lantern";

// A release's content: path under the content folder -> bytes.
using Content = std::map<std::string, std::string>;

class VelmoraGameTest : public ::testing::Test {
 protected:
  fs::path folder = Velmora::Testing::TestFolder("game");
  fs::path packaged = folder / "packaged";  // the app's packaged folder: 1.0.0
  fs::path release = folder / "release";    // what the server serves: 1.0.1
  fs::path data = folder / "data";
  std::string url;  // the server's, ending in "/"

  void SetUp() override {
    fs::remove_all(folder);
    fs::create_directories(release);
    url = server_.Start({"--release", release.string(), "--port", "0"});
    ASSERT_TRUE(url.starts_with("http://127.0.0.1:")) << url;
    // The configs, script included, change with every release: their data file is named after the version.
    std::ofstream(folder / "layout.json") << R"({
      "bundles": [{"folder": "Configs"}, {"folder": "Prefabs"}],
      "dataFiles": [{"file": "android-{version}.dat", "bundles": ["Android"]},
                    {"file": "configs-{version}.dat", "bundles": ["app/configs"]},
                    {"file": "prefabs-{version}.dat", "bundles": ["app/prefabs"]}]})";
  }
  void TearDown() override {
    server_.Kill();
    fs::remove_all(folder);
  }

  // Packs `content` as `version`: into the packaged folder, or the served release after it.
  void Pack(const std::string& version, const Content& content, bool served) {
    const fs::path from = folder / ("content-" + version);
    for (const auto& [path, bytes] : content) {
      fs::create_directories((from / path).parent_path());
      std::ofstream(from / path, std::ios::binary) << bytes;
    }
    const std::string out = served ? " --release " + release.string() + " --previous " + packaged.string()
                                   : " --out " + packaged.string();
    auto packed = RunVelmora("pack --content " + from.string() + " --layout " + (folder / "layout.json").string() +
                             " --version " + version + out + " --update-url " + url + "version --download-root " +
                             url + "files/");
    ASSERT_EQ(packed.exitCode, 0) << packed.output;
  }

  // `velmora run --scene Update` on a fresh data folder, to its end.
  Outcome Run() {
    const fs::path log = folder / "run.log";
    const pid_t run = SpawnVelmora({"run", "--scene", "Update", "--frames", "600",
                                    "--set", "packagedFolder=" + packaged.string(),
                                    "--set", "dataFolder=" + data.string(),
                                    "--set", "preferencesFile=" + (folder / "prefs.json").string(),
                                    "--set", std::string("scriptProject=") + kProject},
                                   log);
    int status = 0;
    ::waitpid(run, &status, 0);
    return {ExitCode(status), ReadFile(log)};
  }

  static std::string Script() {
    return ReadFile(fs::path(VELMORA_TEST_SCRIPTS_DIR) / (std::string(kProject) + ".dll"));
  }

  Velmora::Testing::ServeProcess server_;
};

TEST_F(VelmoraGameTest, AGameOfItsOwnNameUpdatesAndReadsItsConfigurationWithTheJsonMapper) {
  ASSERT_FALSE(Script().empty()) << "the game's script was not built";
  const std::string lobby = R"({ "objects": [
    { "id": 1, "name": "Lobby", "rect": { "anchorMin": [0, 0], "anchorMax": [1, 1] },
      "behaviours": [ { "type": "Velmora.View", "fields": { "type": "Bind", "viewName": "Lobby" } } ],
      "children": [
        { "name": "Title", "behaviours": [ { "type": "Engine.UI.Text", "fields": { "text": "?" } } ] },
        { "name": "Play", "behaviours": [ { "type": "Engine.UI.Image" }, { "type": "Engine.UI.Button" } ] } ] } ] })";
  Pack("1.0.0", {{"Configs/config.json", R"({"title": "Lantern 1.0.0", "levels": []})"}, {"Prefabs/Lobby.prefab", lobby}},
       false);
  // Only the served release holds the script: the game that runs is the downloaded one.
  Pack("1.0.1",
       {{"Configs/script/" + std::string(kProject) + ".dll.bytes", Script()},
        {"Configs/config.json", R"({"title": "Lantern 1.0.1",
            "levels": [{"name": "Cave", "stars": 3, "tags": ["dark", "wet"]}, {"name": "Cliff", "stars": 1}],
            "texts": {"greeting": "Willkommen ✓", "bye": "Tschüss"}, "unused": {"by": "the script"}})"},
        {"Prefabs/Lobby.prefab", lobby}},
       true);

  const Outcome run = Run();
  EXPECT_EQ(run.exitCode, 0) << run.output;
  for (const char* line : {
           "[AssetUpdate] download complete: configs-1.0.1.dat\n",
           "[lantern] Lantern 1.0.1: 2 levels, first Cave (3 stars, dark+wet), greeting Willkommen ✓\n",
           R"([lantern] progress {"best":7,"level":"Cliff"})" "\n",
           "[lantern] StartView MainView\n",
           "[lantern] StartView Lobby\n",
           "[lantern] Play clicked under the label \"Lantern 1.0.1\"\n",
           "[lantern] pressed: True\n",
           "[lantern] Quit\n",
       })
    EXPECT_NE(run.output.find(line), std::string::npos) << "missing: " << line << "\n" << run.output;
  EXPECT_EQ(("\n" + run.output).find("\nError: "), std::string::npos) << "an error line\n" << run.output;
}

}  // namespace
