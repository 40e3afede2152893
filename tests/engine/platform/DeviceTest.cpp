/*
 * Checks how locale strings map to a SystemLanguage, how languages convert to names and numbers
 * and back, and how the values Device reports are set and reset. The language tests only call
 * conversion functions, while the DeviceTest cases work on two pieces of process-wide state, the
 * environment and the static values behind Device. ScopedEnvironment puts the first back and the
 * fixture's TearDown resets the second. Device::Reset reads the language from the environment, so
 * a test has to set its variables before calling it.
 */
#include "engine/platform/Device.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cctype>
#include <optional>
#include <set>
#include <string>

namespace Engine {
namespace {

struct LocaleCase {
  const char* locale;
  SystemLanguage language;
};

class DeviceLocaleTest : public testing::TestWithParam<LocaleCase> {};

TEST_P(DeviceLocaleTest, NamesTheLanguage) {
  // Comparing names instead of enum values makes a failure print a readable word. It is as strict
  // as comparing the values, because a test below proves that no two languages share a name. The
  // std::string on one side makes this a comparison of characters, not of pointers.
  EXPECT_EQ(SystemLanguageName(Device::LanguageFromLocale(GetParam().locale)),
            std::string(SystemLanguageName(GetParam().language)))
      << GetParam().locale;
}

// The table pins down the parsing rules: '_' and '-' both separate, letter case is ignored, and a
// tail after '.' or '@' does not count. For Chinese the script outranks the region, so zh_HK is
// Traditional but zh-Hans-HK is Simplified, and a bare zh stays plain Chinese. The language code
// must match as a whole: "english" begins with "en" and is still Unknown.
INSTANTIATE_TEST_SUITE_P(
    Locales, DeviceLocaleTest,
    testing::Values(LocaleCase{"en_US.UTF-8", SystemLanguage::English},
                    LocaleCase{"en", SystemLanguage::English},
                    LocaleCase{"en-GB", SystemLanguage::English},
                    LocaleCase{"de_DE@euro", SystemLanguage::German},
                    LocaleCase{"FR_ca.ISO-8859-1", SystemLanguage::French},
                    LocaleCase{"zh_CN", SystemLanguage::ChineseSimplified},
                    LocaleCase{"zh_CN.GB18030", SystemLanguage::ChineseSimplified},
                    LocaleCase{"zh_SG.UTF-8", SystemLanguage::ChineseSimplified},
                    LocaleCase{"zh_TW.UTF-8", SystemLanguage::ChineseTraditional},
                    LocaleCase{"zh_HK", SystemLanguage::ChineseTraditional},
                    LocaleCase{"zh-Hant", SystemLanguage::ChineseTraditional},
                    LocaleCase{"zh-Hans-HK", SystemLanguage::ChineseSimplified},
                    LocaleCase{"zh", SystemLanguage::Chinese},
                    LocaleCase{"pt_BR.UTF-8", SystemLanguage::Portuguese},
                    LocaleCase{"nb_NO.UTF-8", SystemLanguage::Norwegian},
                    LocaleCase{"nn_NO", SystemLanguage::Norwegian},
                    LocaleCase{"sr_RS@latin", SystemLanguage::SerboCroatian},
                    LocaleCase{"hr_HR", SystemLanguage::SerboCroatian},
                    LocaleCase{"he_IL", SystemLanguage::Hebrew},
                    LocaleCase{"iw_IL", SystemLanguage::Hebrew},
                    LocaleCase{"hu_HU.UTF-8", SystemLanguage::Hungarian},
                    LocaleCase{"ja_JP.eucJP", SystemLanguage::Japanese},
                    LocaleCase{"C", SystemLanguage::Unknown},
                    LocaleCase{"C.UTF-8", SystemLanguage::Unknown},
                    LocaleCase{"POSIX", SystemLanguage::Unknown},
                    LocaleCase{"", SystemLanguage::Unknown},
                    LocaleCase{"xx_YY", SystemLanguage::Unknown},
                    LocaleCase{"english", SystemLanguage::Unknown}));

// Every language has its own name, and reading that name (in any letter case)
// gives the language back: the version query and the settings file rely on both.
TEST(SystemLanguageTest, EveryLanguageHasADistinctNameThatReadsBack) {
  std::set<std::string> names;
  // The loop relies on the enumerators running from 0 without gaps and on Unknown being the last
  // one; a language placed after Unknown would not be visited.
  for (int i = 0; i <= static_cast<int>(SystemLanguage::Unknown); ++i) {
    const auto language = static_cast<SystemLanguage>(i);
    const std::string name = SystemLanguageName(language);
    ASSERT_FALSE(name.empty()) << i;
    EXPECT_EQ(ParseSystemLanguage(name), std::optional(language)) << name;
    std::string upper = name;
    // toupper is undefined for negative values other than EOF, and plain char may be signed, hence
    // the cast to unsigned char.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(ParseSystemLanguage(upper), std::optional(language)) << upper;
    names.insert(name);
  }
  // The loop runs from 0 to 42, which is 43 names. A set drops duplicates, so a size of 43 also
  // proves that the names are distinct.
  EXPECT_EQ(names.size(), 43u) << "the version query knows 43 language words";
}

// Scripts receive languages as numbers: languages are only ever appended before
// Unknown, so these never move.
TEST(SystemLanguageTest, TheNumbersScriptsReceiveStayPut) {
  EXPECT_EQ(static_cast<int>(SystemLanguage::Afrikaans), 0);
  EXPECT_EQ(static_cast<int>(SystemLanguage::English), 10);
  EXPECT_EQ(static_cast<int>(SystemLanguage::Vietnamese), 38);
  // Hungarian and Unknown are neighbours, so a language appended between them takes 42 and moves
  // Unknown to 43; the last line here and the 43 in the test above then change with it.
  EXPECT_EQ(static_cast<int>(SystemLanguage::Hungarian), 41);
  EXPECT_EQ(static_cast<int>(SystemLanguage::Unknown), 42);
}

TEST(SystemLanguageTest, ParsingIgnoresCaseAndRefusesOtherText) {
  EXPECT_EQ(ParseSystemLanguage("chinesesimplified"), SystemLanguage::ChineseSimplified);
  EXPECT_EQ(ParseSystemLanguage("ENGLISH"), SystemLanguage::English);
  EXPECT_EQ(ParseSystemLanguage(""), std::nullopt);
  // Only full names are accepted here; short codes such as "en" belong to
  // Device::LanguageFromLocale. Nothing is trimmed either, so one trailing space is enough to be
  // refused.
  EXPECT_EQ(ParseSystemLanguage("en"), std::nullopt);
  EXPECT_EQ(ParseSystemLanguage("English "), std::nullopt);
}

// Sets an environment variable for one scope and puts the old value back.
class ScopedEnvironment {
 public:
  // A null value means that the variable must be absent during the scope, which is not the same as
  // being set to an empty text.
  ScopedEnvironment(const char* name, const char* value) : name_(name) {
    // The old value is copied because a later setenv or unsetenv may invalidate the pointer from
    // getenv.
    if (const char* old = getenv(name)) old_ = old;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnvironment() {
    // An empty old_ records that the variable did not exist, so it is removed again and not left
    // behind as an empty one.
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive this object; the tests pass string
  // literals.
  const char* name_;
  std::optional<std::string> old_;
};

class DeviceTest : public testing::Test {
 protected:
  // This runs after the locals of the test body are gone, so the ScopedEnvironment objects have
  // already restored the variables and Reset reads the real environment.
  void TearDown() override { Device::Reset(); }
};

TEST_F(DeviceTest, ResetReadsTheLanguageFromTheEnvironment) {
  {
    // LC_ALL and LC_MESSAGES are cleared so that values from the machine running the test cannot
    // take the place of LANG.
    ScopedEnvironment all("LC_ALL", nullptr);
    ScopedEnvironment messages("LC_MESSAGES", nullptr);
    ScopedEnvironment lang("LANG", "zh_TW.UTF-8");
    Device::Reset();
    EXPECT_EQ(Device::systemLanguage(), SystemLanguage::ChineseTraditional);
  }
  {
    ScopedEnvironment all("LC_ALL", "fi_FI.UTF-8");
    ScopedEnvironment lang("LANG", "en_US.UTF-8");
    Device::Reset();
    EXPECT_EQ(Device::systemLanguage(), SystemLanguage::Finnish) << "LC_ALL outranks LANG";
  }
  {
    ScopedEnvironment all("LC_ALL", nullptr);
    ScopedEnvironment messages("LC_MESSAGES", nullptr);
    ScopedEnvironment lang("LANG", nullptr);
    Device::Reset();
    EXPECT_EQ(Device::systemLanguage(), SystemLanguage::Unknown);
  }
}

TEST_F(DeviceTest, SettersChangeWhatIsReportedUntilReset) {
  // Fixing the locale makes the language after both resets predictable, whatever the machine uses.
  ScopedEnvironment all("LC_ALL", "en_US.UTF-8");
  Device::Reset();
  const std::string identifier = Device::applicationIdentifier();
  const int width = Device::screenWidth(), height = Device::screenHeight(), sleep = Device::sleepTimeout();
  // The defaults must differ from the values set below, or a setter that does nothing would go
  // unnoticed.
  ASSERT_NE(identifier, "com.example.game");
  ASSERT_NE(width, 1920);
  ASSERT_NE(sleep, SleepTimeout::NeverSleep);

  Device::setSystemLanguage(SystemLanguage::Korean);
  Device::setApplicationIdentifier("com.example.game");
  Device::setScreenWidth(1920);
  Device::setScreenHeight(1080);
  Device::setSleepTimeout(SleepTimeout::NeverSleep);
  EXPECT_EQ(Device::systemLanguage(), SystemLanguage::Korean);
  EXPECT_EQ(Device::applicationIdentifier(), "com.example.game");
  EXPECT_EQ(Device::screenWidth(), 1920);
  EXPECT_EQ(Device::screenHeight(), 1080);
  EXPECT_EQ(Device::sleepTimeout(), SleepTimeout::NeverSleep);

  Device::Reset();
  EXPECT_EQ(Device::systemLanguage(), SystemLanguage::English) << "from LC_ALL again";
  EXPECT_EQ(Device::applicationIdentifier(), identifier);
  EXPECT_EQ(Device::screenWidth(), width);
  EXPECT_EQ(Device::screenHeight(), height);
  EXPECT_EQ(Device::sleepTimeout(), sleep);
  EXPECT_GT(width, 0);
  EXPECT_GT(height, 0);
}

}  // namespace
}  // namespace Engine
