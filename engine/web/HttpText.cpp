/*
 * Text helpers for web requests: they tell URLs from plain paths, turn a path into a file: URL,
 * encode form text and check header names. Letters and digits are tested as ASCII ranges, so the
 * locale plays no part.
 */
#include "engine/web/HttpText.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace Engine::HttpText {
namespace {

bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

// Takes an unsigned char so that bytes from 128 up index the table correctly: 0xE9 gives "%E9".
void AppendEscaped(std::string& out, unsigned char c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '%';
  out += kHex[c >> 4];
  out += kHex[c & 15];
}

}  // namespace

bool HasScheme(std::string_view url) {
  const size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  const auto isAlpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (!isAlpha(url[0])) return false;
  // A slash before the colon fails here, so "a/b:c" counts as a path.
  return std::all_of(url.begin() + 1, url.begin() + colon, [&](char c) {
    return isAlpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
  });
}

std::string FileUrlOf(std::string_view path) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(path), error);
  if (error) absolute = std::filesystem::path(path);
  std::string url = "file://";
  for (unsigned char c : absolute.lexically_normal().string()) {
    if (IsUnreserved(c) || c == '/') {
      url += static_cast<char>(c);
    } else {
      AppendEscaped(url, c);
    }
  }
  return url;
}

// "a b&c" becomes "a+b%26c", so a "&" or "=" inside a value cannot be read as a separator.
void AppendFormEncoded(std::string& out, std::string_view text) {
  for (unsigned char c : text) {
    if (IsUnreserved(c)) {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      AppendEscaped(out, c);
    }
  }
}

bool IsHeaderName(std::string_view name) {
  static constexpr std::string_view kTokenMarks = "!#$%&'*+-.^_`|~";
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           kTokenMarks.find(c) != std::string_view::npos;
  });
}

// The result is a view into `text` and is valid no longer than the bytes behind it.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                           text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

}  // namespace Engine::HttpText
