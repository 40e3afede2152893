/*
 * Follows a settings record from its sources to its users. Load starts from the defaults, applies
 * a JSON file and then name=value overrides, and gives back nothing if a source is bad, with the
 * reason in the log. The tests then check what a loaded or hand-made record does: ApplyToDevice
 * copies it to the device, Install makes it the current one, and preferencesPath derives a path
 * from it. Device and the installed record are process-wide, so the fixture resets both after a
 * test.
 */
#include "engine/platform/Settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/scene/Log.h"

namespace Engine {
namespace {

namespace fs = std::filesystem;
using Overrides = std::vector<std::string>;

class SettingsTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "velmora-settings-XXXXXX").string();
    // A fatal failure in SetUp skips the test body, so no test runs without its own folder.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    file_ = folder_ / "settings.json";
  }
  void TearDown() override {
    Device::Reset();
    // Puts the defaults back; InstalledRecordIsCurrent expects to find them whichever test ran
    // before it.
    Settings::Install(Settings{});
    fs::remove_all(folder_);
  }

  // Opening the stream truncates, so a second call replaces the earlier content, and the temporary
  // closes the file before the statement ends.
  void WriteSettings(const std::string& text) { std::ofstream(file_) << text; }

  fs::path folder_;
  fs::path file_;
};

// The record as the file and the overrides spell it, to compare whole records.
nlohmann::json Fields(const Settings& settings) { return settings; }

// Without a file or overrides the app runs on the record's own defaults, which
// must pass the checks a file's values pass, and which tell the device what a
// device reports before anything is set.
TEST_F(SettingsTest, WithoutFileOrOverridesTheDefaultsLoadAndMatchAFreshDevice) {
  LogCapture log;
  const auto settings = Settings::Load({}, {});
  ASSERT_TRUE(settings) << log.Text();
  // Comparing the JSON forms covers all serialised fields at once, without a list to extend when a
  // field is added.
  EXPECT_EQ(Fields(*settings), Fields(Settings{}));
  EXPECT_EQ(log.lines().size(), 0u) << log.Text();

  Device::Reset();
  const std::string identifier = Device::applicationIdentifier();
  const int width = Device::screenWidth(), height = Device::screenHeight(), sleep = Device::sleepTimeout();
  // The device is moved away from its fresh values first. Otherwise the comparisons below would
  // pass even if ApplyToDevice did nothing.
  Device::setApplicationIdentifier("com.example.other");
  Device::setScreenWidth(3);
  Device::setScreenHeight(4);
  Device::setSleepTimeout(5);
  settings->ApplyToDevice();
  EXPECT_EQ(Device::applicationIdentifier(), identifier);
  EXPECT_EQ(Device::screenWidth(), width);
  EXPECT_EQ(Device::screenHeight(), height);
  EXPECT_EQ(Device::sleepTimeout(), sleep);
}

// The file is applied first and the overrides after it from left to right, so frameRate goes 60,
// 90, 120. Fields that no override names, such as screenWidth, keep the file's value.
TEST_F(SettingsTest, FileSetsFieldsAndOverridesWinInOrder) {
  WriteSettings(R"({
    // comments are allowed
    "dataFolder": "/var/game/data",
    "frameRate": 60,
    "screenWidth": 1920, "screenHeight": 1080,
    "systemLanguage": "Japanese"
  })");
  // An override is plain text, so the type of the field decides how it is read: 123 stays text for
  // applicationIdentifier, while -1 becomes a number for sleepTimeout. A file has no such leeway:
  // a bare number for a text field is an error there, as the NumberForText case shows.
  const Overrides overrides = {"frameRate=90", "frameRate=120", "packagedFolder=/tmp/x y",
                               "applicationIdentifier=123", "dataFolder=\"quoted\"",
                               "sleepTimeout=-1", "scriptProject=Studio.Puzzle_2"};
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
  EXPECT_EQ(settings->scriptProject, "Studio.Puzzle_2");
  EXPECT_EQ(log.lines().size(), 0u) << log.Text();
}

