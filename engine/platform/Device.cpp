/*
 * Keeps one process-wide record of device values and translates between SystemLanguage, its names
 * and locale strings. Getters and setters reach the record through State(), which builds it on the
 * first call, so the environment is read then and again on Reset(). LanguageFromLocale cuts a
 * locale into lower-case subtags, looks the first one up in kCodes and lets the rest decide
 * between the Chinese variants. The record has no lock.
 */
#include "engine/platform/Device.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>
#include <vector>

#include "engine/platform/AsciiCase.h"

namespace Engine {
namespace {

// Indexed by the enumerator's value, so the order must match SystemLanguage exactly. The size
// follows Unknown: a name too many does not compile, but a name too few compiles and leaves a null
// pointer at the end, which ParseSystemLanguage would read as text.
constexpr std::array<const char*, static_cast<size_t>(SystemLanguage::Unknown) + 1> kNames = {
    "Afrikaans",  "Arabic",     "Basque",     "Belarusian",    "Bulgarian",         "Catalan",
    "Chinese",    "Czech",      "Danish",     "Dutch",         "English",           "Estonian",
    "Faroese",    "Finnish",    "French",     "German",        "Greek",             "Hebrew",
    "Icelandic",  "Indonesian", "Italian",    "Japanese",      "Korean",            "Latvian",
    "Lithuanian", "Norwegian",  "Polish",     "Portuguese",    "Romanian",          "Russian",
    "SerboCroatian", "Slovak",  "Slovenian",  "Spanish",       "Swedish",           "Thai",
    "Turkish",    "Ukrainian",  "Vietnamese", "ChineseSimplified", "ChineseTraditional",
    "Hungarian",  "Unknown",
};

// ISO 639 language codes (with the old codes some systems still use) to languages.
// Chinese is refined by script or region afterwards.
struct CodeLanguage {
  std::string_view code;
  SystemLanguage language;
};
// Codes are in lower case because LanguageFromLocale compares them with lowered text. Several
// codes may share a language: "no", "nb" and "nn" all give Norwegian.
constexpr CodeLanguage kCodes[] = {
    {"af", SystemLanguage::Afrikaans},  {"ar", SystemLanguage::Arabic},
    {"eu", SystemLanguage::Basque},     {"be", SystemLanguage::Belarusian},
    {"bg", SystemLanguage::Bulgarian},  {"ca", SystemLanguage::Catalan},
    {"zh", SystemLanguage::Chinese},    {"cs", SystemLanguage::Czech},
    {"da", SystemLanguage::Danish},     {"nl", SystemLanguage::Dutch},
    {"en", SystemLanguage::English},    {"et", SystemLanguage::Estonian},
    {"fo", SystemLanguage::Faroese},    {"fi", SystemLanguage::Finnish},
    {"fr", SystemLanguage::French},     {"de", SystemLanguage::German},
    {"el", SystemLanguage::Greek},      {"he", SystemLanguage::Hebrew},
    {"iw", SystemLanguage::Hebrew},     {"is", SystemLanguage::Icelandic},
    {"id", SystemLanguage::Indonesian}, {"in", SystemLanguage::Indonesian},
    {"it", SystemLanguage::Italian},    {"ja", SystemLanguage::Japanese},
    {"ko", SystemLanguage::Korean},     {"lv", SystemLanguage::Latvian},
    {"lt", SystemLanguage::Lithuanian}, {"no", SystemLanguage::Norwegian},
    {"nb", SystemLanguage::Norwegian},  {"nn", SystemLanguage::Norwegian},
    {"pl", SystemLanguage::Polish},     {"pt", SystemLanguage::Portuguese},
    {"ro", SystemLanguage::Romanian},   {"ru", SystemLanguage::Russian},
    {"sh", SystemLanguage::SerboCroatian}, {"sr", SystemLanguage::SerboCroatian},
    {"hr", SystemLanguage::SerboCroatian}, {"bs", SystemLanguage::SerboCroatian},
    {"sk", SystemLanguage::Slovak},     {"sl", SystemLanguage::Slovenian},
    {"es", SystemLanguage::Spanish},    {"sv", SystemLanguage::Swedish},
    {"th", SystemLanguage::Thai},       {"tr", SystemLanguage::Turkish},
    {"uk", SystemLanguage::Ukrainian},  {"vi", SystemLanguage::Vietnamese},
    {"hu", SystemLanguage::Hungarian},
};

// Takes lower-case subtags. Scripts are searched through all subtags before any region, so a
// script wins wherever it stands: {"hant", "cn"} gives ChineseTraditional although "cn" alone
// gives ChineseSimplified.
SystemLanguage ChineseVariant(const std::vector<std::string>& subtags) {
  for (const auto& tag : subtags) {
    if (tag == "hans") return SystemLanguage::ChineseSimplified;
    if (tag == "hant") return SystemLanguage::ChineseTraditional;
  }
  for (const auto& tag : subtags) {
    if (tag == "cn" || tag == "sg") return SystemLanguage::ChineseSimplified;
    if (tag == "tw" || tag == "hk" || tag == "mo") return SystemLanguage::ChineseTraditional;
  }
  return SystemLanguage::Chinese;
}

struct DeviceState {
  SystemLanguage language = SystemLanguage::Unknown;
  std::string identifier = "com.velmora.host";
  int width = 1280;
  int height = 720;
  int sleepTimeout = SleepTimeout::SystemSetting;
};

SystemLanguage LanguageFromEnvironment() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    // An empty variable counts as unset, but the first non-empty one decides even if it names no
    // language: LC_ALL=C with LANG=de_DE gives Unknown, not German.
    if (value && *value) return Device::LanguageFromLocale(value);
  }
  return SystemLanguage::Unknown;
}

