#include "engine/platform/Settings.h"

#include <algorithm>
#include <map>
#include <string_view>
#include <utility>

#include "engine/platform/FileSystem.h"
#include "engine/scene/Log.h"

namespace Engine {
namespace {

using Json = nlohmann::json;

// Values of the right kind that the app still cannot use: (field, what is wrong).
std::vector<std::pair<std::string, std::string>> ValueProblems(const Settings& settings) {
  std::vector<std::pair<std::string, std::string>> problems;
  if (settings.screenWidth < 1) problems.emplace_back("screenWidth", "must be at least 1");
  if (settings.screenHeight < 1) problems.emplace_back("screenHeight", "must be at least 1");
  if (settings.frameRate < 1) problems.emplace_back("frameRate", "must be at least 1");
  if (settings.sleepTimeout < SleepTimeout::SystemSetting) {
    problems.emplace_back("sleepTimeout",
                          "must be seconds, -1 (never sleep) or -2 (the system setting)");
  }
  if (!settings.systemLanguage.empty() && !ParseSystemLanguage(settings.systemLanguage)) {
    problems.emplace_back("systemLanguage",
                          "must be a language name such as English or ChineseSimplified, or empty");
  }
  if (settings.activityClassName.empty()) {
    problems.emplace_back("activityClassName", "must name the host activity class, such as MainActivity");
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

// Whether `value` converts to the field without loss: converted alone and turned
// back into JSON it must equal what was written (so 1.5 or true for an int field,
// or a number beyond the field's range, is refused rather than silently changed).
bool FitsField(const std::string& name, const Json& value) {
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
    if (!FitsField(name, value)) {
      Log::ErrorFormat("Settings: {0}: \"{1}\" must be {2} like {3}, not {4}", source, name,
                       KindName(defaults[name]), Shown(defaults[name]), Shown(value));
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
    Json parsed;
    try {
      parsed = Json::parse(bytes->begin(), bytes->end(), nullptr, /*allow_exceptions=*/true,
                           /*ignore_comments=*/true);
    } catch (const Json::parse_error& error) {
      Log::ErrorFormat("Settings: {0} is not JSON ({1})", source, WithoutJsonPrefix(error.what()));
      return std::nullopt;
    }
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
