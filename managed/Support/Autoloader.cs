// A behaviour that, when created, places a copy of one template from a bundle
// (views/Autoloader.h) and, with autoDestroy, removes it when it is destroyed
// itself. Its fields act when it is created, so a scene sets them; changing
// them later only changes what autoDestroy does.
using System.Runtime.CompilerServices;
using Velmora.Engine;

namespace Velmora.Support {
  [NativeClass("Velmora::Support::Autoloader", "views/Autoloader.h")]
  public sealed class Autoloader : Behaviour {
    internal Autoloader() {}

    // The template's path after "Assets/" ("ui/Banner.prefab"; ".prefab" is added without any ".").
    public extern string assetName { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    // The bundle; empty: derived from assetName ("ui/banner").
    public extern string assetBundleName { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    // Where the copy was put; null: at the scene root.
    public Transform parent { get { var o = ParentObject(); return (object)o == null ? null : o.transform; } }
    public extern bool autoDestroy {
      [MethodImpl(MethodImplOptions.InternalCall)] get;
      [MethodImpl(MethodImplOptions.InternalCall)] set;
    }

    [MethodImpl(MethodImplOptions.InternalCall)] extern SceneObject ParentObject();
  }
}
