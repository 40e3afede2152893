#pragma once
// Case of ASCII letters, the one rule for every name the host compares without
// case: bundle and asset names, HTTP header names and URL schemes, language
// names and locale codes.
//
//   AsciiLower("Configs/Stage.1.JSON")           "configs/stage.1.json"
//   AsciiEqualIgnoringCase("Content-Type", "content-type")   true
//
// Only 'A'..'Z' change. Every other byte, those of UTF-8 sequences included,
// stays as it is, whatever the process locale: the C library's tolower would
// turn single bytes of a UTF-8 name into other characters under a Latin-1
// locale, so names would stop matching the ones the packer wrote.

#include <cstddef>
#include <string>
#include <string_view>

namespace Engine {

constexpr char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

inline void AsciiLowerInPlace(char* text, size_t length) {
  for (size_t i = 0; i < length; ++i) text[i] = AsciiLower(text[i]);
}

inline std::string AsciiLower(std::string_view text) {
  std::string lower(text);
  AsciiLowerInPlace(lower.data(), lower.size());
  return lower;
}

constexpr bool AsciiEqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

}  // namespace Engine
