#include "engine/platform/Settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string_view>

#include "engine/scene/Log.h"

namespace Engine {
namespace {

namespace fs = std::filesystem;
using Overrides = std::vector<std::string>;

class SettingsTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "velmora-settings-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    file_ = folder_ / "settings.json";
  }
  void TearDown() override {
    Device::Reset();
    Settings::Install(Settings{});
    fs::remove_all(folder_);
  }

  void WriteSettings(const std::string& text) { std::ofstream(file_) << text; }

  fs::path folder_;
  fs::path file_;
};

TEST_F(SettingsTest, WithoutFileOrOverridesEveryFieldHasItsDefault) {
  LogCapture log;
  const auto settings = Settings::Load({}, {});
  ASSERT_TRUE(settings) << log.Text();
  EXPECT_EQ(settings->packagedFolder, "packaged");
  EXPECT_EQ(settings->dataFolder, "data");
  EXPECT_EQ(settings->preferencesFile, "");
  EXPECT_EQ(settings->applicationIdentifier, "com.velmora.host");
  EXPECT_EQ(settings->systemLanguage, "");
  EXPECT_EQ(settings->screenWidth, 1280);
  EXPECT_EQ(settings->screenHeight, 720);
  EXPECT_EQ(settings->sleepTimeout, SleepTimeout::SystemSetting);
  EXPECT_EQ(settings->frameRate, 30);
  EXPECT_EQ(settings->describeFirstKey, "Vm0r");
  EXPECT_EQ(settings->javaClassPath, "");
  EXPECT_EQ(settings->activityClassName, "MainActivity");
  EXPECT_EQ(log.lines().size(), 0u) << log.Text();
}

TEST_F(SettingsTest, FileSetsFieldsAndOverridesWinInOrder) {
  WriteSettings(R"({
    // comments are allowed
    "dataFolder": "/var/game/data",
    "frameRate": 60,
    "screenWidth": 1920, "screenHeight": 1080,
    "systemLanguage": "Japanese"
  })");
  const Overrides overrides = {"frameRate=90", "frameRate=120", "packagedFolder=/tmp/x y",
                               "applicationIdentifier=123", "dataFolder=\"quoted\"",
                               "sleepTimeout=-1"};
  LogCapture log;

  const auto settings = Settings::Load(file_, overrides);

  ASSERT_TRUE(settings) << log.Text();
  EXPECT_EQ(settings->frameRate, 120);
  EXPECT_EQ(settings->screenWidth, 1920);
  EXPECT_EQ(settings->screenHeight, 1080);
  EXPECT_EQ(settings->systemLanguage, "Japanese");
  EXPECT_EQ(settings->packagedFolder, "/tmp/x y") << "text that is not JSON is taken as text";
  EXPECT_EQ(settings->applicationIdentifier, "123") << "a text field keeps the text as written";
  EXPECT_EQ(settings->dataFolder, "quoted") << "a quoted JSON string is unquoted";
  EXPECT_EQ(settings->sleepTimeout, SleepTimeout::NeverSleep);
  EXPECT_EQ(log.lines().size(), 0u) << log.Text();
}

TEST_F(SettingsTest, UnknownNamesAreWarnedAboutAndIgnored) {
  WriteSettings(R"({"frameRat": 60, "dataFolder": "d"})");
  LogCapture log;

  const auto settings = Settings::Load(file_, Overrides{"screenWidht=10", "frameRate=45"});

  ASSERT_TRUE(settings) << log.Text();
  EXPECT_EQ(settings->dataFolder, "d");
  EXPECT_EQ(settings->frameRate, 45);
  EXPECT_EQ(settings->screenWidth, 1280);
  EXPECT_EQ(log.Count(LogLevel::Warning), 2) << log.Text();
  EXPECT_EQ(log.Count(LogLevel::Warning, "\"frameRat\""), 1) << log.Text();
  EXPECT_EQ(log.Count(LogLevel::Warning, file_.string()), 1) << log.Text();
  EXPECT_EQ(log.Count(LogLevel::Warning, "\"screenWidht\""), 1) << log.Text();
  EXPECT_EQ(log.Count(LogLevel::Error), 0) << log.Text();
}

