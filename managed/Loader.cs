// The loader: how a game script gets its resources.
//
// A resource is named by a folder path (PathOfText, PathOfPrefab, ...) plus a
// name and an extension: Loader.LoadText("level/Stage.1", ".json") reads
// "Configs/level/Stage.1.json" from the bundle "app/configs/level/stage_1" (or
// the deepest bundle above it that exists). The path properties are the host's
// own settings: a change made here applies to the host's loads as well.
//
// A miss is null (LoadSprite: the empty sprite, never null); bundles that do
// not open are logged by the bundle loader. While bundles are not in use
// (AssetBundleLoader.IsUsing false) every load by path is null.
//
// Web loads fetch a URL into the web cache in the data folder (WebCache) and
// answer through callbacks on a later frame; a file already cached is answered
// before the call returns. Callbacks that throw are logged, never passed on.
using System;
using System.Runtime.CompilerServices;
using Velmora.Engine;
using Object = Velmora.Engine.Object;

namespace Velmora {
  [NativeClass("Velmora::Loader", "core/Loader.h")]
  public sealed class Loader : Behaviour {
    internal Loader() {}

    // --- Paths (read by every load) -----------------------------------------------

    public static extern string AssetBundlePrefix { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    public static extern string AssetRoot { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    public static extern string PathOfPrefab { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    public static extern string PathOfText { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    public static extern string PathOfBinary { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    public static extern string PathOfFont { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    public static extern string PathOfAudio { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    public static extern string PathOfMaterial { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    public static extern string PathOfSpriteAtlas { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    public static extern string PathOfSprite { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    public static extern string PathOfTexture2D { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    public static extern string WebCache { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

    // The bundle a path loads from ("app/configs/level/stage_1"), or AssetBundlePrefix + assetBundleName.
    [MethodImpl(MethodImplOptions.InternalCall)] public static extern string GetBundleName(string path, string assetBundleName = null);
    // The asset name inside the bundle: (AssetRoot + path) lower-cased.
    [MethodImpl(MethodImplOptions.InternalCall)] public static extern string GetAssetName(string path);

    // --- The generic load ---------------------------------------------------------

    // The asset of type T at `path` (a whole path: folder + name + extension).
    // With `async`: the asset is taken on a later frame and handed to `async`
    // (null when the bundle lacks it), and the call answers null at once;
    // `async` is not called when the bundle does not open.
    public static T Load<T>(string path, string assetBundleName = null, Action<T> async = null) where T : Object {
      if (async == null) return LoadOfType(path, assetBundleName, typeof(T)) as T;
      LoadOfTypeAsync(path, assetBundleName, typeof(T), asset => async(asset as T));
      return null;
    }

    // --- Typed loads (extensions with their leading ".") ------------------------------

    // PathOfPrefab + name + ".prefab"; kept in the loader's cache.
    [MethodImpl(MethodImplOptions.InternalCall)] public static extern ObjectTemplate LoadPrefab(string name);
    // A live copy of the template `name` under `parent`, or null.
    public static SceneObject LoadGameObject(string name, SceneObject parent = null) { return LoadGameObjectByName(name, parent); }
    // A live copy of `prefab`, named with the part of `name` after its first "/".
    public static SceneObject LoadGameObject(ObjectTemplate prefab, string name, SceneObject parent = null) {
      return LoadGameObjectFromTemplate(prefab, name, parent);
    }
    // As LoadGameObject(name, parent), at once from the cache or on a later frame.
    [MethodImpl(MethodImplOptions.InternalCall)] public static extern void LoadGameObjectAsync(string name, SceneObject parent, Action<SceneObject> onLoaded);

    // PathOfText + name + extension.
    [MethodImpl(MethodImplOptions.InternalCall)] public static extern string LoadText(string name, string extension);
    // PathOfBinary + name + extension: the text resource's bytes.
    [MethodImpl(MethodImplOptions.InternalCall)] public static extern byte[] LoadBinary(string name, string extension);
    [MethodImpl(MethodImplOptions.InternalCall)] public static extern Font LoadFont(string name, string extension);
    [MethodImpl(MethodImplOptions.InternalCall)] public static extern AudioClip LoadAudio(string name, string extension);
    // PathOfMaterial + name + ".mat".
    [MethodImpl(MethodImplOptions.InternalCall)] public static extern Material LoadMaterial(string name);
    // PathOfSpriteAtlas + name + ".spriteatlas"; a miss is remembered until ClearCache.
    [MethodImpl(MethodImplOptions.InternalCall)] public static extern SpriteAtlas LoadSpriteAtlas(string name);
    // Never null: "ui/common/btn_ok" is the sprite "btn_ok" of the atlas "ui_common";
    // other names are loose sprites under PathOfSprite; a miss is the empty sprite.
    [MethodImpl(MethodImplOptions.InternalCall)] public static extern Sprite LoadSprite(string name, string extension);
    [MethodImpl(MethodImplOptions.InternalCall)] public static extern Sprite LoadEmptySprite();
    // PathOfTexture2D + name + extension.
    public static Texture2D LoadTexture2D(string name, string extension) { return LoadTexture2DByName(name, extension); }
    // A texture decoded from PNG or JPEG bytes (4 x 4 when they do not decode).
    public static Texture2D LoadTexture2D(byte[] bytes) { return LoadTexture2DFromBytes(bytes); }
    // The video file's path: the data folder's copy when there is one, else the packaged one.
    [MethodImpl(MethodImplOptions.InternalCall)] public static extern string LoadVideoURL(string name, string extension);

    // --- Web loads --------------------------------------------------------------------

    // The web-cache file for a URL.
    [MethodImpl(MethodImplOptions.InternalCall)] public static extern string ToPath(string uri);
    // True: already cached, `success` has had the file's path. False: a download started.
    public static bool LoadFromWeb(string uri, Action<string> success, Action<string> fail) {
      return LoadFileFromWeb(uri, success, fail);
    }
    // As LoadFromWeb, then the cached file opened as the single bundle `bundleName` (null when it does not open).
    public static bool LoadFromWeb(string uri, string bundleName, Action<AssetBundle> success, Action<string> fail) {
      return LoadBundleFromWeb(uri, bundleName, success, fail);
    }
    // As LoadFromWeb, then the cached file decoded as a texture.
    [MethodImpl(MethodImplOptions.InternalCall)] public static extern void LoadTexture2DFromWeb(string uri, Action<Texture2D> success, Action<string> fail);

    // --- Housekeeping -----------------------------------------------------------------

    [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Init();
    // Unloads the idle application bundles when the last open is keepTime seconds back.
    [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Free(float keepTime);
    // Empties the loader's cache (templates, clips, atlases, remembered misses).
    [MethodImpl(MethodImplOptions.InternalCall)] public static extern void ClearCache();
    // "Android": the platform bundle's name and the version query's platform.
    [MethodImpl(MethodImplOptions.InternalCall)] public static extern string GetPlatform();
    // A full collection of the script runtime.
    [MethodImpl(MethodImplOptions.InternalCall)] public extern void GC();

    // The current Loader behaviour, or null.
    public static extern Loader instance { [MethodImpl(MethodImplOptions.InternalCall)] get; }

    public extern float intervalOfUnloadBundle { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    public extern float intervalOfUnloadAssets { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    public extern bool useGC { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

    [MethodImpl(MethodImplOptions.InternalCall)] static extern Object LoadOfType(string path, string assetBundleName, Type type);
    [MethodImpl(MethodImplOptions.InternalCall)] static extern void LoadOfTypeAsync(string path, string assetBundleName, Type type, Action<object> done);
    [MethodImpl(MethodImplOptions.InternalCall)] static extern SceneObject LoadGameObjectByName(string name, SceneObject parent);
    [MethodImpl(MethodImplOptions.InternalCall)] static extern SceneObject LoadGameObjectFromTemplate(ObjectTemplate prefab, string name, SceneObject parent);
    [MethodImpl(MethodImplOptions.InternalCall)] static extern Texture2D LoadTexture2DByName(string name, string extension);
    [MethodImpl(MethodImplOptions.InternalCall)] static extern Texture2D LoadTexture2DFromBytes(byte[] bytes);
    [MethodImpl(MethodImplOptions.InternalCall)] static extern bool LoadFileFromWeb(string uri, Action<string> success, Action<string> fail);
    [MethodImpl(MethodImplOptions.InternalCall)] static extern bool LoadBundleFromWeb(string uri, string bundleName, Action<AssetBundle> success, Action<string> fail);
  }
}
