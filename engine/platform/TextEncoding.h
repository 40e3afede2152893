#pragma once
// Conversions between UTF-8 and UTF-16. Malformed input never fails: each
// byte or code unit that does not form a valid character becomes U+FFFD, so
// text from files, fonts and scripts always arrives as valid UTF-8.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace Engine {

constexpr char32_t kReplacementCharacter = 0xFFFD;

// Appends one code point (at most U+10FFFF) as UTF-8.
void AppendUtf8(std::string& out, char32_t codePoint);

// UTF-16 code units to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::span<const char16_t> units);

enum class ByteOrder { LittleEndian, BigEndian };
// UTF-16 stored as bytes in the given order; an odd last byte becomes U+FFFD.
std::string Utf16BytesToUtf8(std::span<const uint8_t> bytes, ByteOrder order);

// UTF-8 to UTF-16; a byte that does not start a well-formed sequence (overlong
// forms and encoded surrogates included) becomes one U+FFFD.
std::u16string Utf8ToUtf16(std::string_view utf8);

}  // namespace Engine
