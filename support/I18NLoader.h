#pragma once
// A language table: texts by group and key, read from a JSON text resource
// through the loader, with lookup and argument formatting.
//
// Table file (a text resource with the extension ".json"): one JSON object whose
// members are groups, each an object mapping keys to texts:
//   { "~": { "title": "Velmora" }, "shop": { "title": "Shop", "price": "{0} gold" } }
// The group "~" holds the keys without a group. Texts may hold the composite
// placeholders "{0}", "{1}", ... that Load fills. The file is read with the app's
// JSON mapper (Utils::JsonUtil), which must be installed first.
//
// A table that is missing, not JSON, or not of that shape (every text a string)
// logs one warning naming it and stays empty, so every key then shows as itself:
// a missing translation is visible on screen rather than blank. Main thread only.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Velmora::Support {

class I18NLoader {
 public:
  // The table `dir` + "/" + `filename`, where `dir` becomes `dir` + "@" + `lang`
  // for a language that is neither empty nor I18N::defaultLanguage.
  static std::shared_ptr<I18NLoader> Get(const std::string& dir, const std::string& lang,
                                         const std::string& filename);

  // Reads Loader::LoadText(name, ".json").
  explicit I18NLoader(const std::string& name);

  // The text of `key`: "shop/title" is the key "title" of the group "shop" (split
  // at the first "/"); a key without "/" is looked up in the group "~". With
  // `args` the text's placeholders are filled from them (a text whose format does
  // not fit the arguments is logged and shown unformatted). A missing group or key
  // answers `key` itself, group part included.
  std::string Load(const std::string& key, const std::optional<std::vector<std::string>>& args = std::nullopt) const;

  const std::string& name() const { return name_; }
  // Whether a sound table was read.
  bool loaded() const { return loaded_; }

 private:
  std::string name_;
  bool loaded_ = false;
  std::map<std::string, std::map<std::string, std::string>> data;  // group -> key -> text
};

}  // namespace Velmora::Support
