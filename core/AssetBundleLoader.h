#pragma once
// The process-wide owner of the engine's resource bundles.
//
// The loader knows the two folders that hold resource files (the read-only
// packaged folder `dir` and the writable data folder `downloadDir`), starts the
// asset collection with the list of data files, reads the bundle manifest from
// the platform bundle, resolves a requested name to a name the manifest knows,
// opens bundles together with all their dependencies and keeps every open
// bundle in `abMap` until UnLoad / UnLoadAll. It also opens single bundle files
// from the data folder, plain or scrambled (bundles fetched from the web).
//
// Names. Bundle names are lower-case "/" paths ("app/ui/shop"). Load lower-cases
// the request and cuts trailing segments until it reaches a known name:
// App/UI/Shop/Main opens app/ui/shop when that is the deepest known name. When no
// prefix is known the first segment ("app") is used, after a warning
// "[AssetBundleLoader] <request> has no name!"; that segment then stays known
// (with the manifest's answer as its dependencies), so later unresolved names
// under it resolve to it silently. LoadFromFile and abMap use names exactly.
//
// Dependencies. Each name's full dependency list is asked from the manifest once
// and kept in `abNames`. A dependency that failed to open is recorded in `abMap`
// with an empty handle and never tried again; a requested bundle that failed is
// tried again on every Load of it.
//
// Log lines: every open through the collection and every single-file open logs
// "[AssetBundleLoader] <name> -> <instance id>" (0 when nothing opened) as
// information: a failed open answers null and is not an error of the loader (the
// engine logs its own error line for damaged bytes). "has no name!" is a warning.
// A start-up without a usable manifest is one error line (see Startup).
//
// Single-file forms (LoadFromFile), told apart by the file's first line (ending
// at LF, CR or CR LF):
//   scrambled: the line is not empty and holds a "*": those H ASCII bytes are the
//              key; the bundle is bytes H + 1 .. end, each XOR key[j % H]. The
//              whole file is read and the bundle opened from memory.
//   plain:     anything else: the bundle starts at byte (UTF-8 byte count of the
//              requested bundle name) + 1 and is opened in place; the first line
//              itself is not compared with the name.
//
// Ownership: open bundles belong to the engine; the maps hold Ref handles, so an
// entry whose bundle other code unloaded counts as empty. The manifest is an
// asset the loader shares. Main thread only; every open is a synchronous engine call.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/AssetCollection.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetBundleManifest.h"
#include "engine/scene/HostState.h"
#include "engine/scene/Object.h"

namespace Velmora::Core {

class AssetBundleLoader;

// The bundle loader's static state with its defaults; AssetBundleLoader's static
// members below are references into it.
struct BundleLoaderState {
  std::unique_ptr<AssetBundleLoader> _inst;  // made on first use of Instance
  bool IsUsing = false;
  std::string Platform;
  std::string Version;
  float loadTime = 0;

  BundleLoaderState() = default;
  BundleLoaderState(const BundleLoaderState&) = delete;
  BundleLoaderState& operator=(const BundleLoaderState&) = delete;
  ~BundleLoaderState();  // out of line: AssetBundleLoader is complete there
};

class AssetBundleLoader {
 public:
  using BundleMap = std::map<std::string, Engine::Ref<Engine::AssetBundle>>;

  // --- The instance and the static status -------------------------------------

  // The state record (the instance and the status, BundleLoaderState above).
  static BundleLoaderState& state() { return Engine::HostState::Record<BundleLoaderState>(); }

  // The single instance; created on first use with dir = Settings::Current().packagedFolder
  // and downloadDir = Settings::Current().dataFolder, and kept in the state record
  // (so a fresh record, engine/scene/HostState.h, builds it anew from the settings
  // then in force; open bundles are not unloaded by that: the engine keeps them).
  static AssetBundleLoader& Instance();
  // The instance's `dir` (packaged, read-only folder) and `downloadDir` (data folder).
  static const std::string& Dir() { return Instance().dir; }
  static void SetDir(std::string value) { Instance().dir = std::move(value); }
  static const std::string& DownloadDir() { return Instance().downloadDir; }
  static void SetDownloadDir(std::string value) { Instance().downloadDir = std::move(value); }

  // Whether the app works from bundles at all; the update flow sets it before its version check.
  static inline bool& IsUsing = state().IsUsing;
  // Name of the platform bundle that holds the manifest ("Android", from Loader::GetPlatform);
  // empty until the update flow sets it.
  static inline std::string& Platform = state().Platform;
  // The resource version in force; set by the update flow, kept for the script.
  static inline std::string& Version = state().Version;
  // Engine time of the last open attempted through the collection, or of the last
  // successful single-file open; 0 until then.
  static float LoadTime() { return state().loadTime; }

