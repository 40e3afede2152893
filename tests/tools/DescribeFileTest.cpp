/*
 * Encodes item lists into describe files and reads them back through AssetCollection::Parser, so
 * writer and reader are held to one format. The file carries its own key, and parsing gives that
 * key back along with the items. Key creation and encoding must also refuse lengths the format
 * cannot hold.
 */
#include <gtest/gtest.h>

#include <limits>

#include "core/utils/JsonUtil.h"
#include "engine/scene/Log.h"
#include "tools/DescribeFile.h"

namespace Velmora::Tools {
namespace {

using Core::AssetCollection;
using Core::AssetDescribeItem;
using Utils::JsonUtil;
using Bytes = std::vector<uint8_t>;

class DescribeFileTest : public testing::Test {
 protected:
  void SetUp() override {
    // Parse is static and outlives the test, so it is saved before InstallMapper runs and put back
    // in TearDown.
    savedParse = JsonUtil::Parse;
    JsonUtil::InstallMapper();
  }
  void TearDown() override { JsonUtil::Parse = savedParse; }

  JsonUtil::ParseDelegate savedParse;
  // Lets a test require that parsing logged nothing, besides giving the right items.
  Engine::LogCapture log;
  const Bytes firstKey = AssetCollection::FirstKey();
};

TEST_F(DescribeFileTest, ItemsSurviveTheRoundTripForEveryKeyLength) {
  // Edge values on purpose: a name outside ASCII, an empty name, a negative offset and both ends
  // of the int32 range.
  const std::vector<AssetDescribeItem> items = {
      {"ui/main", 0, 1234},
      {"Android", 1234, 99},
      {"fonts/\xE5\xAD\x97\xE4\xBD\x93", std::numeric_limits<int32_t>::max(),
       std::numeric_limits<int32_t>::min()},
      {"", -1, 0},
  };
  // From the shortest key to 255, the most a single length byte can state.
  for (size_t length : {1, 3, 4, 16, 255}) {
    SCOPED_TRACE(length);
    const Bytes key = FreshDescribeKey(length);
    const Bytes file = EncodeDescribeFile(items, key, firstKey);

    ASSERT_EQ(file[0], length);
    // The layout is one length byte, the key's bytes, then the text XORed with the key. With a
    // 3-byte key the text begins at file[4], and its first byte is undone with key[0].
    EXPECT_EQ(file[1 + length] ^ key[0], '{') << "the text starts with the brace itself";
    const auto describe = AssetCollection::Parser("res", file);
    ASSERT_TRUE(describe);
    EXPECT_EQ(describe->key, key);
    ASSERT_EQ(describe->items.size(), items.size());
    for (const AssetDescribeItem& item : items) {
      const AssetDescribeItem& read = describe->items.at(item.key);
      EXPECT_EQ(read.off, item.off) << item.key;
      EXPECT_EQ(read.len, item.len) << item.key;
    }
  }
  EXPECT_TRUE(log.lines().empty()) << log.Text();
}

TEST_F(DescribeFileTest, NoItemsIsAnEmptyList) {
  const auto describe = AssetCollection::Parser("res", EncodeDescribeFile({}, FreshDescribeKey(), firstKey));
  ASSERT_TRUE(describe);
  EXPECT_TRUE(describe->items.empty());
  EXPECT_TRUE(log.lines().empty()) << log.Text();
}

TEST_F(DescribeFileTest, LaterItemOfTheSameNameWins) {
  // Encoding accepts the repeated name; when read back, offset 2 has replaced offset 1.
  const Bytes file = EncodeDescribeFile({{"a", 1, 1}, {"a", 2, 2}}, FreshDescribeKey(), firstKey);
  EXPECT_EQ(AssetCollection::Parser("res", file)->items.at("a").off, 2);
}

TEST_F(DescribeFileTest, FreshKeysAreRandomAndNeverEmpty) {
  EXPECT_EQ(FreshDescribeKey().size(), 16u);
  EXPECT_NE(FreshDescribeKey(), FreshDescribeKey());  // 2^-128 to fail by chance
  // Both sides of the allowed range, 1 to 255, throw instead of being clamped.
  EXPECT_THROW((void)FreshDescribeKey(0), std::invalid_argument);
  EXPECT_THROW((void)FreshDescribeKey(256), std::invalid_argument);
}

TEST_F(DescribeFileTest, UnusableKeysAreRefused) {
  // One byte more than the length byte can express; 256 would be stored as 0.
  const Bytes tooLong(256, 1);
  EXPECT_THROW((void)EncodeDescribeFile({}, {}, firstKey), std::invalid_argument);
  EXPECT_THROW((void)EncodeDescribeFile({}, tooLong, firstKey), std::invalid_argument);
  // Here the item key is fine and the empty first key alone must cause the refusal.
  EXPECT_THROW((void)EncodeDescribeFile({}, Bytes{1}, {}), std::invalid_argument);
}

}  // namespace
}  // namespace Velmora::Tools
