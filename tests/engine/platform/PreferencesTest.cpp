/*
 * Runs the process-wide Preferences store against a JSON file in a temporary folder. A typical
 * test prepares the file, opens the store, changes it through the static calls, then compares the
 * values in memory, the file as parsed separately here, and the captured log lines. Because the
 * store is shared state, the fixture closes it after a test, before its folder is removed.
 */
#include "engine/platform/Preferences.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/scene/Log.h"

namespace Engine {
namespace {

namespace fs = std::filesystem;
using Values = std::map<std::string, std::string>;

// Returns the raw bytes. A file that cannot be opened gives an empty string, the same as an empty
// file, so a caller that needs the difference checks for existence as well.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteText(const fs::path& path, const std::string& text) {
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before the next line can open it. The parent folder must exist already.
  std::ofstream(path, std::ios::binary) << text;
}

// The store as the file on disk holds it; fails the test when the file is not a store.
Values StoreOnDisk(const fs::path& path) {
  // With exceptions turned off, text that is not JSON gives a discarded value, for which
  // is_object() is false.
  const auto parsed = nlohmann::json::parse(ReadText(path), nullptr, false);
  // EXPECT rather than ASSERT, because a fatal assertion returns without a value and so does not
  // compile in this function.
  EXPECT_TRUE(parsed.is_object()) << ReadText(path);
  Values values;
  if (parsed.is_object()) {
    // A value that is not a string makes get throw, which also fails the test.
    for (const auto& [key, value] : parsed.items()) values[key] = value.get<std::string>();
  }
  return values;
}

std::vector<std::string> FileNames(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  // directory_iterator gives entries in no particular order, so the names are sorted to compare
  // with fixed lists.
  std::sort(names.begin(), names.end());
  return names;
}

class PreferencesTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "velmora-prefs-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, hence the writable string. The folder it makes is new,
    // so tests running at the same time do not share files.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    // Names the file without creating it; tests that need one on disk write it themselves.
    file_ = folder_ / "prefs.json";
  }
  void TearDown() override {
    Preferences::Close();
    fs::remove_all(folder_);
  }

  fs::path folder_;
  fs::path file_;
};

TEST_F(PreferencesTest, ValuesSurviveAReopen) {
  const Values values = {
      {"plain", "value"},
      {"empty", ""},
      {"", "an empty key"},
      {"unicode", "Grüße, 你好, 🎮"},
      {"escapes", "quote \" backslash \\ newline \n tab \t nul-free"},
      {"json-looking", "{\"a\": 1}"},
      {"long", std::string(100000, 'x')},
  };
  Preferences::Open(file_);
  for (const auto& [key, value] : values) Preferences::SetString(key, value);

  Preferences::Close();
  // Close must have emptied the memory, so whatever the second Open finds can come from the file
  // alone.
  EXPECT_FALSE(Preferences::HasKey("plain"));
  Preferences::Open(file_);

  for (const auto& [key, value] : values) {
    EXPECT_TRUE(Preferences::HasKey(key)) << key;
    // The fallback "missing" tells a stored empty value from an absent key.
    EXPECT_EQ(Preferences::GetString(key, "missing"), value) << key;
  }
  EXPECT_EQ(Preferences::path(), file_);
}

TEST_F(PreferencesTest, FileOnDiskHoldsTheStoreAfterEveryChange) {
  LogCapture log;
  Preferences::Open(file_);
  Values expected;
  // Captures `expected` by reference, so each call compares the file with the map as updated just
  // before. No step calls Save: the changes have to reach the disk by themselves.
  auto check = [&](const char* step) {
    SCOPED_TRACE(step);
    ASSERT_TRUE(fs::exists(file_));
    EXPECT_EQ(StoreOnDisk(file_), expected);
    EXPECT_EQ(FileNames(folder_), std::vector<std::string>{"prefs.json"}) << "temporary file left";
  };

  Preferences::SetString("volume", "0.8");
  expected["volume"] = "0.8";
  check("first value");
  Preferences::SetString("name", "Ada");
  expected["name"] = "Ada";
  check("second value");
  Preferences::SetString("volume", "0.25");
  expected["volume"] = "0.25";
  check("overwritten value");
  Preferences::DeleteKey("volume");
  expected.erase("volume");
  check("deleted key");
  Preferences::DeleteKey("never-set");
  check("deleting an absent key");
  // The file is not deleted with its keys: check still demands that it exists and parses as an
  // object, now without entries.
  Preferences::DeleteAll();
  expected.clear();
  check("deleted all");
  Preferences::SetString("after", "clear");
  expected["after"] = "clear";
  check("value after clearing");

  EXPECT_EQ(log.lines().size(), 0u) << log.Text();
}

