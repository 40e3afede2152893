/*
 * Keeps string pairs in one process-wide map and mirrors them to a JSON file. Open resets that
 * state, then loads the file or moves a damaged one aside. Setters and deleters change the map
 * first and then pass the whole store to Write, which records in a flag whether the file lags
 * behind. Lookups read the map alone and never touch the disk.
 */
#include "engine/platform/Preferences.h"

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <system_error>

#include "engine/platform/FileSystem.h"
#include "engine/scene/Log.h"

namespace Engine {
namespace {

using Json = nlohmann::json;

struct Store {
  // The transparent comparator std::less<> lets find and contains take a string_view without
  // building a string first.
  std::map<std::string, std::string, std::less<>> values;
  std::filesystem::path path;
  bool writeThrough = false;  // false: memory only
  bool unsaved = false;       // the last write failed, so the file lags behind
};

Store& TheStore() {
  static Store store;
  return store;
}

// `text` as valid UTF-8; invalid sequences become U+FFFD (and set `replaced`) so
// that the store can always be written.
std::string ValidText(std::string_view text, bool& replaced) {
  // dump() in its default strict mode throws type_error on invalid UTF-8, so it serves as the
  // validity check. Bad text is dumped again with replacement and parsed back: the bytes 61 FF
  // come out as "a" followed by U+FFFD.
  const Json value = std::string(text);
  try {
    (void)value.dump();
    return std::string(text);
  } catch (const Json::type_error&) {
    replaced = true;
    return Json::parse(value.dump(-1, ' ', false, Json::error_handler_t::replace)).get<std::string>();
  }
}

bool Write(Store& store) {
  if (!store.writeThrough) return false;
  Json object = Json::object();
  for (const auto& [key, value] : store.values) object[key] = value;
  try {
    WriteFileAtomically(store.path, object.dump(2, ' ', false, Json::error_handler_t::replace) + "\n");
    store.unsaved = false;
    return true;
  } catch (const std::exception& error) {
    // While this is set, a set or delete that changes nothing still writes, which gives the failed
    // save another try.
    store.unsaved = true;
    Log::ErrorFormat("Preferences: cannot save {0} ({1}); the change is kept in memory only",
                     store.path.string(), error.what());
    return false;
  }
}

// "an object", "a number", "null": the kind of a JSON value as a message says it.
std::string KindOf(const Json& value) {
  if (value.is_null()) return "null";
  const std::string name = value.type_name();
  return (value.is_object() || value.is_array() ? "an " : "a ") + name;
}

// Why the bytes are not a store, or nullopt when they are one (then `values` holds it).
std::optional<std::string> ParseStore(const std::vector<uint8_t>& bytes,
                                      std::map<std::string, std::string, std::less<>>& values) {
  Json parsed = Json::parse(bytes.begin(), bytes.end(), nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) return "not JSON";
  if (!parsed.is_object()) return KindOf(parsed) + ", not an object";
  for (const auto& [key, value] : parsed.items()) {
    if (!value.is_string()) {
      return "the value of \"" + key + "\" is " + KindOf(value) + ", not a string";
    }
    // Entries read before a bad value stay in the map even though a problem is returned, so the
    // caller must clear it.
    values[key] = value.get<std::string>();
  }
  return std::nullopt;
}

std::filesystem::path FreeAsideName(const std::filesystem::path& path) {
  std::error_code error;
  auto candidate = std::filesystem::path(path.string() + ".damaged");
  // symlink_status does not follow links, so a dangling link also counts as a taken name. With
  // ".damaged" and ".damaged.1" present, the result is ".damaged.2".
  for (int number = 1; std::filesystem::exists(std::filesystem::symlink_status(candidate, error));
       ++number) {
    candidate = path.string() + ".damaged." + std::to_string(number);
  }
  return candidate;
}

}  // namespace

void Preferences::Open(const std::filesystem::path& path) {
  Store& store = TheStore();
  store = Store{};
  if (path.empty()) return;  // memory only
  store.path = path;
  store.writeThrough = true;
  RemoveTemporaryFilesOf(path);  // left by a process killed while it saved

  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  // Write-through is already on here, so the first change creates the file.
  if (!std::filesystem::exists(status)) return;  // a first run: nothing stored yet

  std::optional<std::string> problem;
  if (std::filesystem::is_directory(status)) {
    problem = "a folder, not a file";
  } else if (auto bytes = ReadWholeFile(path)) {
    problem = ParseStore(*bytes, store.values);
  } else {
    problem = "cannot be read";
  }
  if (!problem) return;

  // Drops the entries that ParseStore may have added before it met the problem.
  store.values.clear();
  const auto aside = FreeAsideName(path);
  std::filesystem::rename(path, aside, error);
  if (error) {
    // The damaged file still sits at this path, and the next write would replace it.
    store.writeThrough = false;
    Log::ErrorFormat(
        "Preferences: {0} is damaged ({1}) and cannot be moved aside ({2}); starting empty, "
        "changes stay in memory only",
        path.string(), *problem, error.message());
    return;
  }
  Log::WarningFormat("Preferences: {0} is damaged ({1}); starting empty, the file is kept as {2}",
                     path.string(), *problem, aside.string());
}

void Preferences::Close() { TheStore() = Store{}; }

std::string Preferences::GetString(std::string_view key, std::string_view defaultValue) {
  const auto& values = TheStore().values;
  auto found = values.find(key);
  return found != values.end() ? found->second : std::string(defaultValue);
}

void Preferences::SetString(std::string_view key, std::string_view value) {
  Store& store = TheStore();
  bool replaced = false;
  std::string validKey = ValidText(key, replaced);
  std::string validValue = ValidText(value, replaced);
  if (replaced) {
    Log::WarningFormat("Preferences: \"{0}\" is not valid UTF-8 text; invalid bytes are replaced",
                       validKey);
  }
  auto found = store.values.find(validKey);
  // An equal value costs no file rewrite, unless the last write failed and the file still needs
  // this store.
  if (found != store.values.end() && found->second == validValue && !store.unsaved) return;
  store.values[std::move(validKey)] = std::move(validValue);
  Write(store);
}

bool Preferences::HasKey(std::string_view key) { return TheStore().values.contains(key); }

void Preferences::DeleteKey(std::string_view key) {
  Store& store = TheStore();
  auto found = store.values.find(key);
  if (found == store.values.end() && !store.unsaved) return;
  if (found != store.values.end()) store.values.erase(found);
  Write(store);
}

void Preferences::DeleteAll() {
  Store& store = TheStore();
  // An empty store is written only after a failed save, when the file may still hold the old
  // entries.
  if (store.values.empty() && !store.unsaved) return;
  store.values.clear();
  Write(store);
}

bool Preferences::Save() { return Write(TheStore()); }

const std::filesystem::path& Preferences::path() { return TheStore().path; }

}  // namespace Engine
