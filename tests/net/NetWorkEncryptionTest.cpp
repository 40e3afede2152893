// The payload encoding: the digit of the drawn row, the shift of ASCII
// characters by the row's keys, non-ASCII text passed through, the surrogate
// rule, table errors, and a round trip through a receiver's decoding.
#include "net/NetWorkEncryption.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/scene/Log.h"
#include "engine/scene/Random.h"

namespace Velmora {
namespace {

using Bytes = std::vector<uint8_t>;
using Row = std::vector<int32_t>;

Bytes BytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

// The same row nine times: the body after the digit no longer depends on the draw.
NetWorkEncryption EveryRow(Row row) {
  NetWorkEncryption encryption;
  encryption.keys.assign(9, row);
  return encryption;
}

// A receiver's reading of a body: UTF-8 to UTF-16 code units (valid input only).
std::u16string Utf16Of(const Bytes& body) {
  std::u16string units;
  for (size_t i = 0; i < body.size();) {
    const uint8_t lead = body[i];
    const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) code = (code << 6) | (body[i + k] & 0x3F);
    if (code >= 0x10000) {
      units.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
    } else {
      units.push_back(static_cast<char16_t>(code));
    }
    i += length;
  }
  return units;
}

TEST(NetWorkEncryption, NoTableOrNoTextGivesNothing) {
  NetWorkEncryption none;
  EXPECT_FALSE(none.GetBytes("hello"));
  EXPECT_FALSE(EveryRow({1, 2, 3}).GetBytes(""));
}

struct ShiftCase {
  const char* name;
  Row row;
  std::string input;
  Bytes afterDigit;  // the body without its leading digit
};

class NetWorkEncryptionShift : public ::testing::TestWithParam<ShiftCase> {};

TEST_P(NetWorkEncryptionShift, ShiftsAsciiAndPassesTheRestAsUtf8) {
  const ShiftCase& shift = GetParam();
  Engine::LogCapture log;
  const auto body = EveryRow(shift.row).GetBytes(shift.input);
  ASSERT_TRUE(body);
  ASSERT_FALSE(body->empty());
  EXPECT_GE(body->front(), '0');
  EXPECT_LE(body->front(), '8');
  EXPECT_EQ(Bytes(body->begin() + 1, body->end()), shift.afterDigit);
  EXPECT_EQ(log.Count(Engine::LogLevel::Warning), 0) << log.Text();
}

const Row kOneToTen{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

INSTANTIATE_TEST_SUITE_P(
    Cases, NetWorkEncryptionShift,
    ::testing::Values(
        ShiftCase{"EachAsciiCharacterMovesDownByItsKey", kOneToTen, "abc", BytesOf("```")},
        // 'k' is 107: positions 0..9, then 0 and 1 again.
        ShiftCase{"TheEleventhCharacterUsesTheFirstKeyAgain", kOneToTen, "kkkkkkkkkkkk", BytesOf("jihgfedcbaji")},
        ShiftCase{"NonAsciiPassesAndDoesNotUseAKey", kOneToTen, "\xC3\xA9" "bb", {0xC3, 0xA9, 'a', '`'}},
        ShiftCase{"BothHalvesOfAPairPass", kOneToTen, "\xF0\x9F\x98\x80" "b" "\xE4\xB8\xAD" "c",
                  {0xF0, 0x9F, 0x98, 0x80, 'a', 0xE4, 0xB8, 0xAD, 'a'}},
        // 'A' (65) - 66 wraps to 0xFFFF: three bytes.
        ShiftCase{"AKeyAboveTheCodeWrapsToTheTopOfTheRange", {66}, "A", {0xEF, 0xBF, 0xBF}},
        ShiftCase{"ANegativeKeyMovesUp", {-1, -200}, "AA", {'B', 0xC4, 0x89}},  // 65 + 200 = U+0109
        ShiftCase{"AShortRowServesAShortText", {1, 1, 1}, "bcd" "\xC3\xA9", {'a', 'b', 'c', 0xC3, 0xA9}},
        // 'A' to 0xD83D and 'B' to 0xDE00: a pair, written as the one character U+1F600.
        ShiftCase{"TwoShiftedHalvesOfAPairAreOneCharacter", {65 - 0xD83D, 66 - 0xDE00}, "AB",
                  {0xF0, 0x9F, 0x98, 0x80}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NetWorkEncryption, ALoneShiftedSurrogateIsSentAsTheReplacementCharacter) {
  Engine::LogCapture log;
  // 'A' to the high half 0xD800 and 'B' to the low half 0xDC00, with a plain 'x' between them.
  const auto body = EveryRow({65 - 0xD800, 0, 66 - 0xDC00}).GetBytes("AxB");
  ASSERT_TRUE(body);
  EXPECT_EQ(Bytes(body->begin() + 1, body->end()), (Bytes{0xEF, 0xBF, 0xBD, 'x', 0xEF, 0xBF, 0xBD}));
  EXPECT_EQ(log.Count(Engine::LogLevel::Warning, "[NetWorkEncryption] key row"), 1) << log.Text();
  EXPECT_TRUE(log.Contains("2 character(s) into the UTF-16 surrogate range")) << log.Text();
}

TEST(NetWorkEncryption, TheDigitNamesTheRowDrawnFromTheSharedGenerator) {
  NetWorkEncryption encryption;
  for (int r = 0; r < 9; ++r) encryption.keys.push_back(Row(10, r + 1));  // row r shifts by r + 1
  std::set<int> rowsSeen;
  for (uint32_t seed = 0; seed < 200; ++seed) {
    Engine::Random::InitState(seed);
    const int expected = Engine::Random::Range(0, 9);
    Engine::Random::InitState(seed);
    const auto body = encryption.GetBytes("z");
    ASSERT_TRUE(body);
    ASSERT_EQ(body->size(), 2u);
    const int row = body->at(0) - '0';
    EXPECT_EQ(row, expected) << "seed " << seed;
    EXPECT_EQ(body->at(1), 'z' - (row + 1)) << "seed " << seed;
    rowsSeen.insert(row);
  }
  EXPECT_EQ(rowsSeen, (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(NetWorkEncryption, AReceiverWithTheTableRestoresTheText) {
  // Keys 0..31 keep printable ASCII below 128, so a receiver can tell shifted
  // units (below 128) from non-ASCII ones.
  NetWorkEncryption encryption;
  for (int r = 0; r < 9; ++r) {
    Row row;
    for (int k = 0; k < 10; ++k) row.push_back((r * 7 + k * 5) % 32);
    encryption.keys.push_back(row);
  }
  const std::string text = R"({"name":"Zoë","city":"北京","mood":"😀","n":[1,2,3]})";
  Engine::Random::InitState(11);
  for (int attempt = 0; attempt < 20; ++attempt) {
    const auto body = encryption.GetBytes(text);
    ASSERT_TRUE(body);
    EXPECT_GT(body->size(), text.size());
    const std::u16string units = Utf16Of(*body);
    const Row& row = encryption.keys.at(units.at(0) - u'0');
    std::u16string restored;
    size_t k = 0;
    for (size_t j = 1; j < units.size(); ++j) {
      if (units[j] >= 128) {
        restored.push_back(units[j]);
      } else {
        restored.push_back(static_cast<char16_t>(units[j] + row[k]));
        k = (k + 1) % 10;
      }
    }
    EXPECT_EQ(restored, Utf16Of(BytesOf(text)));
  }
}

TEST(NetWorkEncryption, TextThatIsNotUtf8IsReadAsReplacementCharacters) {
  const auto body = EveryRow(kOneToTen).GetBytes("b\xFF" "c\xC3");
  ASSERT_TRUE(body);
  EXPECT_EQ(Bytes(body->begin() + 1, body->end()), (Bytes{'a', 0xEF, 0xBF, 0xBD, 'a', 0xEF, 0xBF, 0xBD}));
}

struct TableErrorCase {
  const char* name;
  std::vector<Row> keys;
  std::string input;
};

class NetWorkEncryptionTableError : public ::testing::TestWithParam<TableErrorCase> {};

TEST_P(NetWorkEncryptionTableError, IsAnIndexErrorOfTheCaller) {
  NetWorkEncryption encryption;
  encryption.keys = GetParam().keys;
  EXPECT_THROW((void)encryption.GetBytes(GetParam().input), std::out_of_range);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NetWorkEncryptionTableError,
    ::testing::Values(TableErrorCase{"EightRows", std::vector<Row>(8, kOneToTen), "abc"},
                      TableErrorCase{"AnEmptyRow",
                                     {kOneToTen, kOneToTen, kOneToTen, kOneToTen, {}, kOneToTen, kOneToTen,
                                      kOneToTen, kOneToTen},
                                     "\xC3\xA9"},
                      TableErrorCase{"RowsShorterThanTheText", std::vector<Row>(9, Row{1, 2, 3}), "abcd"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace Velmora
