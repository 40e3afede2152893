/*
 * Converts text between UTF-8 and UTF-16 without ever reporting an error. Each direction walks its
 * input once, and whatever cannot be decoded is replaced by kReplacementCharacter while the walk
 * goes on. The byte-order variant only assembles code units and leaves surrogates to Utf16ToUtf8,
 * and all UTF-8 output goes through AppendUtf8.
 */
#include "engine/platform/TextEncoding.h"

#include <vector>

namespace Engine {

// Does not check c, so callers replace lone surrogates first. U+20AC takes the three-byte branch
// and gives E2 82 AC.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string Utf16ToUtf8(std::span<const char16_t> units) {
  std::string out;
  out.reserve(units.size());
  for (size_t i = 0; i < units.size(); ++i) {
    const char32_t unit = units[i];
    const bool high = unit >= 0xD800 && unit <= 0xDBFF;
    if (high && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      // Each half carries 10 bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
      AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else {
      AppendUtf8(out, unit >= 0xD800 && unit <= 0xDFFF ? kReplacementCharacter : unit);
    }
  }
  return out;
}

std::string Utf16BytesToUtf8(std::span<const uint8_t> bytes, ByteOrder order) {
  std::vector<char16_t> units(bytes.size() / 2);
  for (size_t i = 0; i < units.size(); ++i) {
    const uint8_t first = bytes[2 * i], second = bytes[2 * i + 1];
    // Shifting the bytes together makes the result independent of the machine's own byte order.
    units[i] = static_cast<char16_t>(order == ByteOrder::BigEndian ? (first << 8 | second) : (second << 8 | first));
  }
  std::string out = Utf16ToUtf8(units);
  if (bytes.size() % 2) AppendUtf8(out, kReplacementCharacter);
  return out;
}

std::u16string Utf8ToUtf16(std::string_view text) {
  static constexpr char32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};  // below these a form is overlong
  auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  std::u16string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char lead = byte(i);
    const size_t follow = lead >= 0xC2 && lead <= 0xDF   ? 1
                          : lead >= 0xE0 && lead <= 0xEF ? 2
                          : lead >= 0xF0 && lead <= 0xF4 ? 3
                                                         : 0;
    char32_t code = lead < 0x80 ? lead : kReplacementCharacter;
    size_t length = 1;
    // The last continuation byte must lie inside the text, so a sequence cut off at the end is
    // never read past it.
    if (follow && i + follow < text.size()) {
      char32_t value = lead & (0x3F >> follow);
      bool good = true;
      for (size_t k = 1; k <= follow && good; ++k) {
        good = (byte(i + k) & 0xC0) == 0x80;
        value = (value << 6) | (byte(i + k) & 0x3F);
      }
      if (good && value >= kMinimum[follow] && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF)) {
        code = value;
        length = follow + 1;
      }
    }
    if (code >= 0x10000) {
      code -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(code));
    }
    // A bad sequence advances by its lead byte only, so E2 82 41 gives U+FFFD, U+FFFD, "A" and the
    // valid letter survives.
    i += length;
  }
  return out;
}

}  // namespace Engine
