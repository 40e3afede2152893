// Reading the packaged manifest, version numbers, the merge of file lists and
// the progress texts.
#include "update/UpdateManifest.h"

#include <gtest/gtest.h>

#include "core/utils/JsonUtil.h"
#include "engine/platform/Preferences.h"
#include "engine/scene/Log.h"

namespace App {
namespace {

using Engine::LogLevel;
using Engine::Preferences;
using Velmora::Utils::JsonUtil;

constexpr const char* kManifest = R"({"version": "1.0.0", "list": [{"file": "a.bin", "size": 4}]})";
// kManifest as standard Base64, broken into lines as some tools write it.
constexpr const char* kManifestBase64 =
    "eyJ2ZXJzaW9uIjogIjEuMC4wIiwgImxpc3QiOiBbeyJmaWxlIjogImEuYmluIiwgInNpem\r\n"
    "UiOiA0fV19";

class UpdateManifestTest : public ::testing::Test {
 protected:
  UpdateManifestTest() {
    // Has to run before a manifest is parsed into its record.
    JsonUtil::InstallMapper();
    Preferences::Close();  // in memory only
    // Preferences are shared by the whole process, so they are emptied before and after each test;
    // a leftover key would spoil the HasKey checks.
    Preferences::DeleteAll();
  }
  ~UpdateManifestTest() override { Preferences::DeleteAll(); }
  Engine::LogCapture log;
};

// ------------------------------------------------------------ packaged manifest

TEST_F(UpdateManifestTest, AJsonManifestIsStoredAsReadAndItsVersionRecorded) {
  const auto base = UpdateManifest::ReadBaseData(kManifest);
  ASSERT_TRUE(base);
  EXPECT_EQ(base->version, "1.0.0");
  EXPECT_EQ(base->list->front().file, "a.bin");
  // The stored text is the input itself, not the record written out again, so spacing and key
  // order survive.
  EXPECT_EQ(Preferences::GetString(UpdateManifest::keyLocal), kManifest);
  EXPECT_EQ(Preferences::GetString(UpdateManifest::keyInstallVersion), "1.0.0");
  EXPECT_TRUE(log.Contains("BaseVersion:1.0.0"));
  EXPECT_FALSE(log.Contains("Base64"));
}

TEST_F(UpdateManifestTest, ABase64ManifestIsStoredDecoded) {
  const auto base = UpdateManifest::ReadBaseData(kManifestBase64);
  ASSERT_TRUE(base) << log.Text();
  EXPECT_EQ(base->version, "1.0.0");
  // What is stored is the decoded text, so whoever reads the key later finds JSON whichever form
  // was packaged.
  EXPECT_EQ(Preferences::GetString(UpdateManifest::keyLocal), kManifest);
  // Stops the test here if lines are missing, since the next checks index into the list.
  ASSERT_GE(log.lines().size(), 2u);
  EXPECT_EQ(log.lines()[0].text, "Read profile (by Base64) ...");
  EXPECT_EQ(log.lines()[1].text, "BaseVersion:1.0.0");
}

struct BadManifestCase {
  const char* name;
  const char* text;
  const char* error;
  bool storedLocally;  // "zarel.local" is written before the text is parsed
};

// Takes WithParamInterface rather than TestWithParam because UpdateManifestTest already derives
// from ::testing::Test, and a second copy of that base would be ambiguous.
class UpdateManifestBadTest : public UpdateManifestTest, public ::testing::WithParamInterface<BadManifestCase> {};

TEST_P(UpdateManifestBadTest, FailsWithAnErrorAndRecordsNoVersion) {
  // A version from an earlier run: a failed read must leave it as it was.
  Preferences::SetString(UpdateManifest::keyInstallVersion, "0.9");
  EXPECT_EQ(UpdateManifest::ReadBaseData(GetParam().text), std::nullopt);
  EXPECT_EQ(log.Count(LogLevel::Error, GetParam().error), 1) << log.Text();
  EXPECT_EQ(Preferences::GetString(UpdateManifest::keyInstallVersion), "0.9");
  EXPECT_EQ(Preferences::HasKey(UpdateManifest::keyLocal), GetParam().storedLocally);
}

// Text that looks like JSON is never tried as Base64, so the broken JSON reports "cannot be read"
// and not "not Base64". Only text that fails to decode leaves nothing stored. The names become
// part of the test names, so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Texts, UpdateManifestBadTest,
    ::testing::Values(BadManifestCase{"NotBase64", "not a manifest!", "not Base64", false},
                      BadManifestCase{"Base64OfNoJson", "bm9wZQ==", "cannot be read", true},
                      BadManifestCase{"BrokenJson", R"({"version": "1.0")", "cannot be read", true},
                      BadManifestCase{"NoList", R"({"version": "1.0"})", "no \"list\"", true}),
    [](const auto& info) { return std::string(info.param.name); });

struct Base64Case {
  const char* text;
  // nullopt stands for refused text, which is not the same as an empty result: empty input decodes
  // to zero bytes.
  std::optional<std::string> bytes;
};

class UpdateManifestBase64Test : public ::testing::TestWithParam<Base64Case> {};

TEST_P(UpdateManifestBase64Test, Decodes) {
  const auto bytes = UpdateManifest::DecodeBase64(GetParam().text);
  // The bytes are turned into a string so that a mismatch is printed as text.
  const auto text = bytes ? std::optional<std::string>(std::string(bytes->begin(), bytes->end())) : std::nullopt;
  EXPECT_EQ(text, GetParam().bytes) << GetParam().text;
}

// Whitespace is skipped wherever it stands. Refused are a length that is no multiple of four
// ("QQ="), a single letter before the padding, which carries 6 bits and so no whole byte ("Q==="),
// anything after padding, and the '-' of the URL-safe alphabet.
INSTANTIATE_TEST_SUITE_P(Texts, UpdateManifestBase64Test,
                         ::testing::Values(Base64Case{"", ""}, Base64Case{"QQ==", "A"}, Base64Case{"QUI=", "AB"},
                                           Base64Case{"QUJD", "ABC"}, Base64Case{" QU\nJD\t", "ABC"},
                                           Base64Case{"+/8=", "\xfb\xff"}, Base64Case{"QQ=", std::nullopt},
                                           Base64Case{"Q===", std::nullopt}, Base64Case{"QQ==QQ==", std::nullopt},
                                           Base64Case{"QU-D", std::nullopt}));

// -------------------------------------------------------------- version numbers

struct VersionCase {
  std::optional<std::string> ver;
  int32_t number;
};

class UpdateManifestVersionTest : public ::testing::TestWithParam<VersionCase> {};

TEST_P(UpdateManifestVersionTest, GivesItsNumber) {
  EXPECT_EQ(UpdateManifest::_VerToInt(GetParam().ver), GetParam().number) << GetParam().ver.value_or("(null)");
}

// Each part is added after multiplying the sum so far by 1000: "1.2.3" gives (1 * 1000 + 2) * 1000
// + 3 = 1002003. A part that is empty or no 32-bit decimal number is skipped altogether and not
// taken as 0, so "1.a.3" is 1003. Numbers therefore compare well only between versions with
// equally many parts below 1000: "1.1000" equals "2.0", and "1.10" is far below "1.0.0".
INSTANTIATE_TEST_SUITE_P(
    Texts, UpdateManifestVersionTest,
    ::testing::Values(VersionCase{std::nullopt, 0}, VersionCase{"", 0}, VersionCase{"1.2.3", 1002003},
                      VersionCase{"1.10", 1010}, VersionCase{"2", 2}, VersionCase{"1.0", 1000},
                      VersionCase{"1.a.3", 1003}, VersionCase{"1.1000", 2000}, VersionCase{"2.0", 2000},
                      VersionCase{"1..2", 1002}, VersionCase{" 1 .\t2 ", 1002}, VersionCase{"+1.-2", 998},
                      VersionCase{"1.2147483648", 1}, VersionCase{"1.0x10", 1},
                      // 2,147,483 * 1000 + 648 passes the 32-bit range and wraps.
                      VersionCase{"2147483.648", INT32_MIN}));

// ----------------------------------------------------------------- expiry times

struct ExpiryCase {
  std::string text;
  std::optional<int64_t> seconds;
};

class UpdateManifestExpiryTest : public ::testing::TestWithParam<ExpiryCase> {};

TEST_P(UpdateManifestExpiryTest, ReadsOnlyAUtcTimeThatExists) {
  EXPECT_EQ(UpdateManifest::ReadExpiry(GetParam().text), GetParam().seconds) << GetParam().text;
  if (GetParam().seconds) {
    // Writing the seconds out again must give the very same text, so reading and writing are
    // checked against each other.
    EXPECT_EQ(UpdateManifest::ExpiryText(*GetParam().seconds), GetParam().text);
  }
}

// The date has to exist: February 29 is accepted in 2028, a leap year, and refused in 2027, and
// hour 24 is refused too. The 'T' and the final 'Z' are both required, and an offset doesn't
// replace the 'Z'. "+027" has the right length, but a sign is no digit.
INSTANTIATE_TEST_SUITE_P(
    Texts, UpdateManifestExpiryTest,
    ::testing::Values(ExpiryCase{"1970-01-01T00:00:00Z", 0}, ExpiryCase{"2027-01-31T12:00:05Z", 1801396805},
                      ExpiryCase{"2028-02-29T23:59:59Z", 1835481599}, ExpiryCase{"2027-02-29T00:00:00Z", std::nullopt},
                      ExpiryCase{"2027-01-31T24:00:00Z", std::nullopt}, ExpiryCase{"2027-01-31 12:00:05Z", std::nullopt},
                      ExpiryCase{"2027-01-31T12:00:05", std::nullopt},
                      ExpiryCase{"2027-01-31T12:00:05+01:00", std::nullopt}, ExpiryCase{"", std::nullopt},
                      ExpiryCase{"+027-01-31T12:00:05Z", std::nullopt}));

// ------------------------------------------------------------------------ merge

AutoUpdateItem Item(const char* file, int32_t size, std::optional<std::string> ver = std::nullopt) {
  // Without `ver` the field stays nullopt, which the merge treats as not newer than any packaged
  // version used here.
  AutoUpdateItem item;
  item.file = file;
  item.size = size;
  item.ver = std::move(ver);
  return item;
}

// The merge works in place: remote.list ends up holding the packaged entries first and then the
// newer remote ones in their own order. Entries are compared by version number only, not by file
// name, so a.bin appears twice, with the newer one last.
TEST_F(UpdateManifestTest, MergeAppendsOnlyRemoteEntriesNewerThanThePackagedVersion) {
  AutoUpdateConfig base;
  base.version = "1.0.0";
  base.list = {Item("a.bin", 1, "1.0.0")};
  AutoUpdateConfig remote;
  remote.version = "1.0.2";
  remote.list = {Item("b.bin", 2, "1.0.1"),  // 1,000,001 > 1,000,000: merged
                 Item("c.bin", 3, "1.0.0"),  // equal: dropped
                 Item("d.bin", 4, "1.1"),    // 1,001: dropped, fewer parts
                 Item("e.bin", 5),           // no ver: dropped
                 Item("a.bin", 6, "1.0.2")};  // the same file again: follows the packaged one
  std::string response;
  ASSERT_TRUE(UpdateManifest::_MergeVersions(base, remote, response));

  std::vector<std::string> files;
  for (const auto& item : *remote.list) files.push_back(*item.file);
  EXPECT_EQ(files, (std::vector<std::string>{"a.bin", "b.bin", "a.bin"}));
  // The response is the whole merged record: what the installed manifest will hold.
  EXPECT_EQ(*JsonUtil::ParseObject<AutoUpdateConfig>(response), remote);
}

TEST_F(UpdateManifestTest, MergeWithoutARemoteListChangesNothing) {
  AutoUpdateConfig base;
  // The packaged list is present but empty, so the missing remote list is the only reason for the
  // failure.
  base.list = std::vector<AutoUpdateItem>{};
  AutoUpdateConfig remote;
  remote.version = "2";
  // A marker text: finding it afterwards shows that the failed merge wrote nothing to the
  // response.
  std::string response = "as received";
  EXPECT_FALSE(UpdateManifest::_MergeVersions(base, remote, response));
  EXPECT_EQ(remote.list, std::nullopt);
  EXPECT_EQ(response, "as received");
  EXPECT_EQ(log.Count(LogLevel::Error, "remote update manifest has no \"list\""), 1);
}

// ----------------------------------------------------------------- display texts

TEST_F(UpdateManifestTest, WordsComeFromTheRemoteRecordOnceItHasThem) {
  AutoUpdateConfig base;
  base.words = std::vector<std::string>{"packaged"};
  AutoUpdateConfig remote;
  // Either record may be null; with no words from either side, the label passed in is used.
  EXPECT_EQ(UpdateManifest::_GetWord(nullptr, nullptr, 0, "label"), "label");
  EXPECT_EQ(UpdateManifest::_GetWord(&base, nullptr, 0, "label"), "packaged");
  EXPECT_EQ(UpdateManifest::_GetWord(&base, &remote, 0, "label"), "packaged");  // remote has no words
  remote.words = std::vector<std::string>{};
  EXPECT_EQ(UpdateManifest::_GetWord(&base, &remote, 0, "label"), "label");  // an empty list still wins
  remote.words = std::vector<std::string>{"remote"};
  // With one word the byte count has no influence: mebibyte 50 still picks index 0.
  EXPECT_EQ(UpdateManifest::_GetWord(&base, &remote, 50 << 20, "label"), "remote");
}

TEST_F(UpdateManifestTest, WithSeveralWordsTheWordChangesWithEveryMebibyte) {
  AutoUpdateConfig base;
  base.words = std::vector<std::string>{"w0", "w1", "w2"};
  const auto word = [&](int32_t bytes) { return UpdateManifest::_GetWord(&base, nullptr, bytes, ""); };
  EXPECT_EQ(word(0), "w0");
  EXPECT_EQ(word((1 << 20) - 1), "w0");
  EXPECT_EQ(word(1 << 20), "w1");
  EXPECT_EQ(word(2 << 20), "w2");
  // The index is the number of full mebibytes modulo the number of words, so 3 with three words
  // starts over at w0.
  EXPECT_EQ(word(3 << 20), "w0");
  // The remainder must not go negative here, or it would index before the start of the list.
  EXPECT_EQ(word(-1), "w2");  // a wrapped count still picks a word
}

struct FileSizeCase {
  int32_t size;
  const char* text;
};

class UpdateManifestFileSizeTest : public ::testing::TestWithParam<FileSizeCase> {};

TEST_P(UpdateManifestFileSizeTest, GivesItsText) {
  EXPECT_EQ(UpdateManifest::_GetFileSize(GetParam().size), GetParam().text);
}

// A unit is used only above its limit, not at it: 1024 stays plain and 1025 becomes "1.0KB";
// 1048576 is still "1024.0KB" and one byte more is "1.0MB". Megabytes are the largest unit, so
// INT32_MAX, just under 2048 of them, is rounded up to "2048.0MB". Negative sizes are printed as
// plain numbers.
INSTANTIATE_TEST_SUITE_P(Sizes, UpdateManifestFileSizeTest,
                         ::testing::Values(FileSizeCase{0, "0"}, FileSizeCase{-5, "-5"}, FileSizeCase{512, "512"},
                                           FileSizeCase{1024, "1024"}, FileSizeCase{1025, "1.0KB"},
                                           FileSizeCase{1536, "1.5KB"}, FileSizeCase{1048576, "1024.0KB"},
                                           FileSizeCase{1048577, "1.0MB"}, FileSizeCase{3145728, "3.0MB"},
                                           FileSizeCase{INT32_MAX, "2048.0MB"}));

}  // namespace
}  // namespace App
