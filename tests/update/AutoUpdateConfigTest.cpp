// The update manifest's JSON mapping, read and written through the installed mapper.
#include "update/AutoUpdateConfig.h"

#include <gtest/gtest.h>

#include "core/utils/JsonUtil.h"

namespace App {
namespace {

using Velmora::Utils::JsonUtil;

// Googletest builds a new fixture object for each test, so the constructor runs again before each
// body and no test relies on an earlier one for the mapper.
class AutoUpdateConfigTest : public ::testing::Test {
 protected:
  AutoUpdateConfigTest() { JsonUtil::InstallMapper(); }
  // The parse result is dereferenced unchecked, so the JSON passed in must either yield a record
  // or throw. An exception passes straight through to the caller, which the wrong-kind tests
  // depend on.
  static AutoUpdateConfig Read(const std::string& json) { return *JsonUtil::ParseObject<AutoUpdateConfig>(json); }
};

TEST_F(AutoUpdateConfigTest, MissingMembersKeepTheirInitialValues) {
  // The single empty entry lets one input check the initial values of both the manifest and its
  // items.
  const AutoUpdateConfig config = Read(R"({"list": [{}]})");
  EXPECT_EQ(config.version, std::nullopt);
  EXPECT_EQ(config.downloadRoot, std::nullopt);
  EXPECT_EQ(config.updateURL, std::nullopt);
  EXPECT_EQ(config.tag, "_");
  EXPECT_EQ(config.words, std::nullopt);
  EXPECT_EQ(config.identifier, std::nullopt);
  EXPECT_EQ(config.tip, std::nullopt);
  // A fatal assertion, because the lines below dereference the list.
  ASSERT_TRUE(config.list);
  ASSERT_EQ(config.list->size(), 1u);
  EXPECT_EQ(config.list->front(), AutoUpdateItem{});
  EXPECT_EQ(Read("{}").list, std::nullopt);  // a manifest without a list is told apart from an empty one
  EXPECT_EQ(Read(R"({"list": []})").list, std::vector<AutoUpdateItem>{});
}

TEST_F(AutoUpdateConfigTest, ReadsEveryMemberByItsExactName) {
  // "Version" and "TAG" differ from real members only in case and come after them, so a case-blind
  // match would turn "1.0.2" into "9.9". "extra" and "unknown" must be skipped without an error.
  const AutoUpdateConfig config = Read(R"({
    "version": "1.0.2", "downloadRoot": "https://cdn.example.com/r/", "updateURL": "https://u.example.com/q",
    "tag": "beta", "words": ["Checking", "Loading"], "identifier": "com.example.game", "tip": "{0} {1}",
    "expires": "2027-01-31T12:00:00Z",
    "list": [{"file": "a.bin", "size": 1024, "ver": "1.0.1", "remote": true,
              "sha256": "ab", "desSha256": "cd", "extra": 5}],
    "Version": "9.9", "TAG": "ignored", "unknown": {"nested": []}})");
  EXPECT_EQ(config.version, "1.0.2");
  EXPECT_EQ(config.downloadRoot, "https://cdn.example.com/r/");
  EXPECT_EQ(config.updateURL, "https://u.example.com/q");
  EXPECT_EQ(config.tag, "beta");
  EXPECT_EQ(config.words, (std::vector<std::string>{"Checking", "Loading"}));
  EXPECT_EQ(config.identifier, "com.example.game");
  EXPECT_EQ(config.tip, "{0} {1}");
  EXPECT_EQ(config.expires, "2027-01-31T12:00:00Z");
  // The initializer is positional, so reordering the item's fields means reordering these values.
  // The two digests differ so that a swapped mapping shows up.
  const AutoUpdateItem expected{"a.bin", 1024, "1.0.1", true, "ab", "cd"};
  EXPECT_EQ(config.list, std::vector<AutoUpdateItem>{expected});
}

TEST_F(AutoUpdateConfigTest, JsonNullClearsATextOrList) {
  const AutoUpdateConfig config = Read(R"({"tag": null, "words": null, "list": [{"file": null, "sha256": null}]})");
  EXPECT_EQ(config.tag, std::nullopt);
  EXPECT_EQ(config.words, std::nullopt);
  EXPECT_EQ(config.list->front().file, std::nullopt);
  // Unlike the file name, a digest has no null state here: JSON null leaves it as empty text, the
  // same value the writer omits.
  EXPECT_EQ(config.list->front().sha256, "");
}

TEST_F(AutoUpdateConfigTest, WritingAndReadingBackGivesTheSameRecord) {
  AutoUpdateConfig config;
  config.version = "2.0";
  config.tag.reset();  // null, not the initial "_", must survive the trip
  // An empty word list must come back as empty, not as null.
  config.words = std::vector<std::string>{};
  config.expires = "2030-06-01T00:00:00Z";
  // The first item has empty digests, and the second has a negative size, a null version and both
  // digests, so each optional part is written in both forms.
  config.list = {AutoUpdateItem{"a.bin", 10, "2.0", false, "", ""},
                 AutoUpdateItem{"b.bin", -1, std::nullopt, true, "00ff", "ff00"}};
  const std::string json = JsonUtil::StringifyObject(config);
  EXPECT_EQ(Read(json), config);
  // Digests appear only when given, so manifests without them stay as they were.
  const auto written = nlohmann::json::parse(json);
  // The parsed document is const, where operator[] on an absent key is undefined, so absence is
  // asked through contains.
  EXPECT_FALSE(written["list"][0].contains("sha256"));
  EXPECT_EQ(written["list"][1]["desSha256"], "ff00");
}

// The name becomes the test's suffix, so it must be unique and hold only characters googletest
// accepts in test names.
struct WrongKindCase {
  const char* name;
  const char* json;
};

// The base is already a googletest Test, so only the parameter interface is added. Inheriting the
// fixture also installs the mapper.
class AutoUpdateConfigWrongKindTest : public AutoUpdateConfigTest,
                                      public ::testing::WithParamInterface<WrongKindCase> {};

TEST_P(AutoUpdateConfigWrongKindTest, Throws) {
  // This is the base class of the library's exceptions, so the test does not fix which kind is
  // thrown.
  EXPECT_THROW(Read(GetParam().json), nlohmann::json::exception) << GetParam().json;
}

// Out-of-range sizes must be refused, not wrapped: cut to 32 bits, 5000000000 would read as
// 705032704, and -2147483649 as 2147483647.
INSTANTIATE_TEST_SUITE_P(
    Members, AutoUpdateConfigWrongKindTest,
    ::testing::Values(WrongKindCase{"RootArray", "[]"}, WrongKindCase{"VersionNumber", R"({"version": 1})"},
                      WrongKindCase{"ListObject", R"({"list": {}})"},
                      WrongKindCase{"EntryNumber", R"({"list": [1]})"},
                      WrongKindCase{"SizeText", R"({"list": [{"size": "3"}]})"},
                      WrongKindCase{"SizeFraction", R"({"list": [{"size": 3.5}]})"},
                      WrongKindCase{"SizePast32Bits", R"({"list": [{"size": 5000000000}]})"},
                      WrongKindCase{"SizeBelow32Bits", R"({"list": [{"size": -2147483649}]})"},
                      WrongKindCase{"RemoteNumber", R"({"list": [{"remote": 1}]})"},
                      WrongKindCase{"WordNumber", R"({"words": ["a", 2]})"},
                      WrongKindCase{"Sha256Number", R"({"list": [{"sha256": 7}]})"}),
    [](const auto& info) { return std::string(info.param.name); });

// The range check must include both limits: -2147483648 is read, while one less throws in the
// cases above.
TEST_F(AutoUpdateConfigTest, SizesAtThe32BitLimitsAreRead) {
  const auto list = Read(R"({"list": [{"size": 2147483647}, {"size": -2147483648}]})").list;
  ASSERT_TRUE(list.has_value());
  EXPECT_EQ(list->at(0).size, INT32_MAX);
  EXPECT_EQ(list->at(1).size, INT32_MIN);
}

}  // namespace
}  // namespace App
