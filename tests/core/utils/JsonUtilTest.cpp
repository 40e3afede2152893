/*
 * Checks the typed JSON layer, in which ParseObject and StringifyObject work through two
 * replaceable functions, Parse and Stringify. ParseObject hands the text and the descriptor of T
 * to Parse, then checks the type of the record that comes back before giving it out as T. Some
 * tests run the installed mapper over nlohmann::json, others put their own function in its place.
 * Both functions are shared by the whole process, so the fixture saves and restores them around
 * each test.
 */
#include "core/utils/JsonUtil.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace Velmora::Utils {
namespace {

struct Release {
  std::string version;
  int size = 0;
  std::vector<std::string> files;
  friend bool operator==(const Release&, const Release&) = default;
};
// The generated from_json reads each field with at(), so a missing key throws instead of leaving
// the member's default.
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(Release, version, size, files)

struct Other {
  int value = 0;
};
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(Other, value)

// A record with a fast path that reads only one exact text, and marks what it read.
struct Shortcut {
  int value = 0;
  bool fast = false;
  // On false the record is untouched, so the caller can still map the document into it. The
  // comparison is on exact text: one extra space is enough to miss.
  static bool TryFromJsonText(std::string_view json, Shortcut& record) {
    if (json != R"({"value":7})") return false;
    record = {7, true};
    return true;
  }
};
void from_json(const nlohmann::json& json, Shortcut& record) { record = {json.at("value").get<int>(), false}; }
void to_json(nlohmann::json& json, const Shortcut& record) { json = {{"value", record.value}}; }

// Each test starts from the mapper and leaves the functions as it found them.
class JsonUtilTest : public testing::Test {
 protected:
  // Saving has to come before InstallMapper, or TearDown would put the mapper back instead of what
  // was there before.
  void SetUp() override {
    savedParse = JsonUtil::Parse;
    savedStringify = JsonUtil::Stringify;
    JsonUtil::InstallMapper();
  }
  // Also drops the lambdas that tests store in Parse; one of them refers to locals of its test,
  // which are gone by now.
  void TearDown() override {
    JsonUtil::Parse = savedParse;
    JsonUtil::Stringify = savedStringify;
  }
  JsonUtil::ParseDelegate savedParse;
  JsonUtil::StringifyDelegate savedStringify;
};

TEST_F(JsonUtilTest, ParsesATypedRecordAndStringifiesItBack) {
  auto release = JsonUtil::ParseObject<Release>(R"({"version":"1.2.0","size":42,"files":["a","b"]})");
  ASSERT_TRUE(release);
  EXPECT_EQ((Release{"1.2.0", 42, {"a", "b"}}), *release);

  const std::string text = JsonUtil::StringifyObject(*release);
  // The keys come out sorted by name, not in the order of the members, because nlohmann::json
  // keeps objects in a sorted map.
  EXPECT_EQ(R"({"files":["a","b"],"size":42,"version":"1.2.0"})", text);
  EXPECT_EQ(*release, *JsonUtil::ParseObject<Release>(text));
}

TEST_F(JsonUtilTest, JsonNullGivesNoRecord) {
  EXPECT_EQ(nullptr, JsonUtil::ParseObject<Release>("null"));
  EXPECT_EQ(nullptr, JsonUtil::ParseObject<Release>("  null \n"));
  EXPECT_EQ("null", JsonUtil::Stringify(JsonUtil::RecordView{&JsonUtil::TypeOf<Release>(), nullptr}));
}

TEST_F(JsonUtilTest, MapperErrorsReachTheCaller) {
  EXPECT_THROW(JsonUtil::ParseObject<Release>(R"({"version":"1.2.0",)"), nlohmann::json::parse_error);
  EXPECT_THROW(JsonUtil::ParseObject<Release>(""), nlohmann::json::parse_error);
  EXPECT_THROW(JsonUtil::ParseObject<Release>(R"({"version":1,"size":1,"files":[]})"),
               nlohmann::json::type_error);
  // "size" and "files" are missing here, while the case above has every key but a number where a
  // string belongs.
  EXPECT_THROW(JsonUtil::ParseObject<Release>(R"({"version":"1"})"), nlohmann::json::out_of_range);
}

TEST_F(JsonUtilTest, ParseObjectPassesTheTextAndTheDescriptorOfT) {
  std::string seenText;
  const JsonUtil::Type* seenType = nullptr;
  JsonUtil::Parse = [&](const std::string& json, const JsonUtil::Type& type) {
    seenText = json;
    seenType = &type;
    // An empty record stands for no object, so ParseObject has to turn it into null without a type
    // error.
    return JsonUtil::Record{};
  };
  EXPECT_EQ(nullptr, JsonUtil::ParseObject<Release>("{\"x\":1}"));
  EXPECT_EQ("{\"x\":1}", seenText);
  // Compares addresses: TypeOf gives one descriptor per type, so identity is enough to tell types
  // apart.
  ASSERT_EQ(&JsonUtil::TypeOf<Release>(), seenType);
  EXPECT_NE(std::string::npos, seenType->name.find("Release")) << seenType->name;
}

TEST_F(JsonUtilTest, AResultOfAnotherTypeIsAnInvalidCast) {
  JsonUtil::Parse = [](const std::string& json, const JsonUtil::Type&) {
    const auto& other = JsonUtil::TypeOf<Other>();
    return JsonUtil::Record{&other, other.fromJson(nlohmann::json::parse(json))};
  };
  EXPECT_THROW(JsonUtil::ParseObject<Release>(R"({"value":3})"), std::bad_cast);
  try {
    JsonUtil::ParseObject<Release>(R"({"value":3})");
    ADD_FAILURE() << "no InvalidCast";
  } catch (const JsonUtil::InvalidCast& error) {
    EXPECT_NE(std::string::npos, std::string(error.what()).find("Other")) << error.what();
  }
  // The same function succeeds once the requested type matches, so the mismatch alone causes the
  // throw above.
  EXPECT_EQ(3, JsonUtil::ParseObject<Other>(R"({"value":3})")->value);
}

TEST_F(JsonUtilTest, TheMapperReadsTextDirectlyWhenTheRecordCanAndElseMapsTheDocument) {
  EXPECT_EQ(nullptr, JsonUtil::TypeOf<Release>().fromJsonText);
  ASSERT_NE(nullptr, JsonUtil::TypeOf<Shortcut>().fromJsonText);

  const auto fast = JsonUtil::ParseObject<Shortcut>(R"({"value":7})");
  ASSERT_TRUE(fast);
  EXPECT_TRUE(fast->fast);
  const auto mapped = JsonUtil::ParseObject<Shortcut>(R"({"value": 7})");
  ASSERT_TRUE(mapped);
  EXPECT_FALSE(mapped->fast);
  EXPECT_EQ(7, mapped->value);

  EXPECT_EQ(nullptr, JsonUtil::ParseObject<Shortcut>("null"));
  EXPECT_THROW(JsonUtil::ParseObject<Shortcut>(R"({"value":7)"), nlohmann::json::parse_error);
  EXPECT_THROW(JsonUtil::ParseObject<Shortcut>("{}"), nlohmann::json::out_of_range);
}

TEST_F(JsonUtilTest, CallsBeforeTheMapperIsInstalledAreALogicError) {
  JsonUtil::Parse = nullptr;
  JsonUtil::Stringify = nullptr;
  // With the mapper in place "{}" would throw nlohmann's out_of_range, which is no
  // std::logic_error, so the two failures cannot be confused.
  EXPECT_THROW(JsonUtil::ParseObject<Release>("{}"), std::logic_error);
  EXPECT_THROW(JsonUtil::StringifyObject(Release{}), std::logic_error);
}

}  // namespace
}  // namespace Velmora::Utils