// A misspelt name is not fatal in either source; the correct names beside it still take effect.
TEST_F(SettingsTest, UnknownNamesAreWarnedAboutAndIgnored) {
  WriteSettings(R"({"frameRat": 60, "dataFolder": "d"})");
  LogCapture log;

  const auto settings = Settings::Load(file_, Overrides{"screenWidht=10", "frameRate=45"});

  ASSERT_TRUE(settings) << log.Text();
  EXPECT_EQ(settings->dataFolder, "d");
  EXPECT_EQ(settings->frameRate, 45);
  // Still the default, so the misspelt override was not matched to the similar name.
  EXPECT_EQ(settings->screenWidth, 1280);
  EXPECT_EQ(log.Count(LogLevel::Warning), 2) << log.Text();
  EXPECT_EQ(log.Count(LogLevel::Warning, "\"frameRat\""), 1) << log.Text();
  // One of the two warnings names the file: the one for the file's own misspelling, since the
  // override did not come from there.
  EXPECT_EQ(log.Count(LogLevel::Warning, file_.string()), 1) << log.Text();
  EXPECT_EQ(log.Count(LogLevel::Warning, "\"screenWidht\""), 1) << log.Text();
  EXPECT_EQ(log.Count(LogLevel::Error), 0) << log.Text();
}

// One bad value from one source. A case fills in either the file or the overrides, because the
// test takes a non-empty file text to mean that the error must name the file.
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

  // An empty path means that no file is read at all, whereas a path to a missing file is an error.
  const auto settings = Settings::Load(param.file.empty() ? fs::path() : file_, param.overrides);

  EXPECT_FALSE(settings);
  ASSERT_EQ(log.Count(LogLevel::Error), 1) << log.Text();
  // The quotes around the name keep it from matching inside a longer field name. With a total of
  // one error, this count and the one for the source must both be met by the same line.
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
        BadValueCase{"BeyondEveryNumberType", R"({"frameRate": 1e400})", {}, "frameRate"},
        BadValueCase{"FloatBeyondInt", R"({"frameRate": 3.3e21})", {}, "frameRate"},
        BadValueCase{"OverflowInTextField", R"({"dataFolder": -1e999})", {}, "dataFolder"},
        BadValueCase{"UnknownLanguage", R"({"systemLanguage": "Klingon"})", {}, "systemLanguage"},
        BadValueCase{"ZeroFrameRate", R"({"frameRate": 0})", {}, "frameRate"},
        BadValueCase{"ShortFirstKey", R"({"describeFirstKey": "Vm0"})", {}, "describeFirstKey"},
        BadValueCase{"NonAsciiFirstKey", R"({"describeFirstKey": "\u00e9Vm"})", {}, "describeFirstKey"},
        BadValueCase{"ControlCharFirstKey", R"({"describeFirstKey": "Vm0\t"})", {}, "describeFirstKey"},
        BadValueCase{"EmptyActivityClass", R"({"activityClassName": ""})", {}, "activityClassName"},
        BadValueCase{"NegativeMinimumRate", R"({"downloadMinBytesPerSecond": -1})", {}, "downloadMinBytesPerSecond"},
        BadValueCase{"ZeroDescribeFileCap", R"({"describeFileMaxBytes": 0})", {}, "describeFileMaxBytes"},
        BadValueCase{"ZeroConcurrency", R"({"downloadConcurrency": 0})", {}, "downloadConcurrency"},
        BadValueCase{"ConcurrencyPastLimit", "", {"downloadConcurrency=65"}, "downloadConcurrency"},
        BadValueCase{"OverrideLongFirstKey", "", {"describeFirstKey=Vm0rX"}, "describeFirstKey"},
        BadValueCase{"EmptyProject", R"({"scriptProject": ""})", {}, "scriptProject"},
        BadValueCase{"ProjectLeavingItsFolder", R"({"scriptProject": "../Game"})", {}, "scriptProject"},
        BadValueCase{"ProjectWithEmptyPart", R"({"scriptProject": "Studio..Puzzle"})", {}, "scriptProject"},
        BadValueCase{"ProjectPartFromADigit", "", {"scriptProject=Studio.2048"}, "scriptProject"},
        BadValueCase{"ProjectWithASpace", "", {"scriptProject=My Game"}, "scriptProject"},
        BadValueCase{"OverrideText", "", {"frameRate=fast"}, "frameRate"},
        BadValueCase{"OverrideEmpty", "", {"screenWidth="}, "screenWidth"},
        BadValueCase{"OverrideNegativeSize", "", {"screenWidth=-5"}, "screenWidth"},
        BadValueCase{"OverrideSleep", "", {"sleepTimeout=-3"}, "sleepTimeout"},
        BadValueCase{"OverrideBeyondEveryNumberType", "", {"frameRate=1e400"}, "frameRate"},
        BadValueCase{"OverrideFloatBeyondInt", "", {"screenHeight=3.3e21"}, "screenHeight"}),
    [](const testing::TestParamInfo<BadValueCase>& info) { return std::string(info.param.name); });

