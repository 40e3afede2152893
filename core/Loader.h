#pragma once
// The loader: how the game script and the host's behaviours get resources.
//
// A caller names a resource by a short path, a folder of the table below plus a
// name and an extension ("Configs/" + "level/Stage.1" + ".json"). From it the
// loader derives the bundle to open and the asset name inside it, opens the
// bundle through the bundle loader (with its dependencies), takes the asset out
// at once or on a later frame, and keeps object templates, audio clips and
// sprite atlases in its cache so that repeated requests do not reopen bundles.
//
// Naming rules, for a path P:
//   bundle  AssetBundlePrefix + P up to its last ".", every other "." made "_",
//           lower-cased: "Configs/level/Stage.1.json" -> "app/configs/level/stage_1".
//           The bundle loader then walks up the "/" segments to the deepest name
//           the manifest knows, so one bundle may serve a whole folder. A path
//           without any "." is taken whole (there is no extension to cut).
//           When the caller names a bundle B: AssetBundlePrefix + B, B unchanged.
//   asset   (AssetRoot + P) lower-cased: "assets/app/configs/level/stage.1.json".
//
// The path fields are statics that the script may change at any time; every
// load reads them anew. They and the rest of the loader's static state live in
// one record, LoaderState, owned with the host's other state (see
// engine/scene/HostState.h). Nearly everything is static; the Loader behaviour
// (placed by the start-up on the persistent object "Game") supplies the two
// housekeeping timers and runs the asynchronous loads as its routines.
//
// Errors: a miss is null (LoadSprite: the empty sprite), with no log line of the
// loader's own; the bundle loader's lines tell which bundle failed. While bundles
// are not in use (AssetBundleLoader::IsUsing false) every load by path is null
// at once. Lines the loader itself writes: the warning
// "Fail to atlasRequested: <tag>" when the engine asks for an atlas it cannot
// find, and the warning for an asynchronous load while no Loader behaviour
// exists (see Load).
//
// Folders: "the data folder" and "the packaged folder" are the bundle loader's
// (AssetBundleLoader::DownloadDir and Dir, which start as the settings'
// dataFolder and packagedFolder), read on each use, so a script that moves them
// moves the web cache and the video files with the bundles.
// Web loads fetch files through the shared network service (net/Network.h) into
// the web cache, the folder WebCache inside the data folder (see ToPath).
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/LoaderCacheManager.h"
#include "engine/assets/AssetType.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/HostState.h"
#include "engine/scene/Object.h"

namespace Engine {
class AssetBundle;
class AudioClip;
class Font;
class Material;
class ObjectTemplate;
class SceneObject;
class Sprite;
class SpriteAtlas;
class Texture2D;
template <class T>
class TypeBinder;
}  // namespace Engine

namespace Velmora {

class Loader;

// The loader's static state with its defaults; Loader's static members below
// are references into it.
struct LoaderState {
  std::string AssetBundlePrefix = "app/";  // of every bundle name; also what Free releases
  std::string AssetRoot = "Assets/App/";   // of every asset name inside a bundle
  std::string PathOfPrefab = "Prefabs/";
  std::string PathOfText = "Configs/";
  std::string PathOfBinary = "Configs/";
  std::string PathOfFont = "Fonts/";
  std::string PathOfAudio = "Audios/";
  std::string PathOfMaterial = "Publics/Materials/";
  std::string PathOfSpriteAtlas = "Atlas/";
  std::string PathOfSprite = "Arts/";
  std::string PathOfTexture2D = "Arts/";
  std::string WebCache = "WebCache";  // the web-cache folder inside the data folder

  LoaderCacheManager cacheManager;
  std::shared_ptr<Engine::Sprite> emptySprite;  // made on first request
  Engine::Ref<Loader> _inst;                    // the current behaviour
  bool _inited = false;                         // Init has run
  uint32_t atlasRequestSubscription = 0;        // Init's, while _inited

  LoaderState() = default;
  LoaderState(const LoaderState&) = delete;
  LoaderState& operator=(const LoaderState&) = delete;
  ~LoaderState();  // undoes Init's atlas-request subscription
};

class Loader : public Engine::Behaviour {
 public:
  static constexpr const char* kTypeName = "Velmora.Loader";
  // Scene fields: intervalOfUnloadBundle, intervalOfUnloadAssets, useGC.
  static void Bind(Engine::TypeBinder<Loader>& type);

  // The loader's state record (defaults and fields in LoaderState above).
  static LoaderState& state() { return Engine::HostState::Record<LoaderState>(); }

  // --- Paths (read by every load) ----------------------------------------------

  static inline std::string& AssetBundlePrefix = state().AssetBundlePrefix;
  static inline std::string& AssetRoot = state().AssetRoot;
  static inline std::string& PathOfPrefab = state().PathOfPrefab;
  static inline std::string& PathOfText = state().PathOfText;
  static inline std::string& PathOfBinary = state().PathOfBinary;
  static inline std::string& PathOfFont = state().PathOfFont;
  static inline std::string& PathOfAudio = state().PathOfAudio;
  static inline std::string& PathOfMaterial = state().PathOfMaterial;
  static inline std::string& PathOfSpriteAtlas = state().PathOfSpriteAtlas;
  static inline std::string& PathOfSprite = state().PathOfSprite;
  static inline std::string& PathOfTexture2D = state().PathOfTexture2D;
  static inline std::string& WebCache = state().WebCache;  // the web-cache folder inside the data folder

