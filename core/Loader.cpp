/*
 * Turns short resource paths into bundle and asset names, takes the assets out of their bundles,
 * and stores web downloads as local files. Typed loads build a path from a folder setting and go
 * through Load to LoadAsset or LoadAssetAsync, which both open the bundle with OpenBundle.
 * Templates, clips and atlases pass through the cache in the shared LoaderState; texts, fonts,
 * materials and loose sprites are fetched anew on each call. The behaviour adds what static code
 * lacks: routines for asynchronous loads, timers for the unload passes, and a list that holds
 * atlases. Awake must have run before an asynchronous load can start.
 */
#include "core/Loader.h"

#include <filesystem>
#include <system_error>

#include "core/AssetBundleLoader.h"
#include "core/utils/HashUtil.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetStore.h"
#include "engine/assets/AudioClip.h"
#include "engine/assets/BuiltIn.h"
#include "engine/assets/Font.h"
#include "engine/assets/ImageDecoder.h"
#include "engine/assets/Material.h"
#include "engine/assets/Sprite.h"
#include "engine/assets/SpriteAtlas.h"
#include "engine/assets/SpriteAtlasManager.h"
#include "engine/assets/TextAsset.h"
#include "engine/platform/AsciiCase.h"
#include "engine/platform/FileSystem.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/GarbageCollection.h"
#include "engine/scene/Log.h"
#include "engine/scene/ObjectTemplate.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Time.h"
#include "engine/scene/TypeRegistry.h"
#include "net/Network.h"