// An out-of-range number says which values the setting takes, from the file and from the command line.
TEST_F(SettingsTest, AnOutOfRangeNumberNamesTheSettingsRange) {
  // `override` is a keyword just after a member function's declarator, so it is allowed as a field
  // name here.
  struct Case {
    const char* file;  // nullptr: the override alone
    const char* override;
    const char* says;
  };
  // 2147483648 is one more than the largest 32-bit int. The last case expects the special values
  // to be explained too, since -1 and -2 are legal for sleepTimeout and -3 is not.
  for (const Case& c : {
           Case{R"({"frameRate": 1e400})", nullptr, "\"frameRate\" must be a whole number from 1 to 2147483647"},
           Case{R"({"frameRate": 3.3e21})", nullptr, "\"frameRate\" must be a whole number from 1 to 2147483647"},
           Case{R"({"screenWidth": 2147483648})", nullptr, "\"screenWidth\" must be a whole number from 1 to"},
           Case{nullptr, "frameRate=1e400", "\"frameRate\" must be a whole number from 1 to 2147483647"},
           Case{nullptr, "sleepTimeout=-3", "from -2 to 2147483647 (seconds, -1 (never sleep) or -2"},
       }) {
    SCOPED_TRACE(c.file ? c.file : c.override);
    // A file from an earlier round may still be on disk when a case has none; it does no harm,
    // because Load then gets an empty path.
    if (c.file) WriteSettings(c.file);
    // Created inside the loop, so the counts start from zero for each case.
    LogCapture log;
    EXPECT_FALSE(Settings::Load(c.file ? file_ : fs::path(), c.override ? Overrides{c.override} : Overrides{}));
    EXPECT_EQ(log.Count(LogLevel::Error), 1) << log.Text();
    EXPECT_EQ(log.Count(LogLevel::Error, c.says), 1) << log.Text();
  }
  // A whole number written as a number with a point is still taken.
  WriteSettings(R"({"frameRate": 60.0, "sleepTimeout": -2e0})");
  LogCapture log;
  const auto settings = Settings::Load(file_, {});
  ASSERT_TRUE(settings) << log.Text();
  // 60.0 and -2e0 have no fractional part and are converted, unlike the 1.5 that
  // FractionForWholeNumber refuses.
  EXPECT_EQ(settings->frameRate, 60);
  EXPECT_EQ(settings->sleepTimeout, SleepTimeout::SystemSetting);
}

TEST_F(SettingsTest, ANameGivenTwiceInTheFileIsAWarningAndTheLastValueCounts) {
  WriteSettings(R"({"frameRate": 20, "dataFolder": "d", "frameRate": 40, "frameRate": 50})");
  LogCapture log;
  const auto settings = Settings::Load(file_, {});
  ASSERT_TRUE(settings) << log.Text();
  EXPECT_EQ(settings->frameRate, 50);
  // One warning for each repeat: frameRate appears three times, so the second and third are
  // reported and the value 50 stays.
  EXPECT_EQ(log.Count(LogLevel::Warning, "\"frameRate\" is given more than once"), 2) << log.Text();
  EXPECT_EQ(log.Count(LogLevel::Warning, file_.string()), 2) << log.Text();
  EXPECT_EQ(log.lines().size(), 2u) << log.Text();
}

TEST_F(SettingsTest, BadFileValueFailsEvenWhenOverridden) {
  // Each source is checked on its own: a bad file value fails even when overridden.
  WriteSettings(R"({"frameRate": "fast"})");
  LogCapture log;
  // The override is valid and would replace the bad value, yet it cannot rescue the load.
  EXPECT_FALSE(Settings::Load(file_, Overrides{"frameRate=60"}));
  EXPECT_EQ(log.Count(LogLevel::Error, "frameRate"), 1) << log.Text();
}

