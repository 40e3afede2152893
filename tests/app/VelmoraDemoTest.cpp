// `velmora demo` as a user runs it: the demo game updated from 1.0.0 to 1.0.1
// over a real loopback server, then played; and `velmora api` writing the
// assembly that game scripts compile against.
#include <gtest/gtest.h>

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
           "script 1.0.1: OnEvent OnClick from PlayButton (data play, LobbyView)\n",
           "script 1.0.1: lobby lists 12 levels\n",  // 1.0.0 listed 8
           " after scrolling (",
           R"(script 1.0.1: OnMessage {"kind":"greeting","from":"ZarelProject"})",
           "script 1.0.1: Quit after 12 updates\n",
           "velmora demo: done\n",
       })
    EXPECT_NE(run.output.find(line), std::string::npos) << "missing: " << line << "\n" << run.output;
  EXPECT_NE(run.output.find("configs-1.0.1.dat"), std::string::npos) << run.output;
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