  // The naming rules above.
  static std::string GetBundleName(const std::string& path,
                                   const std::optional<std::string>& assetBundleName = std::nullopt);
  static std::string GetAssetName(const std::string& path);

  // --- The generic load --------------------------------------------------------

  // Without `async`: the asset of type T at `path`, or nullptr.
  // With `async`: opens the bundle now, takes the asset on a later frame in a
  // routine of the Loader behaviour, then calls `async` with it (nullptr when the
  // bundle lacks it); returns nullptr at once. `async` is never called when the
  // bundle cannot be opened or bundles are not in use, nor when the behaviour is
  // inactive (the engine logs that) or destroyed or deactivated before the load
  // completes. While no Loader behaviour exists, one warning naming the path is
  // logged and `async` is never called: the same silence as a bundle that does not
  // open, made visible.
  template <class T>
  static std::shared_ptr<T> Load(const std::string& path,
                                 const std::optional<std::string>& assetBundleName = std::nullopt,
                                 std::function<void(std::shared_ptr<T>)> async = nullptr) {
    if (!async) return std::dynamic_pointer_cast<T>(LoadAsset(path, assetBundleName, T::kAssetType));
    LoadAssetAsync(path, assetBundleName, T::kAssetType,
                   [async = std::move(async)](std::shared_ptr<Engine::Object> asset) {
                     async(std::dynamic_pointer_cast<T>(asset));
                   });
    return nullptr;
  }

  // --- Typed loads (extensions are given with their leading ".") ---------------

  // PathOfPrefab + name + ".prefab"; cached with life 0 (a miss too).
  static std::shared_ptr<Engine::ObjectTemplate> LoadPrefab(const std::string& name);
  // A copy of LoadPrefab(name) (see the next form), or nullptr.
  static Engine::SceneObject* LoadGameObject(const std::string& name, Engine::SceneObject* parent = nullptr);
  // A copy of `prefab` named with the part of `name` after its first "/" (all of it
  // without one), under `parent` with its local pose when given; nullptr for no template.
  static Engine::SceneObject* LoadGameObject(const std::shared_ptr<Engine::ObjectTemplate>& prefab,
                                             const std::string& name, Engine::SceneObject* parent = nullptr);
  // As LoadGameObject(name, parent), the template from the cache at once or else
  // loaded asynchronously (then cached with life 0). `onLoaded` gets the copy, or
  // nullptr when the bundle lacks the template; it is never called when the bundle
  // cannot be opened (see Load).
  static void LoadGameObjectAsync(const std::string& name, Engine::SceneObject* parent,
                                  std::function<void(Engine::SceneObject*)> onLoaded);

  // PathOfText + name + extension: the text, nullopt on a miss.
  static std::optional<std::string> LoadText(const std::string& name, const std::string& extension);
  // PathOfBinary + name + extension: the text resource's bytes, nullopt on a miss.
  static std::optional<std::vector<uint8_t>> LoadBinary(const std::string& name, const std::string& extension);
  // PathOfFont + name + extension.
  static std::shared_ptr<Engine::Font> LoadFont(const std::string& name, const std::string& extension);
  // PathOfAudio + name + extension; cached with life 0 (a miss too).
  static std::shared_ptr<Engine::AudioClip> LoadAudio(const std::string& name, const std::string& extension);
  // PathOfMaterial + name + ".mat".
  static std::shared_ptr<Engine::Material> LoadMaterial(const std::string& name);

  // PathOfSpriteAtlas + name + ".spriteatlas"; cached with life -1. A miss is
  // remembered too: later calls answer nullptr without opening a bundle until
  // ClearCache. A found atlas joins the behaviour's _spriteAtlas list.
  static std::shared_ptr<Engine::SpriteAtlas> LoadSpriteAtlas(const std::string& name);
  // Never nullptr. A name beginning with "ui" or "icon" (plain prefix test) and
  // holding a "/" is looked up in an atlas first: "ui/common/btn_ok" is the sprite
  // "btn_ok" of the atlas "ui_common" (the extension is not used). When that atlas
  // loads, its answer is final (the empty sprite if it lacks the sprite). Otherwise,
  // and for every other name (including "ui..." / "icon..." names without "/"), the
  // loose sprite PathOfSprite + name + extension; the empty sprite when missing.
  static std::shared_ptr<Engine::Sprite> LoadSprite(const std::string& name, const std::string& extension);
  // The shared sprite "empty": the built-in white texture, rect (0, 0, 4, 4),
  // pivot (0.5, 0.5), default pixels per unit; made on first request.
  static std::shared_ptr<Engine::Sprite> LoadEmptySprite();

