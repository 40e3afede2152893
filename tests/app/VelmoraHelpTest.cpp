// `velmora COMMAND --help` and `-h`: every command prints its own help and exits 0.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/RunVelmora.h"

namespace {

using Velmora::Testing::RunVelmora;

TEST(VelmoraHelpTest, EveryCommandPrintsItsOwnHelp) {
  struct Case {
    std::string command;
    std::string option;  // one the command's help must explain
  } cases[] = {
      {"run", "--scene NAME|FILE"}, {"pack", "--content DIR"}, {"serve", "--release DIR"},
      {"keygen", "--out DIR"},      {"demo", "--work DIR"},    {"api", "writes DIR/Velmora.dll"},
  };
  for (const auto& c : cases) {
    // Help wins over the rest of the line, a missing or unknown option included.
    for (const std::string& args : {c.command + " --help", c.command + " -h", c.command + " --colour red -h"}) {
      SCOPED_TRACE(args);
      const auto result = RunVelmora(args);
      EXPECT_EQ(result.exitCode, 0) << result.output;
      EXPECT_TRUE(result.output.starts_with("Usage: velmora " + c.command + " [options]")) << result.output;
      EXPECT_NE(result.output.find(c.option), std::string::npos) << result.output;
      for (const auto& other : cases) {
        if (other.command != c.command) {
          EXPECT_EQ(result.output.find("  " + other.command + " "), std::string::npos) << other.command;
        }
      }
    }
  }
}

TEST(VelmoraHelpTest, AMistakeShowsTheCommandsHelpAndExits2) {
  const auto result = RunVelmora("serve --colour red");
  EXPECT_EQ(result.exitCode, 2) << result.output;
  EXPECT_NE(result.output.find("velmora serve: unknown option --colour"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("Usage: velmora serve [options]"), std::string::npos) << result.output;
  EXPECT_EQ(result.output.find("  keygen "), std::string::npos) << result.output;
}

}  // namespace