TEST_F(PreferencesTest, MissingFileIsAnEmptyStoreWithoutWarning) {
  LogCapture log;
  Preferences::Open(file_);
  EXPECT_FALSE(Preferences::HasKey("anything"));
  EXPECT_EQ(Preferences::GetString("anything", "fallback"), "fallback");
  EXPECT_FALSE(fs::exists(file_)) << "opening alone must not create the file";
  EXPECT_EQ(log.lines().size(), 0u) << log.Text();
}

// A leftover is recognised by the store's own full file name followed by the temporary marker. The
// game.json leftover has the marker but another file's name, and the .bak copy has the name
// without the marker, so both stay.
TEST_F(PreferencesTest, OpenRemovesWhatAKilledSaveOfTheStoreLeftAndNothingElse) {
  WriteText(file_, R"({"volume": "7"})");
  WriteText(folder_ / "prefs.json.velmora-tmp-123456789", R"({"volume": )");  // cut off by kill -9
  WriteText(folder_ / "prefs.json.velmora-tmp-5", "");
  WriteText(folder_ / "game.json.velmora-tmp-8", "another file's");
  WriteText(folder_ / "prefs.json.bak", "the player's own copy");
  Preferences::Open(file_);
  EXPECT_EQ(Preferences::GetString("volume"), "7");
  EXPECT_EQ(FileNames(folder_), (std::vector<std::string>{"game.json.velmora-tmp-8", "prefs.json", "prefs.json.bak"}));
}

// One damaged file. The name becomes part of the test's name, so it must be unique and made of
// letters, digits or underscores.
struct DamagedCase {
  const char* name;
  std::string content;
};

class DamagedPreferencesTest : public PreferencesTest,
                               public testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedPreferencesTest, StartsEmptyWithOneWarningAndKeepsTheFileAside) {
  const std::string damaged = GetParam().content;
  WriteText(file_, damaged);
  LogCapture log;

  Preferences::Open(file_);

  EXPECT_EQ(log.Count(LogLevel::Warning), 1) << log.Text();
  // Together with the total above, this shows that the single warning is the one naming the file.
  EXPECT_EQ(log.Count(LogLevel::Warning, file_.string()), 1) << log.Text();
  EXPECT_EQ(log.Count(LogLevel::Error), 0) << log.Text();
  EXPECT_FALSE(Preferences::HasKey("volume"));
  // In the last three cases "name" is a proper string beside a bad value. It is dropped too: one
  // bad value rejects the file as a whole rather than loading part of it.
  EXPECT_FALSE(Preferences::HasKey("name"));
  const fs::path aside = file_.string() + ".damaged";
  // Needed for the Empty case, where ReadText would return the same empty string for a copy that
  // does not exist.
  ASSERT_TRUE(fs::exists(aside));
  EXPECT_EQ(ReadText(aside), damaged);

  // The store goes on working and never touches the damaged copy.
  Preferences::SetString("name", "Ada");
  EXPECT_EQ(StoreOnDisk(file_), (Values{{"name", "Ada"}}));
  EXPECT_EQ(ReadText(aside), damaged);
}

// Three kinds of damage: text that does not parse (Garbage, Empty, Truncated), valid JSON that is
// not an object (Array, Text, Number), and objects holding a value that is not a string.
INSTANTIATE_TEST_SUITE_P(
    Contents, DamagedPreferencesTest,
    testing::Values(DamagedCase{"Garbage", "\x01\x02not json at all\xff"},
                    DamagedCase{"Empty", ""},
                    DamagedCase{"Truncated", R"({"volume": "0.8", "name": "Ad)"},
                    DamagedCase{"Array", R"(["volume", "0.8"])"},
                    DamagedCase{"Text", R"("volume")"},
                    DamagedCase{"Number", "42"},
                    DamagedCase{"NumberValue", R"({"name": "Ada", "volume": 0.8})"},
                    DamagedCase{"NullValue", R"({"name": "Ada", "volume": null})"},
                    DamagedCase{"NestedValue", R"({"name": "Ada", "volume": {"music": "1"}})"}),
    [](const testing::TestParamInfo<DamagedCase>& info) { return std::string(info.param.name); });

