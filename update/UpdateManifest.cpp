/*
 * Turns manifest text into records and numbers, and formats small texts for display. ReadBaseData
 * decodes and parses the packaged manifest and stores its text and version in the preferences.
 * _MergeVersions then compares versions through _VerToInt to extend the packaged file list with
 * newer remote entries. The remaining functions convert words, sizes and expiry times without
 * keeping state, so the preferences are the only thing written outside the arguments.
 */
#include "update/UpdateManifest.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <stdexcept>

#include "core/utils/JsonUtil.h"
#include "engine/platform/Preferences.h"
#include "engine/scene/Format.h"
#include "engine/scene/Log.h"

namespace App {
namespace {

using Engine::Log;

// Covers the space and the five ASCII controls from tab to carriage return, whatever the locale.
// Bytes of multi-byte UTF-8 characters do not match.
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// A decimal 32-bit integer with an optional sign and white space around it.
std::optional<int32_t> ReadInt32(std::string_view part) {
  while (!part.empty() && IsSpace(part.front())) part.remove_prefix(1);
  while (!part.empty() && IsSpace(part.back())) part.remove_suffix(1);
  bool negative = false;
  if (!part.empty() && (part.front() == '+' || part.front() == '-')) {
    negative = part.front() == '-';
    part.remove_prefix(1);
  }
  // Rejects blank text and a lone sign. A second sign, as in "+-5", fails the digit test below.
  if (part.empty()) return std::nullopt;
  int64_t value = 0;
  for (char c : part) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    // Checked after each digit, so the 64-bit value cannot overflow however long the text is.
    // 2147483648 itself must pass, since "-2147483648" is valid; without the minus it is refused
    // by the range test below.
    if (value > int64_t{1} << 31) return std::nullopt;  // past any 32-bit magnitude
  }
  if (negative) value = -value;
  if (value > INT32_MAX || value < INT32_MIN) return std::nullopt;
  return static_cast<int32_t>(value);
}

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

bool UpdateManifest::IsBlank(const std::optional<std::string>& text) {
  if (!text) return true;
  for (char c : *text) {
    if (!IsSpace(c)) return false;
  }
  return true;
}

std::optional<std::vector<uint8_t>> UpdateManifest::DecodeBase64(std::string_view text) {
  std::string symbols;
  symbols.reserve(text.size());
  for (char c : text) {
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') symbols += c;
  }
  // Counts symbols after white space is gone, so wrapped lines do not matter. Empty text passes
  // and decodes to no bytes.
  if (symbols.size() % 4 != 0) return std::nullopt;
  size_t padding = 0;
  while (padding < 2 && padding < symbols.size() && symbols[symbols.size() - 1 - padding] == '=') ++padding;
  std::vector<uint8_t> bytes;
  bytes.reserve(symbols.size() / 4 * 3);
  uint32_t bits = 0;
  int count = 0;
  // Leaves out at most two closing "=", so a third one or one in the middle reaches Base64Value
  // and is refused.
  for (size_t i = 0; i < symbols.size() - padding; ++i) {
    const int value = Base64Value(symbols[i]);
    if (value < 0) return std::nullopt;  // a stray "=" included
    bits = bits << 6 | static_cast<uint32_t>(value);
    // Four symbols of 6 bits make 24 bits, which are three bytes.
    if (++count == 4) {
      bytes.push_back(static_cast<uint8_t>(bits >> 16));
      bytes.push_back(static_cast<uint8_t>(bits >> 8));
      bytes.push_back(static_cast<uint8_t>(bits));
      bits = 0;
      count = 0;
    }
  }
  // Three symbols carry 18 bits, of which the low 2 are dropped; two carry 12, with 4 dropped.
  // "TWE=" gives "Ma" and "TQ==" gives "M". A single symbol cannot be left over, because the
  // length is a multiple of four and at most two were padding.
  if (count == 3) {  // one "="
    bytes.push_back(static_cast<uint8_t>(bits >> 10));
    bytes.push_back(static_cast<uint8_t>(bits >> 2));
  } else if (count == 2) {  // two
    bytes.push_back(static_cast<uint8_t>(bits >> 4));
  }
  return bytes;
}

std::optional<AutoUpdateConfig> UpdateManifest::ReadBaseData(std::string_view txt) {
  std::string text;
  if (txt.find('{') == std::string_view::npos) {
    Log::Info("Read profile (by Base64) ...");
    const auto bytes = DecodeBase64(txt);
    if (!bytes) {
      Log::Error("The packaged update manifest has no \"{\" and is not Base64 either");
      return std::nullopt;
    }
    text.assign(bytes->begin(), bytes->end());
  } else {
    text = std::string(txt);
  }
  // Stored before parsing, so keyLocal holds the new text even when the parse below fails.
  Engine::Preferences::SetString(keyLocal, text);

  using Velmora::Utils::JsonUtil;
  // Stays outside the try block, so the missing mapper reaches the caller instead of being logged
  // as bad data.
  if (!JsonUtil::Parse)  // a start-up order mistake, not bad data
    throw std::logic_error("UpdateManifest::ReadBaseData: call JsonUtil::InstallMapper first");
  std::shared_ptr<AutoUpdateConfig> record;
  try {
    record = JsonUtil::ParseObject<AutoUpdateConfig>(text);
  } catch (const std::exception& error) {
    Log::ErrorFormat("The packaged update manifest cannot be read: {0}", error.what());
    return std::nullopt;
  }
  if (!record || !record->list) {
    Log::Error("The packaged update manifest has no \"list\"");
    return std::nullopt;
  }
  Log::Info("BaseVersion:" + record->version.value_or(""));
  Engine::Preferences::SetString(keyInstallVersion, record->version.value_or(""));
  return std::move(*record);
}

int32_t UpdateManifest::_VerToInt(const std::optional<std::string>& ver) {
  if (!ver || ver->empty()) return 0;
  uint32_t result = 0;  // unsigned: the sum wraps in 32 bits, as the number is defined
  std::string_view rest = *ver;
  while (true) {
    const size_t dot = rest.find('.');
    if (const auto part = ReadInt32(rest.substr(0, dot))) {
      result = result * 1000u + static_cast<uint32_t>(*part);
    }
    // The last part has no dot after it. A trailing dot leaves one empty part, which is skipped,
    // so "1." is 1.
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  return static_cast<int32_t>(result);
}

bool UpdateManifest::_MergeVersions(const AutoUpdateConfig& baseData, AutoUpdateConfig& remoteData,
                                    std::string& remoteResponse) {
  if (!baseData.list || !remoteData.list) {
    Log::ErrorFormat("The {0} update manifest has no \"list\"; the file lists cannot be merged",
                     baseData.list ? "remote" : "packaged");
    return false;
  }
  // Built apart from both records, so baseData stays as it was and the remote list is replaced
  // only after the loop has read it.
  std::vector<AutoUpdateItem> merged = *baseData.list;
  const int32_t base = _VerToInt(baseData.version);
  for (const AutoUpdateItem& item : *remoteData.list) {
    // With base "1.2.0" (1002000), an entry of "1.2.1" (1002001) is added and one of "1.2.0" is
    // not. A missing ver counts as 0, so it is left out unless the base number is negative.
    if (base < _VerToInt(item.ver)) merged.push_back(item);
  }
  remoteData.list = std::move(merged);
  // Must follow the assignment above, so that the text holds the merged list.
  remoteResponse = Velmora::Utils::JsonUtil::StringifyObject(remoteData);
  return true;
}

std::string UpdateManifest::_GetWord(const AutoUpdateConfig* baseData, const AutoUpdateConfig* remoteData,
                                     int32_t downloadSize, const std::string& text) {
  const std::vector<std::string>* words = nullptr;
  if (remoteData && remoteData->words) {
    words = &*remoteData->words;
  } else if (baseData && baseData->words) {
    words = &*baseData->words;
  }
  if (!words || words->empty()) return text;
  if (words->size() == 1) return words->front();
  const float mebibytes = static_cast<float>(downloadSize) * (1.0f / 1024) * (1.0f / 1024);
  const auto count = static_cast<int64_t>(words->size());
  // A wrapped (negative) byte count still picks a word rather than failing.
  const int64_t index = ((static_cast<int64_t>(std::floor(mebibytes)) % count) + count) % count;
  return (*words)[static_cast<size_t>(index)];
}

std::optional<int64_t> UpdateManifest::ReadExpiry(std::string_view text) {
  // "YYYY-MM-DDTHH:MM:SSZ": digits at fixed places, these separators between.
  constexpr std::string_view shape = "0000-00-00T00:00:00Z";
  if (text.size() != shape.size()) return std::nullopt;
  for (size_t i = 0; i < shape.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    // A "0" in the shape stands for any digit; every other character must match exactly, so
    // lower-case "t" or "z" fails.
    if (shape[i] == '0' ? !digit : text[i] != shape[i]) return std::nullopt;
  }
  // Needs no checks of its own, since the loop above has proved that the places it reads are
  // digits.
  auto number = [text](size_t at, size_t length) {
    int value = 0;
    for (size_t i = at; i < at + length; ++i) value = value * 10 + (text[i] - '0');
    return value;
  };
  const std::chrono::year_month_day date{std::chrono::year(number(0, 4)), std::chrono::month(number(5, 2)),
                                         std::chrono::day(number(8, 2))};
  const int hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
  // ok() knows month lengths and leap years, so 2023-02-29 is refused. A leap second written as 60
  // is refused too.
  if (!date.ok() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
  const auto days = std::chrono::sys_days(date).time_since_epoch().count();
  // Widened to 64 bits before multiplying, as late dates exceed 32 bits. "1970-01-02T01:00:00Z"
  // gives 86400 + 3600 = 90000.
  return int64_t{days} * 86400 + hour * 3600 + minute * 60 + second;
}

std::string UpdateManifest::ExpiryText(int64_t secondsSinceEpoch) {
  const std::chrono::sys_seconds instant{std::chrono::seconds(secondsSinceEpoch)};
  // Rounds down, not towards zero, so the time of day is never negative: -1 gives
  // 1969-12-31T23:59:59Z.
  const auto day = std::chrono::floor<std::chrono::days>(instant);
  const std::chrono::year_month_day date{day};
  const std::chrono::hh_mm_ss time{instant - day};
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return text;
}

std::string UpdateManifest::_GetFileSize(int64_t size) {
  // Both limits are strict, so exactly 1048576 shows as "1024.0KB" and exactly 1024 as "1024".
  if (size > 1048576)
    return Engine::FormatValue(static_cast<float>(size) * (1.0f / 1024) * (1.0f / 1024), "0.0") + "MB";
  if (size > 1024) return Engine::FormatValue(static_cast<float>(size) * (1.0f / 1024), "0.0") + "KB";
  return std::to_string(size);
}

}  // namespace App
