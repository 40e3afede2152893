/*
 * Turns a text into the disguised body of a post. GetBytes checks the key table, converts the text
 * to UTF-16, draws a row, shifts the ASCII units by that row's values and converts the result back
 * to UTF-8. Row count and empty rows are checked before the draw; the row length is checked after
 * it, since it depends on which row came up.
 */
#include "net/NetWorkEncryption.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/platform/TextEncoding.h"
#include "engine/scene/Log.h"
#include "engine/scene/Random.h"

namespace Velmora {

namespace {

constexpr size_t kRows = 9;         // rows 0..8 can be drawn
constexpr size_t kKeysPerRow = 10;  // positions 0..9 are used

bool IsHighSurrogate(uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The surrogate units without their partner: the ones UTF-8 writing turns into U+FFFD.
size_t UnpairedSurrogates(std::u16string_view units) {
  size_t unpaired = 0;
  for (size_t i = 0; i < units.size(); ++i) {
    // A valid pair is stepped over whole, so its low half is not counted on the next turn: D800
    // DC00 D800 gives 1, for the last unit.
    if (IsHighSurrogate(units[i]) && i + 1 < units.size() && IsLowSurrogate(units[i + 1])) ++i;
    else if (IsHighSurrogate(units[i]) || IsLowSurrogate(units[i])) ++unpaired;
  }
  return unpaired;
}

}  // namespace

std::optional<std::vector<uint8_t>> NetWorkEncryption::GetBytes(std::string_view input) const {
  if (keys.empty() || input.empty()) return std::nullopt;
  if (keys.size() < kRows)
    throw std::out_of_range("NetWorkEncryption: the key table has " + std::to_string(keys.size()) +
                            " rows; it needs at least 9");
  for (size_t row = 0; row < kRows; ++row)
    if (keys[row].empty())
      throw std::out_of_range("NetWorkEncryption: key row " + std::to_string(row) + " is empty");

  const std::u16string text = Engine::Utf8ToUtf16(input);
  size_t ascii = 0;
  for (char16_t c : text) ascii += c < 0x80 ? 1 : 0;

  const int r = Engine::Random::Range(0, static_cast<int>(kRows));
  const std::vector<int32_t>& row = keys[static_cast<size_t>(r)];
  // A text with 3 ASCII characters needs 3 values; one with 25 needs 10, because the position
  // wraps after 10.
  const size_t needed = std::min(ascii, kKeysPerRow);
  if (row.size() < needed)
    throw std::out_of_range("NetWorkEncryption: key row " + std::to_string(r) + " has " +
                            std::to_string(row.size()) + " values; this text needs " + std::to_string(needed));

  std::u16string shifted;
  shifted.reserve(text.size() + 1);
  shifted.push_back(static_cast<char16_t>(u'0' + r));
  // Advances on ASCII characters only: with a row starting 1, 2 the text "aéb" becomes the digit,
  // then 0x60, é, 0x60.
  size_t k = 0;
  for (char16_t c : text) {
    if (c >= 0x80) {
      shifted.push_back(c);
      continue;
    }
    // A 16-bit subtraction that wraps; unsigned arithmetic keeps it defined for any key.
    shifted.push_back(static_cast<char16_t>(static_cast<uint32_t>(c) - static_cast<uint32_t>(row[k])));
    k = (k + 1) % kKeysPerRow;
  }

  const std::string utf8 = Engine::Utf16ToUtf8(shifted);
  // Counted on the UTF-16 units, since in the UTF-8 bytes a replacement looks the same as a U+FFFD
  // the input already held.
  if (const size_t replaced = UnpairedSurrogates(shifted); replaced > 0)
    Engine::Log::WarningFormat(
        "[NetWorkEncryption] key row {0} shifts {1} character(s) into the UTF-16 surrogate range; "
        "they are sent as U+FFFD and the server cannot restore them",
        r, replaced);
  return std::vector<uint8_t>(utf8.begin(), utf8.end());
}

}  // namespace Velmora
