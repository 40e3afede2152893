/*
 * Turns the JSON text that describes a pack into a PackLayout and answers small questions about
 * bundle names and paths. Load reads the file and hands its text to Parse, which gives each
 * top-level member to a Read function that fills one part of the layout. They share a Reader,
 * which appends mistakes to the caller's problem list instead of stopping, so one run can report
 * many. Parse drops the whole layout if anything was added, which is why the Read functions may
 * leave half-filled rules behind. The two functions at the end only compare text.
 */
#include "tools/PackLayout.h"

#include <limits>
#include <set>

#include <nlohmann/json.hpp>

#include "engine/platform/FileSystem.h"
#include "tools/LoaderNames.h"

namespace Velmora::Tools {
namespace {

using Json = nlohmann::json;

// Collects problems while reading one layout; every reader returns a usable value regardless.
struct Reader {
  std::vector<std::string>& problems;
  // Initialised from problems, so it must stay declared after it. Entries the caller already had
  // in the list do not count as a failure of this layout.
  size_t before = problems.size();

  void Problem(const std::string& where, const std::string& what) { problems.push_back(where + ": " + what); }
  bool Failed() const { return problems.size() > before; }

  // Reports names outside the known list, so a misspelt member is an error and not a setting that
  // is silently ignored.
  void CheckMembers(const Json& object, const std::string& where, std::initializer_list<std::string_view> known) {
    for (const auto& [name, value] : object.items()) {
      bool isKnown = false;
      for (auto k : known) isKnown = isKnown || name == k;
      if (!isKnown) Problem(where, "unknown member \"" + name + "\"");
    }
  }

  // Gives nullopt both for an absent member, which is no problem here, and for one of the wrong
  // type, which is reported. Callers that require the member use contains() to tell the two apart
  // and avoid a second message.
  std::optional<std::string> Text(const Json& object, const std::string& where, const char* name) {
    auto it = object.find(name);
    if (it == object.end()) return std::nullopt;
    if (!it->is_string()) {
      Problem(where + "." + name, "must be a text, not " + it->dump());
      return std::nullopt;
    }
    return it->get<std::string>();
  }

  bool Bool(const Json& object, const std::string& where, const char* name) {
    auto it = object.find(name);
    if (it == object.end()) return false;
    if (!it->is_boolean()) {
      Problem(where + "." + name, "must be true or false, not " + it->dump());
      return false;
    }
    return it->get<bool>();
  }

  std::optional<int64_t> Integer(const Json& object, const std::string& where, const char* name, int64_t min,
                                 int64_t max) {
    auto it = object.find(name);
    if (it == object.end()) return std::nullopt;
    // The unsigned test comes before the signed reads because a value above the int64_t range
    // would turn negative there: 18446744073709551615 would read as -1. It casts max to unsigned,
    // so max must not be negative. A number written as 2.0 is a float and is refused.
    if (!it->is_number_integer() || (it->is_number_unsigned() && it->get<uint64_t>() > uint64_t(max)) ||
        it->get<int64_t>() < min || it->get<int64_t>() > max) {
      Problem(where + "." + name,
              "must be a whole number from " + std::to_string(min) + " to " + std::to_string(max) + ", not " +
                  it->dump());
      return std::nullopt;
    }
    return it->get<int64_t>();
  }