TEST_F(SettingsTest, UnusableFileFailsWithOneErrorNamingIt) {
  struct Case {
    const char* content;  // nullptr = no file at all; "/" = a folder in its place
    const char* says;
  };
  // In the fourth case the syntax breaks at the second number, which is also too large for a
  // double. The message must speak of the syntax, not of the range.
  for (const Case& c : {Case{nullptr, "does not exist"}, Case{"/", "is a folder, not a file"},
                        Case{"{\"frameRate\": ", "not JSON"}, Case{"{\"frameRate\": 30 1e400}", "not JSON"},
                        Case{"[1, 2]", "object"}}) {
    SCOPED_TRACE(c.says);
    // Clears whatever the previous round left, be it a file, a folder or nothing. The folder of
    // the second case would otherwise block the file of the third.
    fs::remove_all(file_);
    // The null check comes first because a string_view must not be built from a null pointer. The
    // view compares characters; == on the bare pointers would compare addresses.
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

// Both a missing equals sign and an empty name are errors of form. "screenWidth=" has a name and
// is reported as a bad value of that field instead.
TEST_F(SettingsTest, OverrideWithoutEqualsSignIsAnError) {
  LogCapture log;
  EXPECT_FALSE(Settings::Load({}, Overrides{"frameRate"}));
  EXPECT_FALSE(Settings::Load({}, Overrides{"=60"}));
  // One capture spans both loads, so the count of two is one error from each.
  EXPECT_EQ(log.Count(LogLevel::Error, "name=value"), 2) << log.Text();
}

TEST_F(SettingsTest, PreferencesFileDefaultsToBesideTheDataFolder) {
  struct Case {
    const char* dataFolder;
    const char* preferencesFile;
    // Paths compare element by element without being resolved, so "./prefs.json" would not equal
    // "prefs.json" and the second case needs a normalised result.
    fs::path expected;
  };
  // The default is prefs.json in the parent of the data folder. A trailing slash must not count as
  // a level: /var/game/data/ gives /var/game, not /var/game/data. The text "." holds no parent at
  // all, so the working folder has to be looked up. A path that is set explicitly is returned as
  // it is.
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
  // Set beforehand, so that the check below can tell a language left alone from one that was
  // overwritten.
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

  // Written in lower case on purpose: language names are matched without regard to case.
  settings.systemLanguage = "chinesetraditional";
  settings.ApplyToDevice();
  EXPECT_EQ(Device::systemLanguage(), SystemLanguage::ChineseTraditional);
}

TEST_F(SettingsTest, InstalledRecordIsCurrent) {
  // Nothing is installed in this test yet, so this is the default rate.
  EXPECT_EQ(Settings::Current().frameRate, 30);
  Settings settings;
  settings.frameRate = 12;
  Settings::Install(settings);
  EXPECT_EQ(Settings::Current().frameRate, 12);
}

// Each name that --help lists is one a file and an override may set: giving
// each its default back is accepted without a word, and the list is sorted.
TEST_F(SettingsTest, FieldNamesAreTheNamesFilesAndOverridesSet) {
  const std::vector<std::string> names = Settings::FieldNames();
  // An empty list would let the loop below pass without checking anything.
  ASSERT_FALSE(names.empty());
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  // In a sorted list equal names stand next to each other, so finding no adjacent pair means there
  // are no duplicates.
  EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
  const nlohmann::json defaults = Fields(Settings{});
  nlohmann::json file = nlohmann::json::object();
  Overrides overrides;
  for (const std::string& name : names) {
    // Fatal because of the next line: operator[] on a const JSON object has undefined behaviour
    // when the key is absent.
    ASSERT_TRUE(defaults.contains(name)) << name;
    file[name] = defaults[name];
    // dump() writes text with its quotes, and Load removes them again, so text defaults come back
    // unchanged, empty ones included.
    overrides.push_back(name + "=" + defaults[name].dump());
  }
  WriteSettings(file.dump());
  LogCapture log;
  const auto settings = Settings::Load(file_, overrides);
  ASSERT_TRUE(settings) << log.Text();
  EXPECT_EQ(Fields(*settings), defaults);
  EXPECT_EQ(log.lines().size(), 0u) << log.Text();
  // The names are unique and each is a field of the record, so equal counts mean that the list
  // leaves no field out.
  EXPECT_EQ(names.size(), defaults.size());
}

}  // namespace
}  // namespace Engine
