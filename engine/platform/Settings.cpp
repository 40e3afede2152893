#include "engine/platform/Settings.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <set>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "engine/platform/FileSystem.h"
#include "engine/scene/Log.h"

namespace Engine {

// The one list of fields that the file and the overrides may name.
namespace FieldList {
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(Settings, packagedFolder, dataFolder,
                                                preferencesFile, applicationIdentifier,
                                                systemLanguage, screenWidth, screenHeight,
                                                sleepTimeout, frameRate, describeFirstKey,
                                                caBundle, releasePublicKey, versionAnswerLimit, javaClassPath,
                                                activityClassName, scriptProject,
                                                downloadMinBytesPerSecond, describeFileMaxBytes,
                                                offlineStart, allowDowngrade, downloadConcurrency,
                                                mouseAxisSensitivity)
}  // namespace FieldList

void to_json(nlohmann::json& json, const Settings& settings) { FieldList::to_json(json, settings); }
void from_json(const nlohmann::json& json, Settings& settings) { FieldList::from_json(json, settings); }

namespace {

using Json = nlohmann::json;

// A namespace name in ASCII: it names a type and, as is, a resource path.
bool IsProjectName(std::string_view name) {
  bool partStart = true;
  for (char c : name) {
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    const bool digit = c >= '0' && c <= '9';
    if (c == '.' && !partStart) {
      partStart = true;
    } else if (letter || (digit && !partStart)) {
      partStart = false;
    } else {
      return false;
    }
  }
  return !partStart;
}

// The values each whole-number field accepts. A whole-number field missing here
// accepts the whole range of int.
struct WholeNumberRange {
  std::string_view name;
  int64_t min;
  int64_t max;
  std::string_view meaning;  // "" when the range says it all
};
constexpr WholeNumberRange kWholeNumbers[] = {
    {"screenWidth", 1, INT_MAX, "pixels"},
    {"screenHeight", 1, INT_MAX, "pixels"},
    {"frameRate", 1, INT_MAX, "frames per second"},
    {"sleepTimeout", SleepTimeout::SystemSetting, INT_MAX, "seconds, -1 (never sleep) or -2 (the system setting)"},
    {"versionAnswerLimit", 1, INT_MAX, "bytes"},
    {"downloadMinBytesPerSecond", 0, INT_MAX, "bytes per second"},
    {"describeFileMaxBytes", 1, INT_MAX, "bytes"},
    {"downloadConcurrency", 1, 64, "data files at a time"},
};

WholeNumberRange RangeOf(std::string_view name) {
  for (const WholeNumberRange& range : kWholeNumbers)
    if (range.name == name) return range;
  return {name, INT_MIN, INT_MAX, ""};
}

// Whether `value` is a whole number inside `range`, decided without converting
// it first (a conversion of an out-of-range number is undefined).
bool InRange(const Json& value, const WholeNumberRange& range) {
  if (value.is_number_unsigned()) {
    const uint64_t number = value.get<uint64_t>();
    return number <= static_cast<uint64_t>(range.max) && (range.min <= 0 || number >= static_cast<uint64_t>(range.min));
  }
  if (value.is_number_integer()) {
    const int64_t number = value.get<int64_t>();
    return number >= range.min && number <= range.max;
  }
  if (value.is_number_float()) {
    const double number = value.get<double>();
    return std::isfinite(number) && number == std::floor(number) && number >= static_cast<double>(range.min) &&
           number <= static_cast<double>(range.max);
  }
  return false;
}

// Values of the right kind that the app still cannot use: (field, what is wrong).
std::vector<std::pair<std::string, std::string>> ValueProblems(const Settings& settings) {
  std::vector<std::pair<std::string, std::string>> problems;
  if (!settings.systemLanguage.empty() && !ParseSystemLanguage(settings.systemLanguage)) {
    problems.emplace_back("systemLanguage",
                          "must be a language name such as English or ChineseSimplified, or empty");
  }
  if (settings.activityClassName.empty()) {
    problems.emplace_back("activityClassName", "must name the host activity class, such as MainActivity");
  }
  if (!IsProjectName(settings.scriptProject)) {
    problems.emplace_back("scriptProject",
                          "must be a project name such as ZarelProject or Studio.Puzzle (letters, digits and _, "
                          "parts joined by .)");
  }
  const std::string& firstKey = settings.describeFirstKey;
  if (firstKey.size() != 4 ||
      !std::all_of(firstKey.begin(), firstKey.end(), [](char c) { return c >= 0x20 && c <= 0x7E; })) {
    problems.emplace_back("describeFirstKey", "must be exactly 4 printable ASCII characters");
  }
  return problems;
}

std::string Shown(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

const char* KindName(const Json& value) {
  switch (value.type()) {
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "a whole number";
    case Json::value_t::number_float: return "a number";
    case Json::value_t::string: return "a text";
    case Json::value_t::boolean: return "true or false";
    case Json::value_t::array: return "a list";
    case Json::value_t::object: return "an object";
    default: return "a value";
  }
}

// What a field accepts, for error lines: "a whole number from 1 to 2147483647
// (pixels)", "a text like \"data\"".
std::string Expected(const Json& defaults, const std::string& name) {
  const Json& example = defaults[name];
  if (!example.is_number_integer()) return std::string(KindName(example)) + " like " + Shown(example);
  const WholeNumberRange range = RangeOf(name);
  std::string text = "a whole number from " + std::to_string(range.min) + " to " + std::to_string(range.max);
  if (!range.meaning.empty()) text += " (" + std::string(range.meaning) + ")";
  return text;
}

// Whether `value` converts to the field without loss: whole-number fields take
// whole numbers inside their range (so 1.5, true or 3.3e21 for an int field is
// refused rather than changed); any other field, converted alone and turned
// back into JSON, must equal what was written.
bool FitsField(const Json& defaults, const std::string& name, const Json& value) {
  if (defaults[name].is_number_integer()) return InRange(value, RangeOf(name));
  Json single = Json::object();
  single[name] = value;
  try {
    const Json back = single.get<Settings>();
    return back.at(name) == value;
  } catch (const Json::exception&) {
    return false;
  }
}

// An override's text as the value it stands for.
Json OverrideValue(const Json& defaults, const std::string& name, const std::string& text) {
  Json parsed = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  auto field = defaults.find(name);
  if (field != defaults.end() && field->is_string()) {
    return parsed.is_string() ? parsed : Json(text);
  }
  return parsed.is_discarded() ? Json(text) : parsed;
}

// Follows the parse of a settings file for what the parsed value cannot tell:
// the names given more than once, and the setting whose value failed to parse
// (a number beyond every number type, such as 1e400, fails the whole parse).
class FileParseWatcher final : public Json::json_sax_t {
 public:
  std::vector<std::string> repeated;  // in the order of their second appearance
  bool failed = false;
  int errorId = 0;
  std::string errorText;
  std::string badToken;  // the text being read when the parse failed
  std::string setting;   // the top-level name whose value was being read then; "" for none

  bool null() override { return Value(); }
  bool boolean(bool) override { return Value(); }
  bool number_integer(Json::number_integer_t) override { return Value(); }
  bool number_unsigned(Json::number_unsigned_t) override { return Value(); }
  bool number_float(Json::number_float_t, const Json::string_t&) override { return Value(); }
  bool string(Json::string_t&) override { return Value(); }
  bool binary(Json::binary_t&) override { return Value(); }
  bool start_object(std::size_t) override { return Open(); }
  bool end_object() override { return Close(); }
  bool start_array(std::size_t) override { return Open(); }
  bool end_array() override { return Close(); }
  bool key(Json::string_t& name) override {
    if (depth_ == 1) {
      current_ = name;
      if (!seen_.insert(name).second) repeated.push_back(name);
    }
    return true;
  }
  bool parse_error(std::size_t, const std::string& token, const Json::exception& error) override {
    failed = true;
    errorId = error.id;
    errorText = error.what();
    badToken = token;
    setting = depth_ == 1 ? current_ : std::string();
    return false;
  }

 private:
  bool Value() {
    if (depth_ == 1) current_.clear();
    return true;
  }
  bool Open() {
    ++depth_;
    return true;
  }
  bool Close() {
    --depth_;
    return Value();
  }
  int depth_ = 0;
  std::string current_;
  std::set<std::string> seen_;
};

// nlohmann's id of "number overflow parsing ...".
constexpr int kNumberOverflow = 406;

std::string WithoutJsonPrefix(std::string_view message) {
  // "[json.exception.parse_error.101] parse error at line 1, ..." -> "parse error at line 1, ..."
  if (!message.empty() && message.front() == '[') {
    auto end = message.find("] ");
    if (end != std::string_view::npos) message.remove_prefix(end + 2);
  }
  return std::string(message);
}

std::filesystem::path WithoutTrailingSeparator(std::filesystem::path path) {
  path = path.lexically_normal();
  if (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
  return path;
}

Settings& Installed() {
  static Settings settings;
  return settings;
}

}  // namespace

std::filesystem::path Settings::preferencesPath() const {
  if (!preferencesFile.empty()) return preferencesFile;
  auto data = WithoutTrailingSeparator(dataFolder.empty() ? "." : dataFolder);
  if (data.filename() == "." || data.filename() == "..") {
    data = WithoutTrailingSeparator(std::filesystem::absolute(data));
  }
  return data.parent_path() / "prefs.json";
}

std::optional<Settings> Settings::Load(const std::filesystem::path& file,
                                       std::span<const std::string> overrides) {
  const Json defaults = Settings{};
  Json merged = defaults;
  std::map<std::string, std::string> sourceOf;  // field -> where its value came from
  bool failed = false;

  auto take = [&](const std::string& source, const std::string& name, const Json& value) {
    if (!defaults.contains(name)) {
      Log::WarningFormat("Settings: {0}: unknown field \"{1}\" is ignored", source, name);
      return;
    }
    if (!FitsField(defaults, name, value)) {
      Log::ErrorFormat("Settings: {0}: \"{1}\" must be {2}, not {3}", source, name, Expected(defaults, name),
                       Shown(value));
      failed = true;
      return;
    }
    merged[name] = value;
    sourceOf[name] = source;
  };

  if (!file.empty()) {
    const std::string source = file.string();
    auto bytes = ReadRegularFile(file);
    if (!bytes) {
      Log::Error("Settings: cannot read the settings file: " + bytes.error().message);
      return std::nullopt;
    }
    FileParseWatcher watcher;
    Json::sax_parse(bytes->begin(), bytes->end(), &watcher, Json::input_format_t::json, /*strict=*/true,
                    /*ignore_comments=*/true);
    if (watcher.failed) {
      if (watcher.errorId == kNumberOverflow && defaults.contains(watcher.setting)) {
        Log::ErrorFormat("Settings: {0}: \"{1}\" must be {2}, not {3}", source, watcher.setting,
                         Expected(defaults, watcher.setting), watcher.badToken);
      } else {
        Log::ErrorFormat("Settings: {0} is not JSON ({1})", source, WithoutJsonPrefix(watcher.errorText));
      }
      return std::nullopt;
    }
    // The watcher has seen the whole text parse: this parse cannot fail. Of a
    // name given twice, the last value is kept.
    const Json parsed = Json::parse(bytes->begin(), bytes->end(), nullptr, /*allow_exceptions=*/false,
                                    /*ignore_comments=*/true);
    for (const std::string& name : watcher.repeated)
      Log::WarningFormat("Settings: {0}: \"{1}\" is given more than once; the last value is used", source, name);
    if (!parsed.is_object()) {
      Log::ErrorFormat("Settings: {0} must hold one JSON object, not {1}", source,
                       parsed.is_array() ? "a list" : parsed.type_name());
      return std::nullopt;
    }
    for (const auto& [name, value] : parsed.items()) take(source, name, value);
  }

  for (const std::string& text : overrides) {
    const auto equals = text.find('=');
    if (equals == std::string::npos || equals == 0) {
      Log::ErrorFormat("Settings: command line: \"{0}\" is not name=value", text);
      failed = true;
      continue;
    }
    const std::string name = text.substr(0, equals);
    take("command line", name, OverrideValue(defaults, name, text.substr(equals + 1)));
  }
  if (failed) return std::nullopt;

  Settings settings = merged.get<Settings>();
  for (const auto& [name, problem] : ValueProblems(settings)) {
    const auto source = sourceOf.find(name);
    Log::ErrorFormat("Settings: {0}: \"{1}\" is {2} but {3}",
                     source != sourceOf.end() ? source->second : "the defaults", name,
                     Shown(merged[name]), problem);
    failed = true;
  }
  if (failed) return std::nullopt;
  return settings;
}

std::vector<std::string> Settings::FieldNames() {
  const Json defaults = Settings{};
  std::vector<std::string> names;
  for (const auto& [name, value] : defaults.items()) names.push_back(name);
  return names;
}

const Settings& Settings::Current() { return Installed(); }

void Settings::Install(Settings settings) { Installed() = std::move(settings); }

void Settings::ApplyToDevice() const {
  if (!systemLanguage.empty()) {
    if (auto language = ParseSystemLanguage(systemLanguage)) {
      Device::setSystemLanguage(*language);
    } else {
      Log::WarningFormat("Settings: systemLanguage \"{0}\" is not a language name; keeping {1}",
                         systemLanguage, SystemLanguageName(Device::systemLanguage()));
    }
  }
  Device::setApplicationIdentifier(applicationIdentifier);
  Device::setScreenWidth(screenWidth);
  Device::setScreenHeight(screenHeight);
  Device::setSleepTimeout(sleepTimeout);
}

}  // namespace Engine