DeviceState DefaultState() {
  DeviceState state;
  state.language = LanguageFromEnvironment();
  return state;
}

DeviceState& State() {
  static DeviceState state = DefaultState();
  return state;
}

}  // namespace

const char* SystemLanguageName(SystemLanguage language) {
  auto index = static_cast<size_t>(language);
  // A value outside the enum, negative ones included since the cast makes them huge, falls back to
  // "Unknown" instead of reading past the table.
  return index < kNames.size() ? kNames[index] : "Unknown";
}

// "unknown" is a name in the table too, so it gives SystemLanguage::Unknown, while nullopt means
// the text matched nothing.
std::optional<SystemLanguage> ParseSystemLanguage(std::string_view text) {
  const std::string wanted = AsciiLower(text);
  for (size_t i = 0; i < kNames.size(); ++i) {
    if (AsciiLower(kNames[i]) == wanted) return static_cast<SystemLanguage>(i);
  }
  return std::nullopt;
}

SystemLanguage Device::LanguageFromLocale(std::string_view locale) {
  // language[_territory][.codeset][@modifier], or a language tag such as "zh-Hant-TW".
  locale = locale.substr(0, locale.find('.'));
  // The cut at the dot also drops a modifier behind the codeset: "sr_RS.UTF-8@latin" goes on as
  // "sr_rs".
  const std::string text = AsciiLower(locale);
  std::vector<std::string> parts;
  size_t start = 0;
  // The <= lets empty text through once, so parts gets at least one entry and front() below is
  // valid. "zh-hant-tw" gives "zh", "hant" and "tw"; start then becomes 11, past the size of 10,
  // and the loop ends.
  while (start <= text.size()) {
    size_t end = text.find_first_of("_-@", start);
    if (end == std::string::npos) end = text.size();
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  const std::string& code = parts.front();
  const auto found = std::find_if(std::begin(kCodes), std::end(kCodes),
                                  [&](const CodeLanguage& entry) { return entry.code == code; });
  if (found == std::end(kCodes)) return SystemLanguage::Unknown;
  if (found->language != SystemLanguage::Chinese) return found->language;
  return ChineseVariant(std::vector<std::string>(parts.begin() + 1, parts.end()));
}

SystemLanguage Device::systemLanguage() { return State().language; }
void Device::setSystemLanguage(SystemLanguage language) { State().language = language; }

// The reference is to the live record, so a later setApplicationIdentifier or Reset changes what
// the caller sees through it.
const std::string& Device::applicationIdentifier() { return State().identifier; }
void Device::setApplicationIdentifier(std::string identifier) {
  State().identifier = std::move(identifier);
}

int Device::screenWidth() { return State().width; }
int Device::screenHeight() { return State().height; }
void Device::setScreenWidth(int pixels) { State().width = pixels; }
void Device::setScreenHeight(int pixels) { State().height = pixels; }

int Device::sleepTimeout() { return State().sleepTimeout; }
void Device::setSleepTimeout(int seconds) { State().sleepTimeout = seconds; }

void Device::Reset() { State() = DefaultState(); }

}  // namespace Engine