  // --- Folders -----------------------------------------------------------------

  // downloadDir/filename if that file exists, else dir/filename if it exists, else
  // nullopt: downloaded files take precedence over packaged ones.
  std::optional<std::string> SearchFile(const std::string& filename) const;
  // downloadDir when isDownload, else dir.
  const std::string& GetPath(bool isDownload) const { return isDownload ? downloadDir : dir; }

  // --- Names -------------------------------------------------------------------

  // The walk of Names above, the one the packer follows too: `bundleName` ASCII
  // lower-cased, then cut at its last "/" while `isKnown` refuses it and a cut is
  // left. The answer is the last name tried; when `isKnown` refuses even that one,
  // no name on the way is known.
  static std::string WalkUpBundleName(std::string_view bundleName,
                                      const std::function<bool(const std::string&)>& isKnown);

  // --- Start-up ----------------------------------------------------------------

  // Replaces the asset collection with a new one started on `files` (data-file paths,
  // in update-manifest order), reads the manifest from the platform bundle (its binary
  // form "AssetBundleManifest.bin" when present and sound, else the JSON
  // "AssetBundleManifest"; the bundle is unloaded again right after, keeping the
  // manifest), resets the known names to
  // the manifest's, then calls `onLoaded` (may be empty). All within this call.
  // When the platform bundle cannot be opened or holds no manifest: one error line
  // naming the platform bundle and the data files read; `manifest` stays empty, so
  // every Load answers null; `onLoaded` is still called. `abMap` is left alone.
  void Startup(const std::vector<std::string>& files, const std::function<void()>& onLoaded = {});

  // Stores `dependencies` (may be empty: then it has none) as the full dependency list
  // of `bundleName`, making it a known name.
  void SetDependencies(const std::string& bundleName, std::vector<std::string> dependencies);

  // --- Opening and closing -----------------------------------------------------

  // Opens the bundle that `bundleName` resolves to, after every dependency that has
  // no entry in abMap yet. A bundle already open is answered at once without looking
  // at dependencies, unless forceCheckDependencies. nullptr before a successful
  // Startup, or when the bundle cannot be opened. `loads`, if given, receives every
  // bundle this call opened or tried to open (failures as empty handles).
  Engine::AssetBundle* Load(const std::string& bundleName, bool forceCheckDependencies = false,
                            BundleMap* loads = nullptr);

  // Opens a single bundle file (see the forms above) and keeps it under `bundleName`
  // exactly. A bundle already open under that name is answered whatever `filename`
  // says. `filename` is taken as is when it already lies in downloadDir (whole path
  // segments compared), else inside downloadDir. nullptr, without a log line, for an empty filename or a missing file.
  Engine::AssetBundle* LoadFromFile(const std::string& bundleName, const std::string& filename);

  // Unloads the open bundle `bundleName` resolves to and forgets it: 1. Otherwise 0;
  // the empty record of a failed open stays. unloadAllLoadedObjects also destroys the
  // assets already taken from the bundle.
  int32_t UnLoad(const std::string& bundleName, bool unloadAllLoadedObjects);
  // Unloads and forgets every open bundle whose name starts with `dir` (every one for
  // std::nullopt); records of failed opens stay. Returns how many were unloaded.
  int32_t UnLoadAll(const std::optional<std::string>& dir, bool unloadAllLoadedObjects);

  // --- State (public for tests and tools; other code goes through the members above) ---

  std::string dir;          // packaged folder
  std::string downloadDir;  // data folder
  // From the platform bundle at the end of Startup; nullptr before (or when it failed).
  std::shared_ptr<Engine::AssetBundleManifest> manifest;
  // Known names -> full dependency list; nullopt while not yet asked from the manifest.
  std::unordered_map<std::string, std::optional<std::vector<std::string>>> abNames;
  // Bundles opened so far by name; an empty handle records a failed open.
  BundleMap abMap;
  // The describe-file index; created by Startup (nullptr before).
  std::unique_ptr<AssetCollection> assetCollection;

 private:
  AssetBundleLoader();

  void LoadAssetBundleManifest(const std::vector<std::string>& files);
  // Opens through the collection, logs the outcome and sets LoadTime.
  Engine::AssetBundle* LoadAssetBundle(const std::string& bundleName);
  // The known name a request resolves to (see Names above).
  std::string GetName(const std::string& bundleName);
};

}  // namespace Velmora::Core