struct BadValueCase {
  const char* name;
  std::string file;     // "" = no file
  Overrides overrides;
  std::string field;    // the one field the error must name
};

class SettingsBadValueTest : public SettingsTest,
                             public testing::WithParamInterface<BadValueCase> {};

TEST_P(SettingsBadValueTest, FailsWithOneErrorNamingFieldAndSource) {
  const auto& param = GetParam();
  if (!param.file.empty()) WriteSettings(param.file);
  LogCapture log;

  const auto settings = Settings::Load(param.file.empty() ? fs::path() : file_, param.overrides);

  EXPECT_FALSE(settings);
  ASSERT_EQ(log.Count(LogLevel::Error), 1) << log.Text();
  EXPECT_EQ(log.Count(LogLevel::Error, "\"" + param.field + "\""), 1) << log.Text();
  const std::string source = param.file.empty() ? "command line" : file_.string();
  EXPECT_EQ(log.Count(LogLevel::Error, source), 1) << log.Text();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsBadValueTest,
    testing::Values(
        BadValueCase{"TextForNumber", R"({"frameRate": "fast"})", {}, "frameRate"},
        BadValueCase{"FractionForWholeNumber", R"({"screenWidth": 1.5})", {}, "screenWidth"},
        BadValueCase{"BooleanForNumber", R"({"sleepTimeout": true})", {}, "sleepTimeout"},
        BadValueCase{"NumberForText", R"({"dataFolder": 3})", {}, "dataFolder"},
        BadValueCase{"NullForText", R"({"packagedFolder": null})", {}, "packagedFolder"},
        BadValueCase{"ListForText", R"({"dataFolder": ["a"]})", {}, "dataFolder"},
        BadValueCase{"BeyondRange", R"({"screenHeight": 99999999999})", {}, "screenHeight"},
        BadValueCase{"UnknownLanguage", R"({"systemLanguage": "Klingon"})", {}, "systemLanguage"},
        BadValueCase{"ZeroFrameRate", R"({"frameRate": 0})", {}, "frameRate"},
        BadValueCase{"ShortFirstKey", R"({"describeFirstKey": "Vm0"})", {}, "describeFirstKey"},
        BadValueCase{"NonAsciiFirstKey", R"({"describeFirstKey": "\u00e9Vm"})", {}, "describeFirstKey"},
        BadValueCase{"ControlCharFirstKey", R"({"describeFirstKey": "Vm0\t"})", {}, "describeFirstKey"},
        BadValueCase{"EmptyActivityClass", R"({"activityClassName": ""})", {}, "activityClassName"},
        BadValueCase{"OverrideLongFirstKey", "", {"describeFirstKey=Vm0rX"}, "describeFirstKey"},
        BadValueCase{"OverrideText", "", {"frameRate=fast"}, "frameRate"},
        BadValueCase{"OverrideEmpty", "", {"screenWidth="}, "screenWidth"},
        BadValueCase{"OverrideNegativeSize", "", {"screenWidth=-5"}, "screenWidth"},
        BadValueCase{"OverrideSleep", "", {"sleepTimeout=-3"}, "sleepTimeout"}),
    [](const testing::TestParamInfo<BadValueCase>& info) { return std::string(info.param.name); });

TEST_F(SettingsTest, BadFileValueFailsEvenWhenOverridden) {
  // Each source is checked on its own: a bad file value fails even when overridden.
  WriteSettings(R"({"frameRate": "fast"})");
  LogCapture log;
  EXPECT_FALSE(Settings::Load(file_, Overrides{"frameRate=60"}));
  EXPECT_EQ(log.Count(LogLevel::Error, "frameRate"), 1) << log.Text();
}

