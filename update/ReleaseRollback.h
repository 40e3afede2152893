#pragma once
// Keeps the release before an update until the new release's script has
// reached Awake once, and goes back to it when the new one cannot start.
//
// All of it lives in the data folder, beside what the update flow writes:
// - kKeptFolder: the files of the release before that the update replaced
//   (moved there whole, under their names, the first time one is replaced), the
//   installed manifest before the update (kKeptManifest), and the record
//   kRecord (JSON): the new version, the names the release before lists,
//   whether the new release is installed and how many starts it has had
//   without reaching Awake.
// - kRefusedFile: a version that was rolled back; the update flow does not
//   fetch it again until the server names a newer one.
//
// The steps, in the order of an update: Begin (before the first file changes),
// SetAside (each file about to be replaced), Installed (once the new installed
// manifest is saved: that start is the new release's first), CountStart (at
// each start, before anything is read), ReachedAwake (the script started: the
// kept files go). A record that is not yet installed is an update still going
// on (a killed run continues it): its starts do not count.
//
// Rolling back (the start after two in a row that died before Awake, or
// FailedToStart): the kept
// files are moved back, the new release's files that the release before does
// not list are removed, the installed manifest before is put back (or removed,
// when there was none: the packaged release stands), the version is refused,
// then the kept folder goes; one error line "Release {version} is rolled back:
// {reason}". A run killed meanwhile rolls back again at the next start.
// Main thread only.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace App {

class ReleaseRollback {
 public:
  static constexpr std::string_view kKeptFolder = ".velmora-previous";
  static constexpr std::string_view kRecord = "release.json";
  static constexpr std::string_view kKeptManifest = "installed-manifest";
  static constexpr std::string_view kRefusedFile = ".velmora-refused";
  // Starts in a row that died before Awake, after which the next start rolls back.
  static constexpr int kStartsAllowed = 2;

  explicit ReleaseRollback(std::filesystem::path dataFolder);

  // Before an update to `version` changes the data folder. `manifest` is the
  // installed manifest's path (copied aside when it exists) and `previous` the
  // data files the release before lists. An update that was not confirmed yet
  // keeps its record: the release before it stays the one to go back to.
  void Begin(const std::string& version, const std::filesystem::path& manifest,
             const std::vector<std::string>& previous);
  // Takes `file` (inside the data folder) out of the way of its replacement:
  // into the kept folder when the release before lists it and none of that
  // name is kept yet, else removed. The reason when the folder refuses.
  std::optional<std::string> SetAside(const std::filesystem::path& file);
  void Installed();
  // Counts this start; rolls back (true) when the release has had its starts.
  bool CountStart();
  void RollBack(const std::string& reason);
  // The refused version, if any; ClearRefused forgets it.
  std::optional<std::string> Refused() const;
  void ClearRefused();
  // Removes the kept folder and the refused version (a fresh installation).
  void Forget();

  // For the script host and the app, on the current data folder
  // (Core::AssetBundleLoader::DownloadDir()). EndedCleanly: the process ends by
  // itself (not killed, not crashed), so this start is no death before Awake.
  static void ReachedAwake();
  static void FailedToStart(const std::string& reason);
  static void EndedCleanly();

 private:
  struct Record;
  std::optional<Record> Read() const;
  void Write(const Record& record) const;

  std::filesystem::path data_;
  std::filesystem::path kept_;
};

}  // namespace App
