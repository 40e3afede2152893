// `velmora demo` as a user runs it: the demo game updated from 1.0.0 to 1.0.1
// over a real loopback server, then played; and `velmora api` writing the
// assembly that game scripts compile against.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/support/RunVelmora.h"

namespace {

namespace fs = std::filesystem;
using Velmora::Testing::ReadFile;
using Velmora::Testing::RunVelmora;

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
