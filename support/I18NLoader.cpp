/*
 * Reads a language table once, at construction, and answers lookups from memory afterwards. Get
 * turns a directory and a language into the resource name, the constructor parses that resource
 * into groups, and Load searches them. Failures never leave a half-filled table: data is assigned
 * only after the whole parse succeeds.
 */
#include "support/I18NLoader.h"

#include <nlohmann/json.hpp>

#include "core/Loader.h"
#include "core/utils/JsonUtil.h"
#include "engine/scene/Format.h"
#include "engine/scene/Log.h"
#include "support/I18N.h"

namespace Velmora::Support {

namespace {

constexpr const char* kExtension = ".json";
constexpr const char* kNoGroup = "~";

using Groups = std::map<std::string, std::map<std::string, std::string>>;

}  // namespace

std::shared_ptr<I18NLoader> I18NLoader::Get(const std::string& dir, const std::string& lang,
                                            const std::string& filename) {
  std::string folder = dir;
  if (!lang.empty() && lang != I18N::defaultLanguage) folder += "@" + lang;
  return std::make_shared<I18NLoader>(folder + "/" + filename);
}

I18NLoader::I18NLoader(const std::string& name) : name_(name) {
  const std::string table = Loader::PathOfText + name + kExtension;
  std::optional<std::string> text = Loader::LoadText(name, kExtension);
  if (!text) {
    Engine::Log::WarningFormat("[I18N] no language table {0}; keys show as themselves", table);
    return;
  }
  // Through the app's JSON mapper, so the table reads like every other record.
  std::shared_ptr<Groups> groups;
  std::string problem;
  try {
    groups = Utils::JsonUtil::ParseObject<Groups>(*text);
    // A null result raises no exception, so it needs its own reason for the warning below.
    if (!groups) problem = "it is null";
  } catch (const nlohmann::json::exception& error) {
    // Only JSON exceptions are turned into a warning; any other type passes on to the caller.
    problem = error.what();
  }
  if (!groups) {
    Engine::Log::WarningFormat("[I18N] the language table {0} is not usable ({1}); keys show as themselves", table,
                               problem);
    return;
  }
  data = std::move(*groups);
  loaded_ = true;
}

std::string I18NLoader::Load(const std::string& key, const std::optional<std::vector<std::string>>& args) const {
  const size_t slash = key.find('/');
  // Only the first slash splits: "shop/item/name" is the key "item/name" in group "shop", and
  // "~/title" finds the same text as "title".
  const std::string group = slash == std::string::npos ? kNoGroup : key.substr(0, slash);
  const std::string name = slash == std::string::npos ? key : key.substr(slash + 1);

  auto groupIt = data.find(group);
  if (groupIt == data.end()) return key;
  auto textIt = groupIt->second.find(name);
  if (textIt == groupIt->second.end()) return key;
  const std::string& text = textIt->second;
  // No args at all returns the text with its placeholders untouched, whereas an empty list still
  // goes through formatting and may end in the warning below.
  if (!args) return text;

  std::vector<Engine::FormatArg> formatArgs(args->begin(), args->end());
  try {
    return Engine::FormatComposite(text, formatArgs);
  } catch (const Engine::FormatError& error) {
    Engine::Log::WarningFormat("[I18N] the text of {0} in {1} does not fit its arguments: {2}", key, name_,
                               error.what());
    return text;
  }
}

}  // namespace Velmora::Support