  // Elements that are not texts are reported and left out, so the result can be shorter than the
  // array; a value that is no array gives an empty list.
  std::vector<std::string> Texts(const Json& value, const std::string& where) {
    std::vector<std::string> texts;
    if (!value.is_array()) {
      Problem(where, "must be an array of texts, not " + value.dump());
      return texts;
    }
    for (size_t i = 0; i < value.size(); ++i) {
      if (value[i].is_string())
        texts.push_back(value[i].get<std::string>());
      else
        Problem(where + "[" + std::to_string(i) + "]", "must be a text, not " + value[i].dump());
    }
    return texts;
  }
};

// "Prefabs/ui/" -> "Prefabs/ui"; nullopt (with the reason) for a folder that cannot be inside the content.
std::optional<std::string> NormalFolder(std::string folder, std::string& why) {
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  // Tested after the trailing slashes are gone, so "/" ends up here as well as "".
  if (folder.empty()) {
    why = "is empty (every file already gets a bundle of its own without a rule)";
    return std::nullopt;
  }
  if (folder.front() == '/' || folder.find('\\') != std::string::npos || folder.find("//") != std::string::npos) {
    why = "must be a relative folder with \"/\" separators";
    return std::nullopt;
  }
  size_t start = 0;
  // Compares whole segments, so "a/../b" is refused but "a/..b" passes. The last segment sets end
  // to the size, and start then becomes size + 1, which ends the loop.
  while (start <= folder.size()) {
    size_t end = folder.find('/', start);
    if (end == std::string::npos) end = folder.size();
    std::string_view segment(folder.data() + start, end - start);
    if (segment == "." || segment == "..") {
      why = "must not contain \".\" or \"..\" segments";
      return std::nullopt;
    }
    start = end + 1;
  }
  return folder;
}

void ReadBundles(Reader& reader, const Json& value, PackLayout& layout) {
  if (!value.is_array()) {
    reader.Problem("bundles", "must be an array of {\"folder\": ...} objects");
    return;
  }
  // Keyed by the derived bundle name because two folders with the same one would claim the same
  // bundle: "Configs/v1.2" and "configs/v1_2/" collide. The value is the index in the JSON array,
  // not in layout.bundles, which lacks the skipped entries.
  std::map<std::string, size_t> seen;  // bundle name -> index: case or a trailing "/" does not make a new folder
  for (size_t i = 0; i < value.size(); ++i) {
    const std::string where = "bundles[" + std::to_string(i) + "]";
    const Json& entry = value[i];
    if (!entry.is_object()) {
      reader.Problem(where, "must be an object such as {\"folder\": \"Configs\"}, not " + entry.dump());
      continue;
    }
    reader.CheckMembers(entry, where, {"folder", "perFile"});
    BundleRule rule;
    rule.perFile = reader.Bool(entry, where, "perFile");
    auto folder = reader.Text(entry, where, "folder");
    if (!folder) {
      if (!entry.contains("folder")) reader.Problem(where, "needs a \"folder\"");
      continue;
    }
    std::string why;
    auto normal = NormalFolder(*folder, why);
    if (!normal) {
      reader.Problem(where + ".folder", "\"" + *folder + "\" " + why);
      continue;
    }
    rule.folder = *normal;
    // emplace keeps the earlier entry when the name exists, so the message can point at the first
    // use.
    auto [it, fresh] = seen.emplace(BundleNameForFolder(rule.folder), i);
    if (!fresh) {
      reader.Problem(where + ".folder", "\"" + rule.folder + "\" is named twice (also bundles[" +
                                            std::to_string(it->second) + "])");
      continue;
    }
    layout.bundles.push_back(std::move(rule));
  }
}

void ReadDependencies(Reader& reader, const Json& value, PackLayout& layout) {
  if (!value.is_object()) {
    reader.Problem("dependencies", "must be an object of bundle name -> array of bundle names");
    return;
  }
  // The names are taken as written; whether such bundles exist is not checked here.
  for (const auto& [name, list] : value.items())
    layout.dependencies[name] = reader.Texts(list, "dependencies." + name);
}

void ReadDataFiles(Reader& reader, const Json& value, PackLayout& layout) {
  if (!value.is_array() || value.empty()) {
    reader.Problem("dataFiles", "must be a non-empty array of {\"file\": ...} objects");
    return;
  }
  std::map<std::string, size_t> seen;
  // Index of an entry without "bundles", which takes everything left; any entry after it could
  // never receive a bundle.
  std::optional<size_t> takesTheRest;
  for (size_t i = 0; i < value.size(); ++i) {
    const std::string where = "dataFiles[" + std::to_string(i) + "]";
    const Json& entry = value[i];
    if (!entry.is_object()) {
      reader.Problem(where, "must be an object such as {\"file\": \"res.dat\"}, not " + entry.dump());
      continue;
    }
    reader.CheckMembers(entry, where, {"file", "bundles", "maxSize", "remote"});
    DataFileRule rule;
    rule.remote = reader.Bool(entry, where, "remote");
    // 0 stands for no limit. A refused value also becomes 0, so the "{n}" check below does not add
    // a second complaint about it.
    rule.maxSize = reader.Integer(entry, where, "maxSize", 1, std::numeric_limits<int32_t>::max()).value_or(0);
    if (auto it = entry.find("bundles"); it != entry.end()) {
      rule.bundles = reader.Texts(*it, where + ".bundles");
      if (it->is_array() && it->empty())
        reader.Problem(where + ".bundles", "is empty; leave it out to take every bundle not taken yet");
    }
    auto file = reader.Text(entry, where, "file");
    if (!file) {
      if (!entry.contains("file")) reader.Problem(where, "needs a \"file\"");
      continue;
    }
    rule.file = *file;
    if (rule.file.empty() || rule.file == "." || rule.file == ".." ||
        rule.file.find_first_of("/\\") != std::string::npos)
      reader.Problem(where + ".file", "\"" + rule.file + "\" must be a plain file name");
    else if (rule.file.ends_with(".des") || rule.file == "update.txt")
      reader.Problem(where + ".file", "\"" + rule.file + "\" is a name the packer writes itself");
    if (rule.maxSize > 0 && rule.file.find("{n}") == std::string::npos)
      reader.Problem(where + ".file", "\"" + rule.file + "\" needs \"{n}\" to number the parts that maxSize makes");
    // File names are compared exactly, so unlike bundle folders two names that differ only in case
    // both pass.
    if (auto [it, fresh] = seen.emplace(rule.file, i); !fresh)
      reader.Problem(where + ".file", "\"" + rule.file + "\" is named twice (also dataFiles[" +
                                          std::to_string(it->second) + "])");
    if (takesTheRest)
      reader.Problem(where, "can get no bundle: dataFiles[" + std::to_string(*takesTheRest) +
                                "] has no \"bundles\" and takes every bundle left");
    // Looks at the member as well as the list: a "bundles" that was empty or malformed also leaves
    // rule.bundles empty, but it has been reported and must not make later entries look
    // unreachable.
    if (rule.bundles.empty() && !entry.contains("bundles")) takesTheRest = i;
    layout.dataFiles.push_back(std::move(rule));
  }
}

void ReadCompress(Reader& reader, const Json& value, PackLayout& layout) {
  const std::vector<std::string> folders = reader.Texts(value, "compress");
  for (size_t i = 0; i < folders.size(); ++i) {
    std::string why;
    auto normal = NormalFolder(folders[i], why);
    if (!normal) {
      reader.Problem("compress[" + std::to_string(i) + "]", "\"" + folders[i] + "\" " + why);
      continue;
    }
    layout.compress.push_back(*normal);
  }
}

void ReadUpdate(Reader& reader, const Json& value, PackLayout& layout) {
  if (!value.is_object()) {
    reader.Problem("update", "must be an object");
    return;
  }
  reader.CheckMembers(value, "update", {"downloadRoot", "updateURL", "tag", "words", "identifier", "tip"});
  ReleaseTexts& texts = layout.update;
  texts.downloadRoot = reader.Text(value, "update", "downloadRoot");
  texts.updateURL = reader.Text(value, "update", "updateURL");
  texts.tag = reader.Text(value, "update", "tag");
  texts.identifier = reader.Text(value, "update", "identifier");
  texts.tip = reader.Text(value, "update", "tip");
  // A present but empty array still sets words, which is different from leaving the member out.
  if (auto it = value.find("words"); it != value.end()) texts.words = reader.Texts(*it, "update.words");
}

}  // namespace

// Overrides win one member at a time, and only presence counts: an empty text or an empty word
// list in overrides still replaces the value here.
void ReleaseTexts::Apply(const ReleaseTexts& overrides) {
  if (overrides.downloadRoot) downloadRoot = overrides.downloadRoot;
  if (overrides.updateURL) updateURL = overrides.updateURL;
  if (overrides.tag) tag = overrides.tag;
  if (overrides.words) words = overrides.words;
  if (overrides.identifier) identifier = overrides.identifier;
  if (overrides.tip) tip = overrides.tip;
}

PackLayout PackLayout::Default() {
  // One data file with no bundle list, no size limit and remote off, so it takes every bundle.
  PackLayout layout;
  layout.dataFiles.push_back({std::string(kDefaultDataFile), {}, 0, false});
  return layout;
}

std::optional<PackLayout> PackLayout::Parse(std::string_view text, std::vector<std::string>& problems) {
  Reader reader{problems};
  Json root = Json::parse(text, nullptr, /*allow_exceptions=*/false, /*ignore_comments=*/true);
  if (root.is_discarded()) {
    // Parse again with exceptions for the position of the mistake.
    try {
      // Must accept comments just as the first parse did, or the error could point at a harmless
      // comment instead of the real mistake.
      Json again = Json::parse(text, nullptr, true, true);
      (void)again;
    } catch (const Json::parse_error& error) {
      reader.Problem("layout", std::string("not valid JSON: ") + error.what());
    }
    return std::nullopt;
  }
  if (!root.is_object()) {
    reader.Problem("layout", "must be one JSON object");
    return std::nullopt;
  }
  reader.CheckMembers(root, "layout", {"bundles", "dependencies", "dataFiles", "compress", "keyLength", "update"});

  PackLayout layout;
  if (auto it = root.find("bundles"); it != root.end()) ReadBundles(reader, *it, layout);
  if (auto it = root.find("dependencies"); it != root.end()) ReadDependencies(reader, *it, layout);
  if (auto it = root.find("dataFiles"); it != root.end())
    ReadDataFiles(reader, *it, layout);
  else
    layout.dataFiles = Default().dataFiles;
  if (auto it = root.find("compress"); it != root.end()) ReadCompress(reader, *it, layout);
  // The range of 1 to 255 makes the cast to int lossless; an absent or refused value keeps the
  // default from PackLayout.
  layout.keyLength = static_cast<int>(reader.Integer(root, "layout", "keyLength", 1, 255).value_or(layout.keyLength));
  if (auto it = root.find("update"); it != root.end()) ReadUpdate(reader, *it, layout);

  // Checked only after every section has been read, so mistakes in different sections are reported
  // together.
  if (reader.Failed()) return std::nullopt;
  return layout;
}

std::optional<PackLayout> PackLayout::Load(const std::filesystem::path& file, std::vector<std::string>& problems) {
  auto bytes = Engine::ReadRegularFile(file);
  if (!bytes) {
    problems.push_back(bytes.error().message);
    return std::nullopt;
  }
  const size_t before = problems.size();
  auto layout = Parse(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), problems);
  // Only messages added by this Parse get the file name; those already in the list may concern
  // something else.
  for (size_t i = before; i < problems.size(); ++i) problems[i] = file.string() + ": " + problems[i];
  return layout;
}

bool MatchesBundlePattern(std::string_view pattern, std::string_view name) {
  // Iterative glob with one backtrack point: the last "*" seen.
  size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (star != std::string_view::npos) {
      // On a mismatch the last "*" takes one more character and matching restarts behind it. With
      // "a*bc" and "abbc", "*" first takes nothing, "b" matches, "c" fails against the second "b";
      // then "*" takes the first "b" and "bc" fits. Earlier stars need no retry, since the last
      // one can absorb whatever they would.
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // With the name used up, only trailing stars may remain in the pattern, as they can match
  // nothing.
  return p == pattern.size();
}

// The character after the folder must be "/", so "Configs" covers "Configs/a.json" but not
// "ConfigsOld/a.json". The size test keeps that index inside the path. This relies on NormalFolder
// having removed trailing slashes, and it compares case exactly.
bool IsInCompressedFolder(const PackLayout& layout, std::string_view path) {
  for (const std::string& folder : layout.compress)
    if (path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/') return true;
  return false;
}

}  // namespace Velmora::Tools