TEST_F(PreferencesTest, DamagedFileNeverReplacesAnEarlierDamagedCopy) {
  WriteText(file_, "first damage");
  Preferences::Open(file_);
  WriteText(file_, "second damage");
  // Capturing starts after the first Open, so that one's warning is not counted here.
  LogCapture log;

  Preferences::Open(file_);

  EXPECT_EQ(ReadText(file_.string() + ".damaged"), "first damage");
  EXPECT_EQ(ReadText(file_.string() + ".damaged.1"), "second damage");
  EXPECT_EQ(log.Count(LogLevel::Warning, file_.string() + ".damaged.1"), 1) << log.Text();
}

TEST_F(PreferencesTest, FolderInPlaceOfTheFileIsMovedAside) {
  fs::create_directory(file_);
  WriteText(file_ / "inside.txt", "kept");
  LogCapture log;

  Preferences::Open(file_);
  Preferences::SetString("name", "Ada");

  EXPECT_EQ(log.Count(LogLevel::Warning, file_.string()), 1) << log.Text();
  // The folder is moved with its content, so the file inside can be read under the new name.
  EXPECT_EQ(ReadText(file_.string() + ".damaged/inside.txt"), "kept");
  EXPECT_EQ(StoreOnDisk(file_), (Values{{"name", "Ada"}}));
}

TEST_F(PreferencesTest, FailedWriteLogsAnErrorAndKeepsTheValue) {
  // The missing parent folder is what makes the write fail.
  const fs::path unwritable = folder_ / "no-such-folder" / "prefs.json";
  Preferences::Open(unwritable);
  LogCapture log;

  Preferences::SetString("name", "Ada");

  // A failed write does not roll back the change in memory.
  EXPECT_EQ(Preferences::GetString("name"), "Ada");
  EXPECT_EQ(log.Count(LogLevel::Error, unwritable.string()), 1) << log.Text();
  EXPECT_FALSE(Preferences::Save());

  // Once the folder exists the unsaved change reaches the disk.
  fs::create_directory(unwritable.parent_path());
  EXPECT_TRUE(Preferences::Save());
  EXPECT_EQ(StoreOnDisk(unwritable), (Values{{"name", "Ada"}}));
}

TEST_F(PreferencesTest, WithoutOpenTheStoreIsInMemoryOnly) {
  LogCapture log;
  Preferences::SetString("name", "Ada");
  EXPECT_EQ(Preferences::GetString("name"), "Ada");
  Preferences::DeleteKey("name");
  EXPECT_FALSE(Preferences::HasKey("name"));
  EXPECT_TRUE(Preferences::path().empty());
  EXPECT_FALSE(Preferences::Save()) << "nothing holds the store";
  // Save returns false without a log line here, unlike the failed write to a named file above,
  // which logs an error.
  EXPECT_EQ(log.lines().size(), 0u) << log.Text();
}

TEST_F(PreferencesTest, OpenReplacesWhatWasInMemory) {
  WriteText(file_, R"({"name": "Ada"})");
  // Set before any file is open, so this value lives in memory; Open discards it instead of
  // merging it with the file.
  Preferences::SetString("scratch", "1");
  Preferences::Open(file_);
  EXPECT_FALSE(Preferences::HasKey("scratch"));
  EXPECT_EQ(Preferences::GetString("name"), "Ada");
}

TEST_F(PreferencesTest, InvalidUtf8IsReplacedSoTheFileStaysValid) {
  Preferences::Open(file_);
  LogCapture log;

  // The literal is split because a hex escape takes as many hex digits as follow: "\xffa" would be
  // read as one escape, out of range for a char.
  Preferences::SetString("name", "Ad\xff" "a");

  EXPECT_EQ(log.Count(LogLevel::Warning), 1) << log.Text();
  // Byte FF cannot occur in UTF-8. It becomes the replacement character U+FFFD, bytes EF BF BD, in
  // memory as well as in the file, so a reopen would not change the value.
  EXPECT_EQ(Preferences::GetString("name"), "Ad\xEF\xBF\xBD" "a");
  EXPECT_EQ(StoreOnDisk(file_), (Values{{"name", "Ad\xEF\xBF\xBD" "a"}}));
}

}  // namespace
}  // namespace Engine
