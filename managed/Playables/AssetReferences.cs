// A behaviour that lists scene objects for lookup and filtering, finds named
// objects among the levels above it, and makes temporary copies of templates
// that remember their template.
using System.Runtime.CompilerServices;
using Velmora.Engine;

namespace Velmora.Playables {
  [NativeClass("Velmora::Playables::AssetReferences", "views/AssetReferences.h")]
  public sealed class AssetReferences : Behaviour {
    internal AssetReferences() {}

    // The objects referred to, in order: a copy, destroyed entries as null;
    // null when there is no list. Set to replace.
    public extern SceneObject[] assets {
      [MethodImpl(MethodImplOptions.InternalCall)] get;
      [MethodImpl(MethodImplOptions.InternalCall)] set;
    }

    // Whether the list exists and holds the live object obj.
    [MethodImpl(MethodImplOptions.InternalCall)] public extern bool Contains(SceneObject obj);
    // The element at index when 0 <= index < assets.Length, else null (also without a list).
    [MethodImpl(MethodImplOptions.InternalCall)] public extern SceneObject GetAsset(int index);
    // The child named name of the nearest level above this object (its parent's
    // children first, then its grandparent's, ...); indexed on the first call
    // and never again. Null when none.
    [MethodImpl(MethodImplOptions.InternalCall)] public extern SceneObject GetSuperior(string name);

    // GetSuperior(name) of the AssetReferences on owner; null when it carries none.
    public static SceneObject GetSuperior(SceneObject owner, string name) { return SuperiorOf(owner, name); }

    // A copy of the live template original under parent (null: a root), keeping
    // the template's world pose when worldPositionStays (else its local pose
    // under parent), its own active state set to active; the IAssetCloned
    // behaviours on its root object get original as their Original. Null when
    // original is null.
    public static SceneObject GetTemporary(SceneObject original, Transform parent, bool worldPositionStays,
                                           bool active) {
      return TemporaryOf(original, (object)parent == null ? null : parent.sceneObject, worldPositionStays, active);
    }

    [MethodImpl(MethodImplOptions.InternalCall)] static extern SceneObject SuperiorOf(SceneObject owner, string name);
    [MethodImpl(MethodImplOptions.InternalCall)]
    static extern SceneObject TemporaryOf(SceneObject original, SceneObject parent, bool worldPositionStays,
                                          bool active);
  }
}