namespace Velmora {

namespace {

using Core::AssetBundleLoader;

// Waits for the engine's asynchronous load, then hands its asset on.
Engine::Routine AwaitAsset(std::shared_ptr<Engine::AssetBundleRequest> request,
                           std::function<void(std::shared_ptr<Engine::Object>)> done) {
  // Both parameters are taken by value, so the coroutine frame owns the request and the callback
  // after the caller has returned. References would dangle at the first suspension.
  co_await request;
  done(request->asset());
}

// Web-cache names: escaped URL paths, shortened past this many bytes (file
// systems allow 255) to a prefix and a digest of the whole name.
constexpr size_t kMaxCacheName = 200;
// Must stay well below kMaxCacheName: 160 bytes plus "~" leave 39 bytes for the digest before a
// shortened name would pass 200 itself.
constexpr size_t kCacheNamePrefix = 160;

// UTF-8 percent-encoding of every byte but A-Z a-z 0-9 - . _; "/" and "~" are
// escaped too, so a name is one path segment and "~" only ever marks a digest.
std::string EscapeCacheName(std::string_view text) {
  // Upper-case digits are part of the cache file names; changing their case would orphan files
  // already cached on a case-sensitive file system.
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Three bytes per input byte is the worst case, every byte escaped, so the string does not grow
  // again in the loop.
  out.reserve(text.size() * 3);
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_') {
      out += static_cast<char>(c);
    } else {
      // The high four bits give the first digit and the low four the second: "/" is 0x2F, so it
      // becomes "%2F". The loop variable is unsigned because a negative char from a byte of 0x80
      // or more would index before the table.
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

constexpr float kKeepBundlesSeconds = 3;  // the idle pass's keep time, whatever its interval
constexpr float kTemplateLife = 0;        // templates and clips: until the next unused-resource pass
constexpr float kAtlasLife = -1;          // atlases: until ClearCache

}  // namespace

void Loader::Bind(Engine::TypeBinder<Loader>& type) {
  type.Field("intervalOfUnloadBundle", &Loader::intervalOfUnloadBundle)
      .Field("intervalOfUnloadAssets", &Loader::intervalOfUnloadAssets)
      .Field("useGC", &Loader::useGC);
}

// Subscribed only if Init ran on this record. A fresh record starts with _inited false and
// subscribes again, so a subscription left behind would answer each atlas request a second time.
LoaderState::~LoaderState() {
  if (_inited) Engine::SpriteAtlasManager::RemoveAtlasRequested(atlasRequestSubscription);
}

// --- Naming -------------------------------------------------------------------

std::string Loader::GetBundleName(const std::string& path, const std::optional<std::string>& assetBundleName) {
  // A name given by the caller gets the prefix but no lower-casing and no dot replacement, so it
  // must already be spelled as the bundle is.
  if (assetBundleName) return AssetBundlePrefix + *assetBundleName;
  std::string stem = path.substr(0, path.rfind('.'));  // npos: the whole path
  for (char& c : stem)
    if (c == '.') c = '_';
  // Only the stem is lowered. The prefix goes in exactly as set, which keeps it equal to the one
  // Free passes to UnLoadAll.
  return AssetBundlePrefix + Engine::AsciiLower(stem);
}

// Unlike the bundle name, this lowers the root as well and keeps the extension with its dots.
std::string Loader::GetAssetName(const std::string& path) { return Engine::AsciiLower(AssetRoot + path); }

// --- The generic load ---------------------------------------------------------

Engine::AssetBundle* Loader::OpenBundle(const std::string& path, const std::optional<std::string>& assetBundleName) {
  const std::string bundleName = GetBundleName(path, assetBundleName);
  if (!AssetBundleLoader::IsUsing) return nullptr;
  return AssetBundleLoader::Instance().Load(bundleName, false, nullptr);
}

std::shared_ptr<Engine::Object> Loader::LoadAsset(const std::string& path,
                                                  const std::optional<std::string>& assetBundleName,
                                                  Engine::AssetType type) {
  Engine::AssetBundle* bundle = OpenBundle(path, assetBundleName);
  if (!bundle) return nullptr;
  return bundle->LoadAsset(GetAssetName(path), type);
}

void Loader::LoadAssetAsync(const std::string& path, const std::optional<std::string>& assetBundleName,
                            Engine::AssetType type, std::function<void(std::shared_ptr<Engine::Object>)> done) {
  Engine::AssetBundle* bundle = OpenBundle(path, assetBundleName);
  if (!bundle) return;
  // The routine belongs to the current behaviour, whichever object asked for the load, so that
  // behaviour's life limits the load.
  Loader* loader = state()._inst.get();
  if (!loader) {
    // Nothing would ever resume the load; say so rather than leave the caller waiting in silence.
    Engine::Log::WarningFormat("[Loader] no Loader behaviour to load \"{0}\" asynchronously; it is not loaded", path);
    return;
  }
  // The asset name is computed now, so a later change of AssetRoot does not affect a load already
  // under way.
  loader->StartRoutine(AwaitAsset(bundle->LoadAssetAsync(GetAssetName(path), type), std::move(done)));
}

// --- Templates and objects ----------------------------------------------------

std::shared_ptr<Engine::ObjectTemplate> Loader::LoadPrefab(const std::string& name) {
  const std::string key = PathOfPrefab + name + ".prefab";
  // A null answer, whether from no entry or from a stored miss, falls through to a new load. Only
  // a template that was found saves opening the bundle.
  if (auto cached = state().cacheManager.Read<Engine::ObjectTemplate>(key)) return cached;
  auto prefab = Load<Engine::ObjectTemplate>(key);
  state().cacheManager.Write(key, prefab, kTemplateLife);
  return prefab;
}

Engine::SceneObject* Loader::LoadGameObject(const std::string& name, Engine::SceneObject* parent) {
  return LoadGameObject(LoadPrefab(name), name, parent);
}

Engine::SceneObject* Loader::LoadGameObject(const std::shared_ptr<Engine::ObjectTemplate>& prefab,
                                            const std::string& name, Engine::SceneObject* parent) {
  // Also the path for a failed LoadPrefab, whose null arrives here from the overload above.
  if (!prefab) return nullptr;
  Engine::SceneObject* copy = Engine::Instantiate(*prefab, parent);
  if (!copy) return nullptr;
  const size_t slash = name.find('/');
  // Cuts at the first slash, not the last: "ui/shop/Item" names the copy "shop/Item".
  copy->name = slash == std::string::npos ? name : name.substr(slash + 1);
  return copy;
}

void Loader::LoadGameObjectAsync(const std::string& name, Engine::SceneObject* parent,
                                 std::function<void(Engine::SceneObject*)> onLoaded) {
  // Without a callback nothing is loaded at all, so this cannot be used to warm the cache.
  if (!onLoaded) return;
  const std::string key = PathOfPrefab + name + ".prefab";
  if (auto cached = state().cacheManager.Read<Engine::ObjectTemplate>(key)) {
    // On a cache hit the callback runs before this method returns, so callers must be ready for
    // both orders.
    onLoaded(LoadGameObject(cached, name, parent));
    return;
  }
  // The parent may be gone by the time the template arrives.
  Engine::Ref<Engine::SceneObject> parentRef(parent);
  const bool hasParent = parent != nullptr;
  // The key is captured rather than rebuilt on arrival, since PathOfPrefab may have changed by
  // then. Nothing is cached until the template arrives, so a second call for the same name before
  // that starts its own load.
  Load<Engine::ObjectTemplate>(
      key, std::nullopt, [key, name, parentRef, hasParent, onLoaded](std::shared_ptr<Engine::ObjectTemplate> prefab) {
        state().cacheManager.Write(key, prefab, kTemplateLife);
        Engine::SceneObject* under = hasParent ? parentRef.get() : nullptr;
        onLoaded(LoadGameObject(prefab, name, under));
      });
}

// --- Texts, fonts, audio, materials -------------------------------------------

std::optional<std::string> Loader::LoadText(const std::string& name, const std::string& extension) {
  // The result is a copy of the text, so it stays valid after the asset is released.
  auto text = Load<Engine::TextAsset>(PathOfText + name + extension);
  if (!text) return std::nullopt;
  return text->text();
}

std::optional<std::vector<uint8_t>> Loader::LoadBinary(const std::string& name, const std::string& extension) {
  auto text = Load<Engine::TextAsset>(PathOfBinary + name + extension);
  if (!text) return std::nullopt;
  return text->bytes();
}

std::shared_ptr<Engine::Font> Loader::LoadFont(const std::string& name, const std::string& extension) {
  return Load<Engine::Font>(PathOfFont + name + extension);
}

std::shared_ptr<Engine::AudioClip> Loader::LoadAudio(const std::string& name, const std::string& extension) {
  const std::string key = PathOfAudio + name + extension;
  // Works as in LoadPrefab: a stored miss reads as null and the load is tried again.
  if (auto cached = state().cacheManager.Read<Engine::AudioClip>(key)) return cached;
  auto clip = Load<Engine::AudioClip>(key);
  state().cacheManager.Write(key, clip, kTemplateLife);
  return clip;
}

std::shared_ptr<Engine::Material> Loader::LoadMaterial(const std::string& name) {
  return Load<Engine::Material>(PathOfMaterial + name + ".mat");
}

// --- Sprites and atlases ------------------------------------------------------

std::shared_ptr<Engine::SpriteAtlas> Loader::LoadSpriteAtlas(const std::string& name) {
  const std::string key = PathOfSpriteAtlas + name + ".spriteatlas";
  // Tests for the entry, not for its data, which is what lets a stored null count as an answer. An
  // atlas destroyed since it was cached also gives null and is not reloaded while its entry
  // remains.
  if (LoaderCache* entry = state().cacheManager.Read(key))  // a remembered miss answers too
    return entry->data && !entry->data->IsDestroyed() ? std::dynamic_pointer_cast<Engine::SpriteAtlas>(entry->data)
                                                      : nullptr;
  auto atlas = Load<Engine::SpriteAtlas>(key);
  state().cacheManager.Write(key, atlas, kAtlasLife);
  // Reached only on a fresh load, so cache hits add no duplicates to the list. With no behaviour
  // yet, the atlas waits in the cache until Awake collects it.
  if (Loader* loader = state()._inst.get(); atlas && loader) loader->_spriteAtlas.push_back(atlas);
  return atlas;
}

std::shared_ptr<Engine::Sprite> Loader::LoadSprite(const std::string& name, const std::string& extension) {
  std::shared_ptr<Engine::Sprite> sprite;
  // Tells an atlas that did not load, where the loose sprite is tried, from one that loaded but
  // lacks the sprite, where it is not.
  bool fromAtlas = false;
  const size_t slash = name.rfind('/');
  // The test is on leading letters, not on a whole folder name, so "uikit/a" also goes to an
  // atlas, here "uikit".
  if ((name.starts_with("ui") || name.starts_with("icon")) && slash != std::string::npos) {
    std::string atlasName = name.substr(0, slash);
    for (char& c : atlasName)
      if (c == '/') c = '_';
    if (auto atlas = LoadSpriteAtlas(atlasName)) {
      fromAtlas = true;
      sprite = atlas->GetSprite(name.substr(slash + 1));
    }
  }
  if (!fromAtlas) sprite = Load<Engine::Sprite>(PathOfSprite + name + extension);
  return sprite ? sprite : LoadEmptySprite();
}

std::shared_ptr<Engine::Sprite> Loader::LoadEmptySprite() {
  // A reference into the state record, so the assignment below stores the sprite for later calls.
  std::shared_ptr<Engine::Sprite>& emptySprite = state().emptySprite;
  // A held pointer can outlive the engine object behind it, so a destroyed sprite is made again.
  if (!emptySprite || emptySprite->IsDestroyed())
    emptySprite = Engine::Sprite::Create(Engine::BuiltIn::WhiteTexture(), Engine::Rect{0, 0, 4, 4}, {0.5f, 0.5f},
                                         Engine::Sprite::kDefaultPixelsPerUnit, "empty");
  return emptySprite;
}

// --- Textures and video -------------------------------------------------------

std::shared_ptr<Engine::Texture2D> Loader::LoadTexture2D(const std::string& name, const std::string& extension) {
  return Load<Engine::Texture2D>(PathOfTexture2D + name + extension);
}

std::shared_ptr<Engine::Texture2D> Loader::LoadTexture2D(std::span<const uint8_t> bytes) {
  auto texture = Engine::Texture2D::Create(4, 4, Engine::TextureFormat::ARGB32, false);
  // The decoder's result is not passed on: callers cannot tell from the returned pointer whether
  // the bytes were an image.
  if (texture) Engine::LoadImage(*texture, bytes);
  return texture;
}

std::string Loader::LoadVideoURL(const std::string& name, const std::string& extension) {
  const std::string rel = "/video/" + name + extension;
  const std::string downloaded = AssetBundleLoader::DownloadDir() + rel;
  std::error_code error;
  // The error_code form does not throw for a file system error; such an error counts as no
  // downloaded file and the packaged path is returned.
  if (std::filesystem::is_regular_file(downloaded, error)) return downloaded;
  return AssetBundleLoader::Dir() + rel;
}

// --- Web loads ----------------------------------------------------------------

std::string Loader::ToPath(const std::string& uri) {
  // Index 8 lies past "https://" and "http://" with its first host character.
  std::string urlPath;
  if (const size_t slash = uri.find('/', 8); slash != std::string::npos) {
    urlPath = uri.substr(slash);
  } else {
    // No path after the host: the root, with the query if there is one.
    const size_t query = uri.find('?', 8);
    // A query of "?v=2" straight after the host gives "/?v=2", which is escaped to "%2F%3Fv%3D2".
    urlPath = query == std::string::npos ? "/" : "/" + uri.substr(query);
  }
  std::string name = EscapeCacheName(urlPath);
  // A name of 200 bytes is kept and one of 201 is cut. The digest covers the full escaped name, so
  // long names that share their first 160 bytes still get different files. The cut may split a
  // "%XX" group, which does no harm because the name is not decoded here.
  if (name.size() > kMaxCacheName)
    name = name.substr(0, kCacheNamePrefix) + "~" +
           Utils::HashUtil::MD5Hash(std::span(reinterpret_cast<const uint8_t*>(name.data()), name.size()));
  return (std::filesystem::path(AssetBundleLoader::DownloadDir()) / WebCache / name).string();
}

bool Loader::LoadFromWeb(const std::string& uri, PathCallback success, FailCallback fail) {
  const std::string path = ToPath(uri);
  std::error_code error;
  if (std::filesystem::is_regular_file(path, error)) {
    if (success) success(path);
    return true;
  }
  // `fail` is copied into the lambda, not moved, because it is also passed as the network
  // service's own failure callback. The path is fixed here, so moving the data folder during a
  // download does not redirect the file.
  Network::SharedNetwork().Load(
      uri,
      [path, success = std::move(success), fail](const std::vector<uint8_t>& bytes) {
        try {
          std::error_code ignored;  // a folder that cannot be made shows in the write's error
          std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
          Engine::WriteFileAtomically(path, bytes);
        } catch (const std::exception& thrown) {
          const std::string why = Engine::Format("Cannot write the web cache file {0}: {1}", path, thrown.what());
          Engine::Log::WarningFormat("[Loader] cannot write the web cache file {0}: {1}", path, thrown.what());
          if (fail) fail(why);
          return;
        }
        // Stands outside the try block, so an exception thrown by the caller's callback is not
        // reported as a failed cache write.
        if (success) success(path);
      },
      fail);
  return false;
}

void Loader::LoadTexture2DFromWeb(const std::string& uri,
                                  std::function<void(std::shared_ptr<Engine::Texture2D>)> success,
                                  FailCallback fail) {
  PathCallback decode;
  // Without `success` the callback stays empty: the file is still downloaded and cached, but not
  // read or decoded.
  if (success)
    decode = [success = std::move(success)](const std::string& path) {
      const std::optional<std::vector<uint8_t>> bytes = Engine::ReadWholeFile(path);
      // A file that cannot be read becomes an empty span, so the caller still gets the 4 x 4
      // texture. The bytes live until `success` returns.
      success(LoadTexture2D(bytes ? std::span<const uint8_t>(*bytes) : std::span<const uint8_t>()));
    };
  LoadFromWeb(uri, std::move(decode), std::move(fail));
}

bool Loader::LoadFromWeb(const std::string& uri, const std::string& bundleName,
                         std::function<void(Engine::AssetBundle*)> success, FailCallback fail) {
  // The wrapper is passed even when `success` is empty, so the bundle is opened either way. A
  // return of true means it has been opened, or has failed to open, before the return.
  return LoadFromWeb(
      uri,
      [bundleName, success = std::move(success)](const std::string& path) {
        Engine::AssetBundle* bundle = AssetBundleLoader::Instance().LoadFromFile(bundleName, path);
        if (success) success(bundle);
      },
      std::move(fail));
}

// --- Housekeeping -------------------------------------------------------------

void Loader::Init() {
  LoaderState& current = state();
  if (current._inited) return;
  // Set before the work, so the steps below run once per record even if the folder cannot be made.
  current._inited = true;

  current.atlasRequestSubscription = Engine::SpriteAtlasManager::AddAtlasRequested(
      [](const std::string& tag, Engine::SpriteAtlasManager::AtlasCallback callback) {
        auto atlas = LoadSpriteAtlas(tag);
        if (!atlas) Engine::Log::Warning("Fail to atlasRequested: " + tag);
        // Called with null as well, so the engine gets an answer to each request.
        callback(atlas);
      });

  const std::filesystem::path webCache = std::filesystem::path(AssetBundleLoader::DownloadDir()) / WebCache;
  std::error_code error;
  // A failure here only warns, since LoadFromWeb creates the folder again before each write.
  std::filesystem::create_directories(webCache, error);
  if (error)
    Engine::Log::WarningFormat("[Loader] cannot create the web cache {0}: {1}", webCache.string(), error.message());
}

void Loader::Free(float keepTime) {
  if (!AssetBundleLoader::IsUsing) return;
  // With keepTime 3 at time 100, a bundle opened at 98 stops the pass because 98 > 97, while one
  // opened at 97 lets it run. A single recent open holds back the release of all bundles, not just
  // its own.
  if (AssetBundleLoader::LoadTime() > Engine::Time::time() - keepTime) return;
  AssetBundleLoader::Instance().UnLoadAll(AssetBundlePrefix, false);
}

void Loader::ClearCache() {
  state().cacheManager.Clear();
  // The list holds its own shared pointers, so clearing the cache alone would leave the atlases
  // alive.
  if (Loader* loader = state()._inst.get()) loader->_spriteAtlas.clear();
}

void Loader::GC() { Engine::GarbageCollection::Collect(); }


// --- The behaviour ------------------------------------------------------------

void Loader::Awake() {
  state()._inst = this;
  // Replaces the list with the atlases cached before this behaviour existed; LoadSpriteAtlas could
  // not add them then.
  _spriteAtlas = state().cacheManager.ReadAll<Engine::SpriteAtlas>();
  Init();
}

void Loader::OnEnable() {
  // The callbacks hold a raw `this` and are scheduled on each activation, so OnDisable must cancel
  // them or every new activation would add another set.
  if (intervalOfUnloadBundle > 0)
    InvokeRepeating([this] { UnloadIdleBundles(); }, intervalOfUnloadBundle, intervalOfUnloadBundle);
  if (intervalOfUnloadAssets > 0)
    InvokeRepeating([this] { UnloadUnusedAssets(); }, intervalOfUnloadAssets, intervalOfUnloadAssets);
}

void Loader::OnDisable() { CancelInvoke(); }

void Loader::OnDestroy() {
  if (!state()._inst) state()._inst = nullptr;  // only when this was the current one: a newer behaviour stays
}

void Loader::UnloadIdleBundles() { Free(kKeepBundlesSeconds); }

void Loader::UnloadUnusedAssets() {
  // Comes before the engine's pass: expired cache entries still hold pointers to their templates
  // and clips, and dropping them first lets that pass find those unused.
  state().cacheManager.ClearTimeout();
  Engine::AssetStore::UnloadUnusedAssets();
  if (useGC) GC();
}

}  // namespace Velmora