TEST_F(SettingsTest, UnusableFileFailsWithOneErrorNamingIt) {
  struct Case {
    const char* content;  // nullptr = no file at all; "/" = a folder in its place
    const char* says;
  };
  for (const Case& c : {Case{nullptr, "does not exist"}, Case{"/", "is a folder, not a file"},
                        Case{"{\"frameRate\": ", "not JSON"}, Case{"[1, 2]", "object"}}) {
    SCOPED_TRACE(c.says);
    fs::remove_all(file_);
    if (c.content && std::string_view(c.content) == "/")
      fs::create_directory(file_);
    else if (c.content)
      WriteSettings(c.content);
    LogCapture log;
    EXPECT_FALSE(Settings::Load(file_, {}));
    EXPECT_EQ(log.Count(LogLevel::Error), 1) << log.Text();
    EXPECT_EQ(log.Count(LogLevel::Error, file_.string()), 1) << log.Text();
    EXPECT_EQ(log.Count(LogLevel::Error, c.says), 1) << log.Text();
  }
}

TEST_F(SettingsTest, OverrideWithoutEqualsSignIsAnError) {
  LogCapture log;
  EXPECT_FALSE(Settings::Load({}, Overrides{"frameRate"}));
  EXPECT_FALSE(Settings::Load({}, Overrides{"=60"}));
  EXPECT_EQ(log.Count(LogLevel::Error, "name=value"), 2) << log.Text();
}

TEST_F(SettingsTest, PreferencesFileDefaultsToBesideTheDataFolder) {
  struct Case {
    const char* dataFolder;
    const char* preferencesFile;
    fs::path expected;
  };
  for (const Case& c : {Case{"data", "", "prefs.json"},
                        Case{"./data", "", "prefs.json"},
                        Case{"game/data", "", "game/prefs.json"},
                        Case{"/var/game/data", "", "/var/game/prefs.json"},
                        Case{"/var/game/data/", "", "/var/game/prefs.json"},
                        Case{".", "", fs::current_path().parent_path() / "prefs.json"},
                        Case{"data", "/etc/my-prefs.json", "/etc/my-prefs.json"}}) {
    Settings settings;
    settings.dataFolder = c.dataFolder;
    settings.preferencesFile = c.preferencesFile;
    EXPECT_EQ(settings.preferencesPath(), c.expected) << c.dataFolder << " " << c.preferencesFile;
  }
}

TEST_F(SettingsTest, ApplyToDeviceSetsWhatTheDeviceReports) {
  Device::setSystemLanguage(SystemLanguage::Thai);
  Settings settings;
  settings.applicationIdentifier = "com.example.game";
  settings.screenWidth = 800;
  settings.screenHeight = 600;
  settings.sleepTimeout = 90;

  settings.ApplyToDevice();
  EXPECT_EQ(Device::systemLanguage(), SystemLanguage::Thai) << "an empty language keeps the device's";
  EXPECT_EQ(Device::applicationIdentifier(), "com.example.game");
  EXPECT_EQ(Device::screenWidth(), 800);
  EXPECT_EQ(Device::screenHeight(), 600);
  EXPECT_EQ(Device::sleepTimeout(), 90);

  settings.systemLanguage = "chinesetraditional";
  settings.ApplyToDevice();
  EXPECT_EQ(Device::systemLanguage(), SystemLanguage::ChineseTraditional);
}

TEST_F(SettingsTest, InstalledRecordIsCurrent) {
  EXPECT_EQ(Settings::Current().frameRate, 30);
  Settings settings;
  settings.frameRate = 12;
  Settings::Install(settings);
  EXPECT_EQ(Settings::Current().frameRate, 12);
}

TEST_F(SettingsTest, FieldNamesAreTheNamesFilesUse) {
  EXPECT_EQ(Settings::FieldNames(),
            (std::vector<std::string>{"activityClassName", "applicationIdentifier", "caBundle", "dataFolder",
                                      "describeFirstKey", "frameRate", "javaClassPath", "packagedFolder",
                                      "preferencesFile", "releasePublicKey", "screenHeight", "screenWidth",
                                      "sleepTimeout", "systemLanguage"}));
}

}  // namespace
}  // namespace Engine
