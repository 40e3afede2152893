#include "net/NetWorkEncryption.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "engine/scene/Log.h"
#include "engine/scene/Random.h"

namespace Velmora {

namespace {

constexpr size_t kRows = 9;         // rows 0..8 can be drawn
constexpr size_t kKeysPerRow = 10;  // positions 0..9 are used
constexpr char16_t kReplacement = 0xFFFD;

bool IsHighSurrogate(uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// UTF-8 to UTF-16 code units; each byte that does not start a valid sequence
// (stray continuation, overlong form, encoded surrogate, past U+10FFFF, cut
// short) becomes one U+FFFD and decoding goes on at the next byte.
std::u16string ToUtf16(std::string_view text) {
  std::u16string units;
  units.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<uint8_t>(text[i]);
    if (lead < 0x80) {
      units.push_back(lead);
      ++i;
      continue;
    }
    size_t length = 0;
    uint32_t code = 0;
    uint32_t lowest = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2, code = lead & 0x1F, lowest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3, code = lead & 0x0F, lowest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4, code = lead & 0x07, lowest = 0x10000;
    }
    bool valid = length > 0 && i + length <= text.size();
    for (size_t k = 1; valid && k < length; ++k) {
      const auto next = static_cast<uint8_t>(text[i + k]);
      valid = (next & 0xC0) == 0x80;
      code = (code << 6) | (next & 0x3F);
    }
    valid = valid && code >= lowest && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
    if (!valid) {
      units.push_back(kReplacement);
      ++i;
      continue;
    }
    if (code >= 0x10000) {
      code -= 0x10000;
      units.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    } else {
      units.push_back(static_cast<char16_t>(code));
    }
    i += length;
  }
  return units;
}

void AppendUtf8(std::vector<uint8_t>& out, uint32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<uint8_t>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<uint8_t>(0xC0 | (code >> 6)));
    out.push_back(static_cast<uint8_t>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<uint8_t>(0xE0 | (code >> 12)));
    out.push_back(static_cast<uint8_t>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<uint8_t>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<uint8_t>(0xF0 | (code >> 18)));
    out.push_back(static_cast<uint8_t>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<uint8_t>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<uint8_t>(0x80 | (code & 0x3F)));
  }
}

// UTF-16 code units to UTF-8: pairs combine, a surrogate without its partner is
// written as U+FFFD. Returns how many units were replaced.
size_t ToUtf8(const std::u16string& units, std::vector<uint8_t>& out) {
  size_t replaced = 0;
  out.reserve(units.size() + units.size() / 2);
  for (size_t i = 0; i < units.size(); ++i) {
    const uint32_t unit = units[i];
    if (IsHighSurrogate(unit) && i + 1 < units.size() && IsLowSurrogate(units[i + 1])) {
      AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
      AppendUtf8(out, kReplacement);
      ++replaced;
    } else {
      AppendUtf8(out, unit);
    }
  }
  return replaced;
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

  const std::u16string text = ToUtf16(input);
  size_t ascii = 0;
  for (char16_t c : text) ascii += c < 0x80 ? 1 : 0;

  const int r = Engine::Random::Range(0, static_cast<int>(kRows));
  const std::vector<int32_t>& row = keys[static_cast<size_t>(r)];
  const size_t needed = std::min(ascii, kKeysPerRow);
  if (row.size() < needed)
    throw std::out_of_range("NetWorkEncryption: key row " + std::to_string(r) + " has " +
                            std::to_string(row.size()) + " values; this text needs " + std::to_string(needed));

  std::u16string shifted;
  shifted.reserve(text.size() + 1);
  shifted.push_back(static_cast<char16_t>(u'0' + r));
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

  std::vector<uint8_t> body;
  if (const size_t replaced = ToUtf8(shifted, body); replaced > 0)
    Engine::Log::WarningFormat(
        "[NetWorkEncryption] key row {0} shifts {1} character(s) into the UTF-16 surrogate range; "
        "they are sent as U+FFFD and the server cannot restore them",
        r, replaced);
  return body;
}

}  // namespace Velmora
