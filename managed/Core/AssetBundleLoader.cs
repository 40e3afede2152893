// The bundle loader: the process-wide owner of the open resource bundles.
//
// The update flow sets the status (IsUsing, Platform, Version) and starts it;
// a script reads the status, opens bundles by name (with their dependencies)
// and unloads them. Names are lower-case "/" paths ("app/ui/shop"); Load walks
// up the segments to the deepest name the bundle manifest knows. Opens that
// fail answer null (logged by the loader).
using System.Runtime.CompilerServices;
using Velmora.Engine;

namespace Velmora.Core {
  public sealed class AssetBundleLoader {
    static readonly AssetBundleLoader _inst = new AssetBundleLoader();
    AssetBundleLoader() {}

    // The single instance (its state lives in the host).
    public static AssetBundleLoader Instance { get { return _inst; } }

    // The packaged (read-only) folder and the data folder.
    public static extern string Dir { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    public static extern string DownloadDir { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

    // Whether the app works from bundles at all.
    public static extern bool IsUsing { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    // The platform bundle that holds the manifest ("Android").
    public static extern string Platform { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    // The resource version in force.
    public static extern string Version { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    // Engine time of the last bundle open; 0 until then.
    public static extern float LoadTime { [MethodImpl(MethodImplOptions.InternalCall)] get; }

    // The data folder's copy of a file if it exists, else the packaged one, else null.
    public string SearchFile(string filename) { return SearchFileByName(filename); }
    // The data folder when isDownload, else the packaged folder.
    public string GetPath(bool isDownload) { return isDownload ? DownloadDir : Dir; }

    // The bundle `bundleName` resolves to, opened after its dependencies; null when it does not open.
    public AssetBundle Load(string bundleName, bool forceCheckDependencies = false) {
      return LoadBundle(bundleName, forceCheckDependencies);
    }
    // A single bundle file of the data folder (plain or scrambled), kept under `bundleName`.
    public AssetBundle LoadFromFile(string bundleName, string filename) { return LoadBundleFromFile(bundleName, filename); }
    // 1 when an open bundle was unloaded, else 0.
    public int UnLoad(string bundleName, bool unloadAllLoadedObjects) { return UnLoadBundle(bundleName, unloadAllLoadedObjects); }
    // Unloads every open bundle whose name starts with `dir` (all for null); answers how many.
    public int UnLoadAll(string dir, bool unloadAllLoadedObjects) { return UnLoadBundles(dir, unloadAllLoadedObjects); }

    [MethodImpl(MethodImplOptions.InternalCall)] static extern string SearchFileByName(string filename);
    [MethodImpl(MethodImplOptions.InternalCall)] static extern AssetBundle LoadBundle(string bundleName, bool forceCheckDependencies);
    [MethodImpl(MethodImplOptions.InternalCall)] static extern AssetBundle LoadBundleFromFile(string bundleName, string filename);
    [MethodImpl(MethodImplOptions.InternalCall)] static extern int UnLoadBundle(string bundleName, bool unloadAllLoadedObjects);
    [MethodImpl(MethodImplOptions.InternalCall)] static extern int UnLoadBundles(string dir, bool unloadAllLoadedObjects);
  }
}