  // PathOfTexture2D + name + extension.
  static std::shared_ptr<Engine::Texture2D> LoadTexture2D(const std::string& name, const std::string& extension);
  // A 4 x 4 ARGB32 texture without mipmaps that the image decoder (PNG, JPEG)
  // then resizes and fills; returned whether or not decoding succeeded.
  static std::shared_ptr<Engine::Texture2D> LoadTexture2D(std::span<const uint8_t> bytes);
  // data folder + "/video/" + name + extension if that file exists, else the
  // packaged folder + the same (unchecked). Joined by plain concatenation.
  static std::string LoadVideoURL(const std::string& name, const std::string& extension);

  // --- Web loads ---------------------------------------------------------------
  //
  // A web file is cached by its URL path: the part of the URL from the first "/"
  // at or after index 8 (past "http://" or "https://" and the host), query
  // included. Scheme and host are not part of the name, so two hosts serving the
  // same path share one cache file. Cached files never expire. A download is
  // written whole and atomically (a crash never leaves a partial cache file) and
  // only after it succeeded: a failed download writes nothing and reaches `fail`
  // with the network service's message, as does a cache file that cannot be
  // written (after a warning "[Loader] cannot write the web cache file ...").
  // `success` and `fail` may be empty.

  using PathCallback = std::function<void(const std::string& path)>;
  using FailCallback = std::function<void(const std::string& error)>;

  // The web-cache file for `uri`: data folder / WebCache / escaped URL path. The
  // path is UTF-8 percent-encoded (every byte but A-Z a-z 0-9 - . _ becomes %XX
  // with upper-case digits, "/" and "~" included), so it is one file name. A name
  // longer than 200 bytes keeps its first 160 and ends in "~" + the MD5 of the
  // whole escaped name. A URL without a "/" after the host is cached as its root
  // ("/", plus any query).
  static std::string ToPath(const std::string& uri);
  // True: the file was cached and `success` has been called with its path before
  // the return. False: a download was started; `success` gets the path once the
  // file is written.
  static bool LoadFromWeb(const std::string& uri, PathCallback success, FailCallback fail);
  // As LoadFromWeb; then `success` gets LoadTexture2D(the cached file's bytes),
  // a texture whether or not the bytes decode.
  static void LoadTexture2DFromWeb(const std::string& uri,
                                   std::function<void(std::shared_ptr<Engine::Texture2D>)> success, FailCallback fail);
  // As LoadFromWeb; then the cached file is opened as a single bundle file under
  // `bundleName` (AssetBundleLoader::LoadFromFile) and `success` gets the bundle
  // (nullptr when it does not open).
  static bool LoadFromWeb(const std::string& uri, const std::string& bundleName,
                          std::function<void(Engine::AssetBundle*)> success, FailCallback fail);

  // --- Housekeeping ------------------------------------------------------------

  // Once per process, or again after a fresh host state (later calls do nothing):
  // answers the engine's atlas requests with LoadSpriteAtlas, and creates the
  // WebCache folder in the data folder.
  static void Init();
  // When bundles are in use and the last bundle open is at least keepTime seconds
  // back, unloads every open bundle whose name starts with AssetBundlePrefix,
  // keeping the assets already taken from them.
  static void Free(float keepTime);
  // Empties the cache and the behaviour's _spriteAtlas list.
  static void ClearCache();
  // "Android": the platform bundle's name and the version query's platform.
  static std::string GetPlatform() { return "Android"; }
  // A full collection of the script runtime (Engine::GarbageCollection; nothing
  // happens while no runtime has installed its collector).
  void GC();

  // The current behaviour, or nullptr.
  static Loader* instance() { return state()._inst.get(); }
  // The loader's cache (for tests and diagnostics).
  static LoaderCacheManager& cache() { return state().cacheManager; }

  // --- The behaviour -----------------------------------------------------------

  float intervalOfUnloadBundle = 3;   // seconds between Free(3) passes; <= 0: none
  float intervalOfUnloadAssets = 60;  // seconds between unused-resource passes; <= 0: none
  bool useGC = false;                 // end each unused-resource pass with GC()
  // The atlases loaded so far: set from the cache when the behaviour is created,
  // extended by LoadSpriteAtlas, emptied by ClearCache. Holding them here keeps
  // them alive through the unused-resource pass.
  std::vector<std::shared_ptr<Engine::SpriteAtlas>> _spriteAtlas;

 protected:
  // Becomes the current behaviour, takes the cached atlases, then Init().
  void Awake() override;
  // Schedules the passes; the intervals are read here, so later changes apply at the next activation.
  void OnEnable() override;
  void OnDisable() override;  // cancels both passes
  void OnDestroy() override;  // stops being the current behaviour

 private:
  static std::shared_ptr<Engine::Object> LoadAsset(const std::string& path,
                                                   const std::optional<std::string>& assetBundleName,
                                                   Engine::AssetType type);
  static void LoadAssetAsync(const std::string& path, const std::optional<std::string>& assetBundleName,
                             Engine::AssetType type, std::function<void(std::shared_ptr<Engine::Object>)> done);
  static Engine::AssetBundle* OpenBundle(const std::string& path, const std::optional<std::string>& assetBundleName);
  void UnloadIdleBundles();
  void UnloadUnusedAssets();
};

}  // namespace Velmora
