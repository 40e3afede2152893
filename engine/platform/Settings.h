#pragma once
// The app's one settings record: everything a shipped app must be able to change
// without a rebuild, read from one JSON file plus "name=value" command-line overrides.
//
// The record is a plain struct; every field has its default right here, and one
// list of field names (NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT, at the top
// of Settings.cpp) maps it to JSON under the field's own name. To add a setting: add
// the field with its default, add its name to that list, and give a whole-number field its range in
// kWholeNumbers (Settings.cpp; without one it takes any int) or, if some values of
// another field are unusable, add a check to ValueProblems there. A field missing
// from the list shows up as an "unknown field" warning as soon as a file or an
// override names it.
//
// Loading is strict where a mistake would go unnoticed and soft elsewhere:
// - an unknown name (in the file or an override) is one warning naming it, then ignored;
// - a value of the wrong kind or out of range is one error line naming the field,
//   what it accepts (a whole-number field its range) and where the value came from
//   (the file, or "command line"), and Load fails; a number too large for any
//   number type (1e400) is such a value too, not a broken file;
// - a name given twice in the file is one warning; the last value counts;
// - the file must be one JSON object, in a regular file; comments (// and /* */) are allowed.
// Relative folders and files are relative to the working folder, not to the file.
// Main thread only.

#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/platform/Device.h"

namespace Engine {

struct Settings {
  // Resources shipped inside the app; read only.
  std::string packagedFolder = "packaged";
  // Resources brought up to date by downloads; written by the updater.
  std::string dataFolder = "data";
  // The preference store; "" means "prefs.json" beside (not inside) dataFolder, so
  // that wiping the downloaded resources keeps the player's preferences.
  std::string preferencesFile;
  std::string applicationIdentifier = "com.velmora.host";
  // A SystemLanguage name such as "English" (any letter case); "" = from the locale.
  std::string systemLanguage;
  int screenWidth = 1280;  // pixels, at least 1
  int screenHeight = 720;
  // Seconds, or SleepTimeout::NeverSleep (-1) / SleepTimeout::SystemSetting (-2).
  int sleepTimeout = SleepTimeout::SystemSetting;
  int frameRate = 30;  // frames per second the app paces itself to, at least 1
  // The first key of the describe files beside the data files: exactly 4 printable
  // ASCII characters, the same for the packer that writes them and the app that reads them.
  std::string describeFirstKey = "Vm0r";
  // A PEM file of the certificate authorities that web requests trust; "" = the
  // system's store. When set it replaces the system store (it does not add to it).
  std::string caBundle;
  // The Ed25519 public key that the remote manifest of every update must be signed
  // with: the PEM text itself (it begins with "-----BEGIN") or the path of a PEM file.
  // "" = answers are not checked. See update/ReleaseSignature.h.
  std::string releasePublicKey;
  // The most bytes the update server's answer to the version query may have; a
  // longer answer is refused (RemoteError) as soon as it passes this, unread.
  int versionAnswerLimit = 4 << 20;
  // The Java class path (folders and jars, ':' between them) of the JVM that the
  // Java bridge starts on its first call; "" = the JVM's default, the working folder.
  std::string javaClassPath;
  // The host activity class, relative to applicationIdentifier: the Java side of
  // the app is the class "<applicationIdentifier>.<activityClassName>".
  std::string activityClassName = "MainActivity";
  // The game script's project name: start-up loads "script/<scriptProject>.dll"
  // (a .bytes resource under the loader's binary path) and calls its entry type
  // "<scriptProject>.Game". Identifier parts joined by ".", such as "Studio.Puzzle".
  std::string scriptProject = "ZarelProject";
  // The file downloader of the update gives up an attempt that receives fewer
  // than this many bytes per second, averaged over its stall window (60 s); 0
  // gives up only when no byte at all arrives for that long.
  int downloadMinBytesPerSecond = 1024;
  // The longest describe file the update downloads; one that runs longer is
  // cut off at this many bytes and the attempt fails. At least 1.
  int describeFileMaxBytes = 16 << 20;
  // When the version query gets no answer at all (no connection, a connection
  // error, a time-out; not a refused or bad answer) and the installed manifest
  // records a completed update, enter the game with the installed release
  // instead of showing the error panel.
  bool offlineStart = false;
  // With releasePublicKey set, follow a signed answer whose version is lower
  // than the installed one; false refuses it (RemoteVersionError).
  bool allowDowngrade = false;
  // How many data files (each with its describe file) the update downloads at
  // the same time. 1..64.
  int downloadConcurrency = 6;
  // The pointer axes "Mouse X" and "Mouse Y" are the frame's pointer movement in
  // pixels times this.
  float mouseAxisSensitivity = 0.1f;

  // preferencesFile, or "prefs.json" in the folder that holds dataFolder
  // ("data" -> "prefs.json", "/var/game/data/" -> "/var/game/prefs.json").
  std::filesystem::path preferencesPath() const;

  // Defaults, then `file` (skipped when the path is empty; named but missing is an
  // error), then `overrides` in order, each "name=value". An override's value is
  // parsed as JSON when it parses (frameRate=60 is a number), else taken as text
  // (dataFolder=/tmp/x); a text field always takes the text as written unless it is
  // a quoted JSON string. nullopt after logging every problem found.
  [[nodiscard]] static std::optional<Settings> Load(const std::filesystem::path& file,
                                                    std::span<const std::string> overrides);

  // Every field's name as the file and the overrides spell it, sorted (for --help).
  static std::vector<std::string> FieldNames();

  // The record the app runs with; the defaults until Install is called.
  static const Settings& Current();
  static void Install(Settings settings);

  // Sets Device from the record: the language (when not empty), the application
  // identifier, the screen size and the sleep time-out.
  void ApplyToDevice() const;
};

// The record as JSON under each field's own name, and back (a missing field keeps its default).
void to_json(nlohmann::json& json, const Settings& settings);
void from_json(const nlohmann::json& json, Settings& settings);

}  // namespace Engine
