/*
 * Checks how AssetCollection turns scrambled describe files into an index from bundle name to data
 * file, and how Load then opens a bundle inside such a data file. Describe files are written raw
 * with WithDescribe or through the packer with WithItems; the returned data path goes to Startup,
 * and files, describes, Count and the captured log show the result. The JsonUtil delegates and the
 * Settings are shared by the whole process, so the fixture restores the former and installs
 * default settings when a test ends. The load tests add a real data file behind the same
 * collection.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string_view>

#include "core/AssetCollection.h"
#include "core/utils/JsonUtil.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetBundleWriter.h"
#include "engine/assets/TextAsset.h"
#include "engine/platform/Settings.h"
#include "tests/support/EngineTest.h"
#include "tools/DescribeFile.h"

namespace Velmora::Core {
namespace {

namespace fs = std::filesystem;
using Engine::LogLevel;
using Utils::JsonUtil;
using Bytes = std::vector<uint8_t>;

// The describe-file layout written out byte by byte, independently of the packer:
// key byte i XOR first-key byte (i mod 4), then text byte j XOR key byte (j mod N).
Bytes Scrambled(const Bytes& key, std::string_view text) {
  const Bytes first = AssetCollection::FirstKey();
  // Braces are needed: they make a vector holding one byte, the key length, whereas parentheses
  // would make key.size() zero bytes. One byte can announce at most 255 key bytes.
  Bytes file{static_cast<uint8_t>(key.size())};
  for (size_t i = 0; i < key.size(); ++i) file.push_back(key[i] ^ first[i % first.size()]);
  // An empty key works only with empty text: j % 0 is undefined, but without text the loop body
  // never runs.
  for (size_t j = 0; j < text.size(); ++j)
    file.push_back(static_cast<uint8_t>(text[j]) ^ key[j % key.size()]);
  return file;
}

// The text key of packed describe files; its length, 16, is also the length of the prefix that the
// load tests put ahead of their bundles.
const Bytes kKey16 = {0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87,
                      0x98, 0xA9, 0xBA, 0xCB, 0xDC, 0xED, 0xFE, 0x0F};

class AssetCollectionTest : public Engine::Testing::EngineTest {
 protected:
  AssetCollectionTest() {
    // mkdtemp replaces the X characters in the string's own buffer, so folder may take the value
    // only after the call. ADD_FAILURE is used because the ASSERT macros return from the function
    // and cannot stand in a constructor.
    std::string pattern = (fs::temp_directory_path() / "velmora-describe-XXXXXX").string();
    if (!mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp failed";
    folder = pattern;
    // Saved before InstallMapper runs; saved afterwards, the destructor would restore the mapper
    // instead of what the test found.
    savedParse = JsonUtil::Parse;
    savedStringify = JsonUtil::Stringify;
    JsonUtil::InstallMapper();
  }
  ~AssetCollectionTest() override {
    // Bundles go first, while the data files they were opened from still exist; the folder is
    // removed last.
    for (auto* bundle : Engine::AssetBundle::GetAllLoadedAssetBundles()) bundle->Unload(true);
    JsonUtil::Parse = savedParse;
    JsonUtil::Stringify = savedStringify;
    Engine::Settings::Install(Engine::Settings{});
    fs::remove_all(folder);
  }

  // The data-file path of `name`, with its describe file holding `describeBytes`.
  std::string WithDescribe(const std::string& name, const Bytes& describeBytes) {
    const std::string path = (folder / name).string();
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before the path is returned. Opening truncates, which lets loops reuse one name
    // for different contents.
    std::ofstream(path + AssetCollection::DesExt, std::ios::binary)
        .write(reinterpret_cast<const char*>(describeBytes.data()), std::streamsize(describeBytes.size()));
    return path;
  }
  std::string WithItems(const std::string& name, const std::vector<AssetDescribeItem>& items) {
    // Goes through the packer's own encoder, so these tests also check that packer and reader
    // agree. The first key is the one in force now: a later settings change leaves the file
    // scrambled with the old one.
    return WithDescribe(name, Tools::EncodeDescribeFile(items, kKey16, AssetCollection::FirstKey()));
  }

  fs::path folder;
  AssetCollection collection;
  JsonUtil::ParseDelegate savedParse;
  JsonUtil::StringifyDelegate savedStringify;
};

TEST_F(AssetCollectionTest, KeyAndTextAreDescrambledWithTheirOwnCyclingKeys) {
  const std::string text =
      R"({"items":[{"key":"ui/main","off":7,"len":99},{"key":"Android","off":0,"len":5}]})";
  // N = 3: the text uses key bytes 0,1,2,0,1,2...; N = 5 also wraps the first key.
  for (const Bytes& key : {Bytes{0xA1, 0xB2, 0xC3}, Bytes{1, 2, 3, 4, 5}, Bytes{0x7F}}) {
    SCOPED_TRACE(key.size());
    const auto describe = AssetCollection::Parser("/data/res1", Scrambled(key, text));

    ASSERT_TRUE(describe);
    EXPECT_EQ(describe->filename, "/data/res1");
    EXPECT_EQ(describe->key, key);
    ASSERT_EQ(describe->items.size(), 2u);
    EXPECT_EQ(describe->items.at("ui/main").off, 7);
    EXPECT_EQ(describe->items.at("ui/main").len, 99);
    EXPECT_EQ(describe->items.at("Android").len, 5);
  }
  EXPECT_TRUE(log.lines().empty()) << log.Text();
}

TEST_F(AssetCollectionTest, FirstKeyIsTheSettingsText) {
  EXPECT_EQ(AssetCollection::FirstKey(), (Bytes{'V', 'm', '0', 'r'}));
  const std::string path = WithItems("res", {{"a", 0, 1}});

  Engine::Settings settings;
  settings.describeFirstKey = "abcd";
  Engine::Settings::Install(settings);
  EXPECT_EQ(AssetCollection::FirstKey(), (Bytes{'a', 'b', 'c', 'd'}));
  // The first key byte was stored as 0x10 ^ 'V' and is now undone with 'a', giving 0x10 ^ 'V' ^
  // 'a' = 0x27. The wrong key garbles the text, which must be reported once and not pass silently
  // as an empty file.
  collection.Startup({path}, nullptr);
  EXPECT_EQ(collection.Count(), 0) << "a file scrambled with another first key describes nothing";
  ASSERT_EQ(log.lines().size(), 1u) << log.Text();
  EXPECT_EQ(log.lines()[0].level, LogLevel::Error);
  EXPECT_NE(log.lines()[0].text.find(path + ".des does not decode with the describeFirstKey setting"),
            std::string::npos)
      << log.Text();
}

TEST_F(AssetCollectionTest, LaterFileOfTheListWinsAndLaterItemOfAFileWins) {
  const std::string first = WithItems("res1", {{"shared", 10, 1}, {"only1", 20, 1}});
  const std::string second = WithItems("res2", {{"shared", 30, 1}, {"only2", 0, 1}, {"only2", 40, 1}});
  int calls = 0;

  // The callback runs before Startup returns, as the check of calls shows. The two lists hold five
  // items but three distinct names: shared, only1 and only2.
  collection.Startup({first, second}, [&] {
    ++calls;
    EXPECT_EQ(collection.Count(), 3) << "every file is read before success";
  });

  EXPECT_EQ(calls, 1);
  EXPECT_EQ(collection.Count(), 3);
  // describes leads from a bundle name to the file that serves it, while files leads from a data
  // path to that file's own items, whether or not they won.
  EXPECT_EQ(collection.describes.at("shared")->filename, second);
  EXPECT_EQ(collection.describes.at("only1")->filename, first);
  EXPECT_EQ(collection.describes.at("only2")->items.at("only2").off, 40);
  EXPECT_EQ(collection.files.at(first)->priority, 0);
  EXPECT_EQ(collection.files.at(second)->priority, 1);
  EXPECT_EQ(collection.files.at(first)->items.at("shared").off, 10) << "the losing file keeps its items";
  EXPECT_TRUE(log.lines().empty()) << log.Text();

  // Reversed, the other file serves the shared bundle; priority plays no part.
  AssetCollection reversed;
  reversed.Startup({second, first}, {});
  EXPECT_EQ(reversed.describes.at("shared")->filename, first);
}

TEST_F(AssetCollectionTest, TextThatIsNotAnObjectServesNoBundleSilently) {
  const std::string list = R"({"items":[{"key":"a","off":0,"len":1}]})";
  // The elements are all std::string because the loop could not deduce one type from a mixed
  // braced list. A single space or newline ahead of the brace is enough to make the file serve
  // nothing, although the JSON reader accepts leading spaces, as the test of direct reading
  // further down shows.
  for (const std::string& text :
       {"[" + list + "]", "\xEF\xBB\xBF" + list, " " + list, "\n" + list, std::string(), std::string("{}"),
        std::string(R"({"items":null})"), std::string(R"({"other":[1,2]})")}) {
    SCOPED_TRACE(text);
    AssetCollection fresh;
    const std::string path = WithDescribe("res", Scrambled({9, 8, 7}, text));

    fresh.Startup({path}, nullptr);

    ASSERT_EQ(fresh.files.count(path), 1u);
    EXPECT_TRUE(fresh.files.at(path)->items.empty());
    EXPECT_EQ(fresh.Count(), 0);
    EXPECT_TRUE(log.lines().empty()) << log.Text();
  }
}

TEST_F(AssetCollectionTest, UnreadableDescribeFileIsOneErrorAndIsNotListed) {
  struct Case {
    std::string dataPath;
    const char* reason;
  };
  const std::string good = WithItems("good", {{"a", 0, 1}});
  const std::string folderInstead = (folder / "dir").string();
  fs::create_directory(folderInstead + AssetCollection::DesExt);

  for (const Case& c : {Case{(folder / "missing").string(), "No such file or directory"},
                        Case{folderInstead, "Is a directory"}}) {
    SCOPED_TRACE(c.reason);
    log.Clear();
    AssetCollection fresh;
    // good follows the unreadable file, so finding its bundle proves that Startup carries on past
    // the failure.
    fresh.Startup({c.dataPath, good}, nullptr);

    ASSERT_EQ(log.lines().size(), 1u) << log.Text();
    EXPECT_EQ(log.lines()[0].level, LogLevel::Error);
    EXPECT_EQ(log.lines()[0].text, c.dataPath + " -> cannot read " + c.dataPath + ".des: " + c.reason);
    EXPECT_EQ(fresh.files.count(c.dataPath), 0u);
    EXPECT_EQ(fresh.describes.at("a")->filename, good);
  }
}

TEST_F(AssetCollectionTest, MalformedDescribeFileIsOneErrorNamingItAndOnlyItIsSkipped) {
  struct Case {
    const char* what;
    Bytes bytes;
  };
  const std::string good = WithItems("good", {{"a", 0, 1}});
  // The first has not even a length byte. {5, 1, 2} announces five key bytes and holds two. {0,
  // '{', '}'} has two text bytes but no key to cycle through, so j mod 0 has no meaning.
  for (const Case& c :
       {Case{"empty", {}}, Case{"shorter than its key", {5, 1, 2}}, Case{"no key but text", {0, '{', '}'}}}) {
    SCOPED_TRACE(c.what);
    log.Clear();
    AssetCollection fresh;
    const std::string bad = WithDescribe("bad", c.bytes);

    fresh.Startup({bad, good}, nullptr);

    ASSERT_EQ(log.Count(LogLevel::Error), 1) << log.Text();
    EXPECT_EQ(log.lines().size(), 1u) << log.Text();
    EXPECT_TRUE(log.Contains(bad + AssetCollection::DesExt)) << log.Text();
    // Such a file is left out of files altogether, unlike one whose JSON does not map, which stays
    // listed without items.
    EXPECT_EQ(fresh.files.count(bad), 0u);
    EXPECT_EQ(fresh.files.count(good), 1u);
    EXPECT_EQ(fresh.Count(), 1);
  }
}

TEST_F(AssetCollectionTest, DescribeFileOfJustAKeyOrJustTheCountIsSoundAndEmpty) {
  // {2, 0xAA, 0xBB} is a complete two-byte key without text, and {0} needs no key because no text
  // follows. Both are whole files that describe nothing, so they are listed.
  const std::string keyOnly = WithDescribe("key-only", {2, 0xAA, 0xBB});
  const std::string countOnly = WithDescribe("count-only", {0});
  collection.Startup({keyOnly, countOnly}, nullptr);
  EXPECT_EQ(collection.files.size(), 2u);
  EXPECT_EQ(collection.files.at(keyOnly)->key.size(), 2u);
  EXPECT_EQ(collection.Count(), 0);
  EXPECT_TRUE(log.lines().empty()) << log.Text();
}

TEST_F(AssetCollectionTest, JsonTheMapperRejectsIsOneErrorAndTheFileIsListedEmpty) {
  // Covers numbers that are not 32-bit integers, wrong types, absent members, broken syntax and a
  // lone byte 0xC3, which is not valid UTF-8. 2147483648 is one above the int32_t maximum and
  // -2147483649 one below the minimum.
  for (const char* text : {
           R"({"items":[{"key":"a","off":"0","len":1}]})",
           R"({"items":[{"key":"a","off":1.5,"len":1}]})",
           R"({"items":[{"key":"a","off":2147483648,"len":1}]})",
           R"({"items":[{"key":"a","off":0,"len":-2147483649}]})",
           R"({"items":[{"key":"a","off":0,"len":true}]})",
           R"({"items":[{"key":5,"off":0,"len":1}]})",
           R"({"items":[{"off":0,"len":1}]})",
           R"({"items":[{"key":"a","len":1}]})",
           R"({"items":{"key":"a","off":0,"len":1}})",
           R"({"items":[{"key":"a","off":0,"len":1}])",
           R"({"items":[{"key":"a","off":0,"len":1}]} x)",
           "{\"items\":[{\"key\":\"\xC3\",\"off\":0,\"len\":1}]}",
       }) {
    SCOPED_TRACE(text);
    log.Clear();
    AssetCollection fresh;
    const std::string good = WithItems("good", {{"b", 0, 1}});
    const std::string path = WithDescribe("res", Scrambled(kKey16, text));

    fresh.Startup({path, good}, nullptr);

    ASSERT_EQ(log.lines().size(), 1u) << log.Text();
    EXPECT_EQ(log.Count(LogLevel::Error, path + AssetCollection::DesExt), 1) << log.Text();
    ASSERT_EQ(fresh.files.count(path), 1u);
    EXPECT_TRUE(fresh.files.at(path)->items.empty());
    EXPECT_EQ(fresh.files.at(path)->key, kKey16);
    EXPECT_EQ(fresh.describes.count("a"), 0u);
    EXPECT_EQ(fresh.Count(), 1);
  }
}

TEST_F(AssetCollectionTest, WithoutTheMapperEachFileIsOneErrorAndStartupGoesOn) {
  const std::string first = WithItems("res1", {{"a", 0, 1}});
  const std::string second = WithItems("res2", {{"b", 0, 1}});
  // With no parse delegate neither file can be mapped. Success still follows, because it means
  // that the list was gone through, not that bundles were found.
  JsonUtil::Parse = nullptr;
  bool succeeded = false;

  collection.Startup({first, second}, [&] { succeeded = true; });

  EXPECT_TRUE(succeeded);
  EXPECT_EQ(log.Count(LogLevel::Error, "InstallMapper"), 2) << log.Text();
  EXPECT_EQ(log.Count(LogLevel::Error, first + AssetCollection::DesExt), 1) << log.Text();
  EXPECT_EQ(log.Count(LogLevel::Error, second + AssetCollection::DesExt), 1) << log.Text();
  EXPECT_EQ(collection.files.size(), 2u);
  EXPECT_EQ(collection.Count(), 0);
}

// What parsing a describe text gives the caller: the items in order, "null", or the error's id and text.
std::string Outcome(const std::function<std::shared_ptr<AssetDescribeList>()>& parse) {
  // Turns each way of parsing into one string, so that results and exceptions compare by plain
  // equality. Two items give "items: ui/main@7+99 Android@0+5", an empty list gives "items:", and
  // no list at all gives "null".
  try {
    const auto list = parse();
    if (!list) return "null";
    std::string shown = "items:";
    for (const AssetDescribeItem& item : list->items)
      shown += " " + item.key + "@" + std::to_string(item.off) + "+" + std::to_string(item.len);
    return shown;
  } catch (const nlohmann::json::exception& error) {
    return "error " + std::to_string(error.id) + ": " + error.what();
  }
}

TEST_F(AssetCollectionTest, DescribeTextReadDirectlyGivesWhatTheDocumentMappingGives) {
  struct Case {
    const char* text;
    bool direct;  // whether TryFromJsonText reads it itself
  };
  // The direct reader has to cope with the int32_t limits, spaces, escapes, unknown members and
  // nested values. 1.0 and 1e2 are whole numbers but floating-point in the document, so they do
  // not pass as offsets or lengths. 18446744073709551616 is 2^64, beyond 64-bit integers. With
  // repeated members the document keeps the last, so the first of those cases yields a at offset
  // 3.
  const Case cases[] = {
      {R"({"items":[{"key":"ui/main","off":7,"len":99},{"key":"Android","off":0,"len":5}]})", true},
      {"{}", true},
      {R"({"items":null})", true},
      {R"({"items":[]})", true},
      {R"( { "items" : [ { "len" : 1 , "off" : -2147483648 , "key" : "a" } ] } )", true},
      {R"({"items":[{"key":"a","off":2147483647,"len":-0,"extra":{"x":[1,{"y":null}]}}],"v":"1","w":[[],{}]})", true},
      {R"({"items":[{"key":"caf\u00e9 \"q\"","off":1,"len":1}]})", true},
      {R"({"other":{"items":5},"items":[{"key":"a","off":1,"len":2}]})", true},
      {R"({"items":[{"key":"a","off":1,"len":1},{"key":"a","off":2,"len":2}]})", true},
      // Valid, but repeated members or another top value: the document decides.
      {R"({"items":[{"key":5,"key":"a","off":0,"off":3,"len":1}]})", false},
      {R"({"items":5,"items":[{"key":"a","off":0,"len":1}]})", false},
      {R"({"items":[{"key":"a","off":0,"len":1}],"items":null})", false},
      {"null", false},
      {"[1,2]", false},
      {"5", false},
      // Rejected.
      {R"({"items":[{"key":"a","off":"0","len":1}]})", false},
      {R"({"items":[{"key":"a","off":1.0,"len":1}]})", false},
      {R"({"items":[{"key":"a","off":0,"len":1e2}]})", false},
      {R"({"items":[{"key":"a","off":2147483648,"len":1}]})", false},
      {R"({"items":[{"key":"a","off":0,"len":-2147483649}]})", false},
      {R"({"items":[{"key":"a","off":0,"len":18446744073709551616}]})", false},
      {R"({"items":[{"key":"a","off":0,"len":true}]})", false},
      {R"({"items":[{"key":"a","off":null,"len":1}]})", false},
      {R"({"items":[{"key":"a","off":[1],"len":1}]})", false},
      {R"({"items":[{"key":5,"off":0,"len":1}]})", false},
      {R"({"items":[{"key":null,"off":0,"len":1}]})", false},
      {R"({"items":[{"key":{"k":1},"off":0,"len":1}]})", false},
      {R"({"items":[{"off":0,"len":1}]})", false},
      {R"({"items":[{"key":"a","len":1}]})", false},
      {R"({"items":[{"key":"a","off":0}]})", false},
      {R"({"items":[5]})", false},
      {R"({"items":[[]]})", false},
      {R"({"items":[null]})", false},
      {R"({"items":{"key":"a","off":0,"len":1}})", false},
      {R"({"items":"a"})", false},
      {R"({"items":[{"key":"a","off":0,"len":1}])", false},
      {R"({"items":[{"key":"a","off":0,"len":1}]} x)", false},
      {R"({"items":[{"key":"a","off":0,"len":1}]}})", false},
      {"{\"items\":[{\"key\":\"\xC3\",\"off\":0,\"len\":1}]}", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string text = c.text;
    const std::string mapped = Outcome([&] {
      const auto document = nlohmann::json::parse(text);
      return document.is_null() ? nullptr : std::make_shared<AssetDescribeList>(document.get<AssetDescribeList>());
    });

    // Whether or not the direct reader takes the text, the caller must see the same items, or the
    // same error id and message.
    EXPECT_EQ(Outcome([&] { return JsonUtil::ParseObject<AssetDescribeList>(text); }), mapped);
    AssetDescribeList direct;
    EXPECT_EQ(AssetDescribeList::TryFromJsonText(text, direct), c.direct);
    if (c.direct) {
      EXPECT_EQ(Outcome([&] { return std::make_shared<AssetDescribeList>(direct); }), mapped);
    }
  }
}

// A data file as the packer lays it out: a 16-byte prefix, then the bundles back to back.
class AssetCollectionLoadTest : public AssetCollectionTest {
 protected:
  void SetUp() override {
    const Bytes ui =
        Engine::AssetBundleWriter("ui/main").Add("title", Engine::AssetType::Text, "Velmora").Write();
    const Bytes platform =
        Engine::AssetBundleWriter("Android").Add("manifest", Engine::AssetType::Text, "{}").Write();
    Bytes data(kKey16.size(), 0xEE);
    data.insert(data.end(), ui.begin(), ui.end());
    data.insert(data.end(), platform.begin(), platform.end());
    // Offsets count from the end of the 16-byte prefix: ui/main at 0 starts at file byte 16,
    // Android at 16 + ui.size(). misplaced points one byte into ui/main, at byte 17. before-start
    // has offset -17, and 16 - 17 = -1 lies ahead of the file's first byte.
    dataPath = WithItems("res", {{"ui/main", 0, int32_t(ui.size())},
                                 {"Android", int32_t(ui.size()), int32_t(platform.size())},
                                 {"misplaced", 1, int32_t(ui.size())},
                                 {"before-start", -int32_t(kKey16.size()) - 1, 1}});
    // Startup needs only the describe file; the data file first matters when Load opens a bundle.
    std::ofstream(dataPath, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    collection.Startup({dataPath}, nullptr);
    ASSERT_TRUE(log.lines().empty()) << log.Text();
  }
  std::string dataPath;
};

TEST_F(AssetCollectionLoadTest, OpensEachListedBundleInPlaceAfterThePrefix) {
  Engine::AssetBundle* ui = collection.Load("ui/main");
  ASSERT_NE(ui, nullptr) << log.Text();
  EXPECT_EQ(ui->bundleName(), "ui/main");
  const auto title = ui->LoadAsset<Engine::TextAsset>("title");
  ASSERT_TRUE(title) << log.Text();
  EXPECT_EQ(title->text(), "Velmora");

  Engine::AssetBundle* platform = collection.Load("Android");
  ASSERT_NE(platform, nullptr) << log.Text();
  EXPECT_EQ(platform->bundleName(), "Android");
  EXPECT_TRUE(log.lines().empty()) << log.Text();
}

TEST_F(AssetCollectionLoadTest, UnlistedNameIsNullWithoutALogLine) {
  EXPECT_EQ(collection.Load("ui/Main"), nullptr) << "names are case-sensitive";
  EXPECT_EQ(collection.Load("ui/other"), nullptr);
  EXPECT_EQ(collection.Count(), 4);
  EXPECT_TRUE(log.lines().empty()) << log.Text();
}

TEST_F(AssetCollectionLoadTest, ListedBundleAtAWrongOffsetIsNull) {
  // Both items passed Startup without a log line, so a wrong offset shows only when the bundle is
  // opened.
  EXPECT_EQ(collection.Load("misplaced"), nullptr);
  EXPECT_EQ(collection.Load("before-start"), nullptr);
  EXPECT_EQ(log.Count(LogLevel::Error), 2) << log.Text();
}

}  // namespace
}  // namespace Velmora::Core
