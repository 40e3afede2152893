#include "engine/platform/Device.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

namespace Engine {
namespace {

struct LocaleCase {
  const char* locale;
  SystemLanguage language;
};

class DeviceLocaleTest : public testing::TestWithParam<LocaleCase> {};

TEST_P(DeviceLocaleTest, NamesTheLanguage) {
  EXPECT_EQ(SystemLanguageName(Device::LanguageFromLocale(GetParam().locale)),
            std::string(SystemLanguageName(GetParam().language)))
      << GetParam().locale;
}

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

TEST(SystemLanguageTest, NamesAreTheEnumeratorsInOrder) {
  const char* names[] = {
      "Afrikaans", "Arabic",     "Basque",     "Belarusian", "Bulgarian",  "Catalan",
      "Chinese",   "Czech",      "Danish",     "Dutch",      "English",    "Estonian",
      "Faroese",   "Finnish",    "French",     "German",     "Greek",      "Hebrew",
      "Icelandic", "Indonesian", "Italian",    "Japanese",   "Korean",     "Latvian",
      "Lithuanian", "Norwegian", "Polish",     "Portuguese", "Romanian",   "Russian",
      "SerboCroatian", "Slovak", "Slovenian",  "Spanish",    "Swedish",    "Thai",
      "Turkish",   "Ukrainian",  "Vietnamese", "ChineseSimplified", "ChineseTraditional",
      "Hungarian", "Unknown"};
  ASSERT_EQ(std::size(names), static_cast<size_t>(SystemLanguage::Unknown) + 1);
  for (size_t i = 0; i < std::size(names); ++i) {
    const auto language = static_cast<SystemLanguage>(i);
    EXPECT_STREQ(SystemLanguageName(language), names[i]) << i;
    EXPECT_EQ(ParseSystemLanguage(names[i]), std::optional(language)) << names[i];
  }
}

TEST(SystemLanguageTest, ParsingIgnoresCaseAndRefusesOtherText) {
  EXPECT_EQ(ParseSystemLanguage("chinesesimplified"), SystemLanguage::ChineseSimplified);
  EXPECT_EQ(ParseSystemLanguage("ENGLISH"), SystemLanguage::English);
  EXPECT_EQ(ParseSystemLanguage(""), std::nullopt);
  EXPECT_EQ(ParseSystemLanguage("en"), std::nullopt);
  EXPECT_EQ(ParseSystemLanguage("English "), std::nullopt);
}

// Sets an environment variable for one scope and puts the old value back.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const char* value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnvironment() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

class DeviceTest : public testing::Test {
 protected:
  void TearDown() override { Device::Reset(); }
};

TEST_F(DeviceTest, ResetReadsTheLanguageFromTheEnvironment) {
  {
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
  ScopedEnvironment all("LC_ALL", "en_US.UTF-8");
  Device::Reset();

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
  EXPECT_EQ(Device::systemLanguage(), SystemLanguage::English);
  EXPECT_EQ(Device::applicationIdentifier(), "com.velmora.host");
  EXPECT_EQ(Device::screenWidth(), 1280);
  EXPECT_EQ(Device::screenHeight(), 720);
  EXPECT_EQ(Device::sleepTimeout(), SleepTimeout::SystemSetting);
}

}  // namespace
}  // namespace Engine
