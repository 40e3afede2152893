// `velmora demo` as a user runs it: the demo game updated from 1.0.0 to 1.0.1
// over a real loopback server, then played; and `velmora api` writing the
// assembly that game scripts compile against.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/assets/ImageDecoder.h"
#include "engine/render/Texture2D.h"
#include "tests/support/RunVelmora.h"

namespace {

namespace fs = std::filesystem;
using Velmora::Testing::ReadFile;
using Velmora::Testing::RunVelmora;

// A picture of `velmora demo --screenshots`, read with pixels from the lower-left corner.
struct Picture {
  std::shared_ptr<Engine::Texture2D> texture;

  static Picture Read(const fs::path& file) {
    const std::string bytes = ReadFile(file);
    std::string error;
    auto texture = Engine::DecodeImage({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, error);
    EXPECT_TRUE(texture) << file << ": " << error;
    return {texture};
  }
  Engine::Color32 At(int x, int y) const {
    const uint8_t* p = texture->data().data() + (static_cast<size_t>(y) * 1280 + static_cast<size_t>(x)) * 4;
    return {p[0], p[1], p[2], p[3]};
  }
  // Whether the pixel is within a few steps of each channel of `expected`.
  bool Is(int x, int y, Engine::Color32 expected) const {
    const Engine::Color32 c = At(x, y);
    return std::abs(c.r - expected.r) < 4 && std::abs(c.g - expected.g) < 4 && std::abs(c.b - expected.b) < 4;
  }
  // How many pixels of the rectangle (x0, y0 inclusive, x1, y1 exclusive) pass `test`.
  template <class Test>
  int Count(int x0, int y0, int x1, int y1, Test test) const {
    int count = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) count += test(At(x, y)) ? 1 : 0;
    return count;
  }
  int Dark(int x0, int y0, int x1, int y1) const {
    return Count(x0, y0, x1, y1, [](Engine::Color32 c) { return c.r + c.g + c.b < 240; });
  }
};

TEST(VelmoraDemoTest, UpdatesToTheServedReleaseAndEveryScriptStepHappens) {
  const auto run = RunVelmora("demo");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  // The summary: the downloaded release's script ran, and each host call reached it.
  for (const char* line : {
           "update: 1.0.0 -> 1.0.1, downloaded and verified ",
           "script 1.0.1: Awake",
           R"(script 1.0.1: config {"greeting": "Welcome back to Zarel: a second level is out", "levels": 2})",
           "script 1.0.1: StartView MainView\n",
           "script 1.0.1: StartView LobbyView\n",
           "script 1.0.1: music Title\n",
           "script 1.0.1: OnEvent OnEvent from Video (data video_started, MainView)\n",
           "script 1.0.1: OnEvent OnEvent from Video (data video_end, MainView)\n",
           "script 1.0.1: music fades to Lobby\n",
           // A tween carries the lobby's runner into the gate's zone, whose asset trigger copies its template.
           "script 1.0.1: asset trigger copied Spark into Runner (a copy of the template Spark)\n",
           "script 1.0.1: OnEvent OnClick from PlayButton (data play, LobbyView)\n",
           "script 1.0.1: lobby lists 12 levels\n",  // 1.0.0 listed 8
           " after scrolling (",
           R"(script 1.0.1: OnMessage {"kind":"greeting","from":"ZarelProject"})",
           "script 1.0.1: Quit after ",  // once the video and the music have had their time
           "velmora demo: done\n",
       })
    EXPECT_NE(run.output.find(line), std::string::npos) << "missing: " << line << "\n" << run.output;
  EXPECT_NE(run.output.find("configs-1.0.1.dat"), std::string::npos) << run.output;
  // The intro video ends before the lobby opens, and the lobby's music follows.
  EXPECT_LT(run.output.find("script 1.0.1: OnEvent OnEvent from Video (data video_end"),
            run.output.find("script 1.0.1: StartView LobbyView"));

  // Heard on the capture output: the title tone (440 Hz) until the lobby opened, falling
  // to half its loudness a quarter of a second later (the linear 0.5 s fade-out, give or
  // take a frame), and the lobby tone (660 Hz) as loud once the fade-in is over.
  const size_t music = run.output.find("\nmusic: ");
  ASSERT_NE(music, std::string::npos) << run.output;
  double hzBefore = 0, rmsBefore = 0, half = 0, hzAfter = 0, rmsAfter = 0;
  ASSERT_EQ(std::sscanf(run.output.c_str() + music,
                        "\nmusic: %lf Hz at RMS %lf until the lobby opened, half as loud %lf s later, then %lf Hz at RMS %lf",
                        &hzBefore, &rmsBefore, &half, &hzAfter, &rmsAfter),
            5)
      << run.output;
  EXPECT_NEAR(hzBefore, 440, 2);
  EXPECT_NEAR(hzAfter, 660, 2);
  EXPECT_NEAR(rmsBefore, 0.25 * 0.8 / std::sqrt(2.0), 0.01);  // the clips' amplitude at the source's volume
  EXPECT_NEAR(rmsAfter, rmsBefore, 0.01);
  // The demo runs on the real clock, and the lobby's opening is seen at frame
  // granularity: on a loaded machine a frame may take a good part of a second.
  EXPECT_NEAR(half, 0.25, 0.2);
  EXPECT_EQ(run.output.find("script 1.0.0"), std::string::npos) << run.output;
}

// The screen is 1280 x 720 with the panels centred: what each scene holds,
// found by the colours and rectangles the scenes give them.
TEST(VelmoraDemoTest, ScreenshotsShowTheUpdateTheErrorPanelAndTheLobby) {
  const fs::path folder = Velmora::Testing::TestFolder("demo-screenshots");
  fs::remove_all(folder);
  const auto run = RunVelmora("demo --screenshots " + folder.string());
  ASSERT_EQ(run.exitCode, 0) << run.output;

  const Picture update = Picture::Read(folder / "update.png");
  ASSERT_TRUE(update.texture);
  ASSERT_EQ(update.texture->width(), 1280);
  ASSERT_EQ(update.texture->height(), 720);
  constexpr Engine::Color32 kBackground{28, 38, 61, 255}, kPanel{237, 237, 230, 255}, kFill{51, 168, 82, 255};
  EXPECT_TRUE(update.Is(20, 20, kBackground));
  EXPECT_TRUE(update.Is(250, 260, kPanel));                  // the loading panel, 800 x 220
  EXPECT_TRUE(update.Is(1030, 460, kPanel));
  EXPECT_TRUE(update.Is(230, 360, kBackground));             // just outside it
  EXPECT_TRUE(update.Is(285, 320, kFill));                   // the bar, filled from its left end
  EXPECT_GT(update.Dark(260, 380, 1020, 440), 100);          // the progress label's text
  EXPECT_EQ(update.Dark(250, 450, 1030, 468), 0);            // nothing above the label's rectangle

  const Picture error = Picture::Read(folder / "error.png");
  ASSERT_TRUE(error.texture);
  constexpr Engine::Color32 kErrorPanel{250, 222, 217, 255}, kTryAgain{51, 102, 204, 255};
  EXPECT_TRUE(error.Is(250, 240, kErrorPanel));              // the error panel, 800 x 260
  EXPECT_TRUE(error.Is(490, 260, kTryAgain));                // its try-again button
  EXPECT_GT(error.Count(260, 350, 1020, 470,                 // the error text, dark red
                        [](Engine::Color32 c) { return c.r > c.g + 60 && c.g < 120; }),
            100);
  EXPECT_GT(error.Count(490, 260, 790, 320, [](Engine::Color32 c) { return c.r > 200 && c.g > 200; }), 50);

  const Picture lobby = Picture::Read(folder / "lobby.png");
  ASSERT_TRUE(lobby.texture);
  constexpr Engine::Color32 kLobby{26, 77, 61, 255}, kPlay{242, 158, 46, 255};
  EXPECT_TRUE(lobby.Is(20, 20, kLobby));
  EXPECT_TRUE(lobby.Is(490, 220, kPlay));                    // the play button, 320 x 96 below the centre
  EXPECT_GT(lobby.Dark(480, 212, 800, 308), 100);            // "Play" on it
  EXPECT_GT(lobby.Count(240, 520, 1040, 600,                 // the title, pale yellow
                        [](Engine::Color32 c) { return c.r > 150 && c.g > 150 && c.b < c.r - 40; }),
            200);
  fs::remove_all(folder);
}

// The built-in Update scene with its loading panel shown at a given progress
// (its update flow taken out, so that nothing else changes it), drawn by
// `velmora run`: the bar's fill grows with the value, from the bar's left end.
TEST(VelmoraDemoTest, TheUpdateScenesBarFillGrowsWithTheProgress) {
  const fs::path folder = Velmora::Testing::TestFolder("update-bar");
  fs::remove_all(folder);
  fs::create_directories(folder);
  const auto scene = nlohmann::json::parse(ReadFile(fs::path(VELMORA_SOURCE_DIR) / "app/scenes/Update.json"));
  auto filledAt = [&](float progress) {
    nlohmann::json copy = scene;
    nlohmann::json& root = copy["objects"][0];
    root["behaviours"].erase(1);  // App.AutoUpdate
    for (nlohmann::json& child : root["children"]) {
      if (child["name"] == "WaitPanel") child["active"] = false;
      if (child["name"] != "LoadingPanel") continue;
      child["active"] = true;
      child["children"][1]["behaviours"][1]["fields"]["value"] = progress;
    }
    const fs::path file = folder / ("update-" + std::to_string(progress) + ".json");
    std::ofstream(file) << copy.dump();
    const fs::path picture = folder / "shot.png";
    const auto run = RunVelmora("run --scene " + file.string() + " --frames 1 --screenshot 1:" + picture.string());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const Picture shot = Picture::Read(picture);
    EXPECT_TRUE(shot.texture);
    if (!shot.texture) return -1;
    // The bar is 720 x 40 below the panel's middle: x 280..1000, y 300..340.
    EXPECT_GT(shot.Dark(260, 380, 1020, 440), 100);  // the label's "Downloading"
    return shot.Count(280, 320, 1000, 321, [](Engine::Color32 c) { return c.g > c.r + 80 && c.g > c.b + 80; });
  };
  const int low = filledAt(0.25f), high = filledAt(0.75f);
  EXPECT_NEAR(low, 180, 2);
  EXPECT_NEAR(high, 540, 2);
  EXPECT_EQ(filledAt(0), 0);
  fs::remove_all(folder);
}

TEST(VelmoraDemoTest, RunCutShortFailsAndNamesWhatDidNotHappen) {
  const auto run = RunVelmora("demo --frames 3");
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_NE(run.output.find("velmora demo: failed; missing: release 1.0.1 installed"), std::string::npos)
      << run.output;
  EXPECT_EQ(run.output.find("velmora demo: done"), std::string::npos) << run.output;
}

TEST(VelmoraDemoTest, ApiWritesTheAssemblyScriptsCompileAgainst) {
  const fs::path folder = Velmora::Testing::TestFolder("api");
  fs::remove_all(folder);
  const auto run = RunVelmora("api --out " + (folder / "sdk").string());
  EXPECT_EQ(run.exitCode, 0) << run.output;
  const std::string written = ReadFile(folder / "sdk" / "Velmora.dll");
  EXPECT_FALSE(written.empty());
  EXPECT_TRUE(written == ReadFile(VELMORA_API_DLL)) << "differs from the build's Velmora.dll";
  fs::remove_all(folder);
}

}  // namespace
