#include "engine/platform/AsciiCase.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace Engine {
namespace {

TEST(AsciiCaseTest, LowersAsciiLettersOnlyAndKeepsEveryOtherByte) {
  struct Case {
    std::string text, lower;
  };
  const Case cases[] = {
      {"Configs/Level/Stage.1.JSON", "configs/level/stage.1.json"},
      {"Content-Type", "content-type"},
      {"@[`{AZaz09_", "@[`{azaz09_"},                              // the neighbours of the letters stay
      {"\xC3\x84pfel/\xC3\xA4", "\xC3\x84pfel/\xC3\xA4"},           // UTF-8 "Äpfel/ä" keeps its bytes
      {std::string("A\0B", 3), std::string("a\0b", 3)},
      {"", ""},
  };
  // The process locale must not matter; the UTF-8 one is the one a device would set.
  const std::string before = std::setlocale(LC_CTYPE, nullptr);
  std::setlocale(LC_CTYPE, "C.UTF-8");
  for (const Case& c : cases) {
    EXPECT_EQ(AsciiLower(c.text), c.lower) << c.text;
    std::string inPlace = c.text;
    AsciiLowerInPlace(inPlace.data(), inPlace.size());
    EXPECT_EQ(inPlace, c.lower) << c.text;
  }
  std::setlocale(LC_CTYPE, before.c_str());
}

TEST(AsciiCaseTest, ComparesWithoutAsciiCase) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      {"Expect", "expect", true},
      {"HTTPS://", "https://", true},
      {"\xC3\x84", "\xC3\xA4", false},  // "Ä" and "ä": not ASCII, so not the same name
      {"Expect", "Expec", false},
      {"", "", true},
  };
  for (const Case& c : cases) EXPECT_EQ(AsciiEqualIgnoringCase(c.a, c.b), c.same) << c.a << " / " << c.b;
}

}  // namespace
}  // namespace Engine
