/*
 * Keeps what is needed to undo an update in a folder beside the data files, and uses it to bring
 * the former release back. A JSON record in that folder carries the state from one process run to
 * the next; the object itself holds just two paths, so the methods read the record afresh and
 * write it back after a change. Begin creates the record, SetAside consults it, and Installed,
 * CountStart and EndedCleanly move its start count. RollBack marks the record first and removes it
 * last, so that an interrupted rollback can be run again.
 */
#include "update/ReleaseRollback.h"

#include <algorithm>
#include <set>
#include <system_error>

#include <nlohmann/json.hpp>

#include "core/AssetBundleLoader.h"
#include "core/AssetCollection.h"
#include "engine/platform/FileSystem.h"
#include "engine/scene/Log.h"

namespace App {

namespace fs = std::filesystem;
using Engine::Log;

struct ReleaseRollback::Record {
  // The new release; a rollback writes this text to kRefusedFile.
  std::string version;
  bool installed = false;
  // Saved before the first file moves back; once set, CountStart resumes the rollback whatever
  // `starts` says.
  bool rollingBack = false;
  // Set to 1 by Installed, raised by CountStart, put back to 0 by EndedCleanly.
  int starts = 0;
  std::string manifest;
  // Tells a rollback whether to put a manifest back or to remove the new one.
  bool hadManifest = false;
  // Names of data files; a describe file is looked up here through DataFileOf.
  std::vector<std::string> previous;
};

namespace {

// The names of the data files an installed manifest lists; empty when it cannot be read.
std::vector<std::string> ListedFiles(const fs::path& manifest) {
  std::vector<std::string> names;
  auto bytes = Engine::ReadWholeFile(manifest);
  if (!bytes) return names;
  // With exceptions off, broken JSON gives a discarded value, which the is_object test below turns
  // into an empty list.
  const auto document = nlohmann::json::parse(bytes->begin(), bytes->end(), nullptr, false);
  if (!document.is_object() || !document.contains("list") || !document["list"].is_array()) return names;
  for (const auto& item : document["list"]) {
    if (item.is_object() && item.contains("file") && item["file"].is_string()) names.push_back(item["file"]);
  }
  return names;
}

// The data file a describe file belongs to, or the name itself.
std::string DataFileOf(std::string name) {
  // SetAside needs this because `previous` is matched by data file name, while a describe file has
  // to be kept along with its data file.
  const std::string& des = Velmora::Core::AssetCollection::DesExt;
  if (name.ends_with(des)) name.resize(name.size() - des.size());
  return name;
}

// A name from a manifest that stays inside the data folder.
bool Inside(const std::string& name) {
  // RollBack deletes by these names, and joining an absolute path to data_ would drop data_
  // altogether. Whole path parts are compared: "a/../b" is refused, "a..b" is accepted.
  const fs::path path(name);
  if (name.empty() || path.is_absolute()) return false;
  return std::none_of(path.begin(), path.end(), [](const fs::path& part) { return part == ".."; });
}

}  // namespace

// kept_ is built from data_, not from the moved-from parameter, so data_ must stay declared before
// kept_ in the class.
ReleaseRollback::ReleaseRollback(fs::path dataFolder)
    : data_(std::move(dataFolder)), kept_(data_ / std::string(kKeptFolder)) {}

// A missing file, text that is not a JSON object and a field of the wrong type all give nullopt,
// which callers treat as "no update to undo". A missing key just takes its default.
std::optional<ReleaseRollback::Record> ReleaseRollback::Read() const {
  auto bytes = Engine::ReadWholeFile(kept_ / std::string(kRecord));
  if (!bytes) return std::nullopt;
  const auto document = nlohmann::json::parse(bytes->begin(), bytes->end(), nullptr, false);
  if (!document.is_object()) return std::nullopt;
  Record record;
  try {
    record.version = document.value("version", "");
    record.installed = document.value("installed", false);
    record.rollingBack = document.value("rollingBack", false);
    record.starts = document.value("starts", 0);
    record.manifest = document.value("manifest", "");
    record.hadManifest = document.value("hadManifest", false);
    record.previous = document.value("previous", std::vector<std::string>{});
  } catch (const std::exception& error) {
    Log::Warning("[Rollback] the record " + (kept_ / std::string(kRecord)).string() + " is ignored: " + error.what());
    return std::nullopt;
  }
  return record;
}

void ReleaseRollback::Write(const Record& record) const {
  const nlohmann::json document{{"version", record.version},         {"installed", record.installed},
                                {"rollingBack", record.rollingBack}, {"starts", record.starts},
                                {"manifest", record.manifest},       {"hadManifest", record.hadManifest},
                                {"previous", record.previous}};
  std::error_code ignored;
  // An error here is dropped because the write that follows needs the folder.
  fs::create_directories(kept_, ignored);
  Engine::WriteFileAtomically(kept_ / std::string(kRecord), document.dump());
}

void ReleaseRollback::Begin(const std::string& version, const fs::path& manifest,
                            const std::vector<std::string>& previous) {
  try {
    // A record left by an earlier update keeps its `manifest`, `hadManifest` and `previous`: they
    // describe the last release known to work, and the data folder may already hold files of the
    // unconfirmed one. Just the version changes, so that a rollback refuses the newest.
    if (auto record = Read()) {
      if (record->installed && !record->rollingBack) {
        // An installed release that never reached Awake is followed by another
        // update: the release before it stays the one to go back to.
        record->installed = false;
        record->starts = 0;
      }
      record->version = version;
      Write(*record);
      return;
    }
    Record record;
    record.version = version;
    record.manifest = manifest.string();
    record.previous = previous;
    std::error_code error;
    fs::create_directories(kept_, error);
    if (fs::is_regular_file(manifest, error)) {
      record.hadManifest = true;
      // Copied, not moved, since the installed manifest stays in use during the update. The copy
      // comes before Write, so a new record with `hadManifest` set has its kept manifest in place;
      // if copying fails, no record is written.
      fs::copy_file(manifest, kept_ / std::string(kKeptManifest), fs::copy_options::overwrite_existing, error);
      if (error) throw fs::filesystem_error("cannot keep the installed manifest", manifest, error);
    }
    Write(record);
  } catch (const std::exception& error) {
    Log::Warning(std::string("[Rollback] the release before this update cannot be kept: ") + error.what());
  }
}

std::optional<std::string> ReleaseRollback::SetAside(const fs::path& file) {
  std::error_code error;
  // The link itself is examined, not its target, so a dangling link is also cleared away.
  const fs::file_status status = fs::symlink_status(file, error);
  // A folder in the way stays: the rename into place then says so.
  if (!fs::exists(status) || fs::is_directory(status)) return std::nullopt;
  const std::string name = file.lexically_relative(data_).generic_string();
  const auto record = Read();
  // Without a record this is false, and the file is removed instead of kept.
  const bool listedBefore = record && std::find(record->previous.begin(), record->previous.end(),
                                                DataFileOf(name)) != record->previous.end();
  const fs::path kept = kept_ / name;
  // The first file kept under a name is the former release's. If a continued update replaces that
  // name again, the file now in place came from the update, so it is deleted and must not
  // overwrite the kept one.
  if (listedBefore && !fs::exists(fs::symlink_status(kept, error))) {
    fs::create_directories(kept.parent_path(), error);
    fs::rename(file, kept, error);
    if (!error) return std::nullopt;
  } else {
    fs::remove(file, error);
    if (!error) return std::nullopt;
  }
  return "cannot replace " + file.string() + ": " + error.message();
}

void ReleaseRollback::Installed() {
  auto record = Read();
  // A second call must not set the count back to 1.
  if (!record || record->installed) return;
  record->installed = true;
  record->starts = 1;  // this start enters the new release
  try {
    Write(*record);
  } catch (const std::exception& error) {
    Log::Warning(std::string("[Rollback] cannot note the installed release: ") + error.what());
  }
}

bool ReleaseRollback::CountStart() {
  auto record = Read();
  if (!record || (!record->installed && !record->rollingBack)) return false;
  // With kStartsAllowed at 2: Installed notes 1, the next start finds 1 and saves 2, and the one
  // after finds 2 and rolls back.
  if (record->rollingBack || record->starts >= kStartsAllowed) {
    RollBack(record->rollingBack ? "its rollback was cut short"
                                 : "its process died before the script's Awake on " + std::to_string(record->starts) +
                                       " starts in a row");
    return true;
  }
  // Saved before the release runs, because a process that dies later could not record its own
  // start.
  ++record->starts;
  try {
    Write(*record);
  } catch (const std::exception& error) {
    Log::Warning(std::string("[Rollback] cannot count this start: ") + error.what());
  }
  return false;
}

void ReleaseRollback::RollBack(const std::string& reason) {
  auto record = Read();
  if (!record) return;
  try {
    // Must reach the disk before any file moves; a run killed from here on is then finished by
    // CountStart at the next start.
    record->rollingBack = true;
    Write(*record);
    std::error_code error;
    // The kept files of the release before, back under their names.
    std::set<std::string> restored;
    // The paths are gathered first, because renaming files away during the walk would change the
    // folders being walked.
    std::vector<fs::path> keptFiles;
    for (fs::recursive_directory_iterator walk(kept_, error), end; !error && walk != end; walk.increment(error)) {
      if (walk->is_regular_file(error)) keptFiles.push_back(walk->path());
    }
    for (const fs::path& kept : keptFiles) {
      const std::string name = kept.lexically_relative(kept_).generic_string();
      // Both stay for now: the record is needed if this run is cut short, and the manifest has its
      // own step below.
      if (name == kRecord || name == kKeptManifest) continue;
      fs::create_directories((data_ / name).parent_path(), error);
      fs::rename(kept, data_ / name, error);
      if (error) throw fs::filesystem_error("cannot restore", data_ / name, error);
      restored.insert(name);
    }
    // The new release's own files go.
    const fs::path manifest = record->manifest;
    // Reads the new release's manifest, so this must come before the kept manifest is renamed over
    // it. If a repeated run already finds the former manifest here, its names are in `previous`
    // and nothing is deleted.
    for (const std::string& name : ListedFiles(manifest)) {
      if (!Inside(name) ||
          std::find(record->previous.begin(), record->previous.end(), name) != record->previous.end())
        continue;
      for (const std::string& file : {name, name + Velmora::Core::AssetCollection::DesExt}) {
        // Errors are not checked: a leftover file of the new release does not stop the rollback.
        if (!restored.contains(file)) fs::remove(data_ / file, error);
      }
    }
    // The installed manifest before (none: the packaged release stands).
    const fs::path keptManifest = kept_ / std::string(kKeptManifest);
    // When `hadManifest` is set but the kept copy is gone, neither branch runs: an earlier,
    // interrupted run may have moved it back, and removing it would lose it.
    if (record->hadManifest && fs::exists(keptManifest, error)) {
      fs::rename(keptManifest, manifest, error);
      if (error) throw fs::filesystem_error("cannot restore", manifest, error);
    } else if (!record->hadManifest && !manifest.empty()) {
      fs::remove(manifest, error);
    }
    // Written before the kept folder goes: if the process dies between the two, the record is
    // still there and the rollback repeats.
    Engine::WriteFileAtomically(data_ / std::string(kRefusedFile), record->version);
    fs::remove_all(kept_, error);
    Engine::FlushFolder(data_);
    Log::Error("Release " + record->version + " is rolled back: " + reason);
  } catch (const std::exception& error) {
    Log::Error("Release " + record->version + " cannot be rolled back (" + reason + "): " + error.what());
  }
}

std::optional<std::string> ReleaseRollback::Refused() const {
  auto bytes = Engine::ReadWholeFile(data_ / std::string(kRefusedFile));
  // An empty file counts as no refused version.
  if (!bytes || bytes->empty()) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

void ReleaseRollback::ClearRefused() {
  std::error_code ignored;
  fs::remove(data_ / std::string(kRefusedFile), ignored);
}

void ReleaseRollback::Forget() {
  std::error_code ignored;
  fs::remove_all(kept_, ignored);
  ClearRefused();
}

void ReleaseRollback::ReachedAwake() {
  ReleaseRollback rollback(Velmora::Core::AssetBundleLoader::DownloadDir());
  const auto record = rollback.Read();
  // While an update is unfinished or a rollback is pending, the kept files are still needed, so
  // they stay.
  if (!record || !record->installed || record->rollingBack) return;
  std::error_code ignored;
  // The record goes with the folder, so later starts are no longer counted.
  fs::remove_all(rollback.kept_, ignored);
  Log::Info("Release " + record->version + " reached the script's Awake; the release before it is let go");
}

void ReleaseRollback::EndedCleanly() {
  ReleaseRollback rollback(Velmora::Core::AssetBundleLoader::DownloadDir());
  auto record = rollback.Read();
  if (!record || !record->installed || record->rollingBack || record->starts == 0) return;
  // The next start is counted as 1 again, so only starts in a row without a clean end add up to a
  // rollback.
  record->starts = 0;
  try {
    rollback.Write(*record);
  } catch (const std::exception& error) {
    Log::Warning(std::string("[Rollback] cannot note the clean end: ") + error.what());
  }
}

void ReleaseRollback::FailedToStart(const std::string& reason) {
  ReleaseRollback rollback(Velmora::Core::AssetBundleLoader::DownloadDir());
  const auto record = rollback.Read();
  // Before Installed, the failing script is not the new release's, so there is nothing to undo.
  if (!record || !record->installed) return;
  rollback.RollBack("its script cannot start: " + reason);
}

}  // namespace App
