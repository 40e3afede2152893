// A behaviour that spawns a copy of sourceObject at a collider entering (or
// leaving) the trigger zone of its own object; see views/AssetTrigger.h for the
// filter, the self-firing and autoPlay.
using System.Runtime.CompilerServices;
using Velmora.Engine;

namespace Velmora.Playables {
  public enum AssetTriggerType {
    OnZoneEnter = 0,  // fire when a collider enters the zone
    OnZoneExit = 1,   // fire when a collider leaves it
  }

  [NativeClass("Velmora::Playables::AssetTrigger", "views/AssetTrigger.h")]
  public sealed class AssetTrigger : Behaviour, IAssetCloned {
    internal AssetTrigger() {}

    public extern AssetTriggerType type {
      [MethodImpl(MethodImplOptions.InternalCall)] get;
      [MethodImpl(MethodImplOptions.InternalCall)] set;
    }
    // The template copied at the collider; null spawns nothing.
    public extern SceneObject sourceObject {
      [MethodImpl(MethodImplOptions.InternalCall)] get;
      [MethodImpl(MethodImplOptions.InternalCall)] set;
    }
    // Whether the copy is made active (default true).
    public extern bool autoActive {
      [MethodImpl(MethodImplOptions.InternalCall)] get;
      [MethodImpl(MethodImplOptions.InternalCall)] set;
    }
    // Whether the copy's effects that wait to be started are started.
    public extern bool autoPlay {
      [MethodImpl(MethodImplOptions.InternalCall)] get;
      [MethodImpl(MethodImplOptions.InternalCall)] set;
    }
    // Whether the first firing since enabled also spawns at the trigger zone above.
    public extern bool alsoTriggerSelf {
      [MethodImpl(MethodImplOptions.InternalCall)] get;
      [MethodImpl(MethodImplOptions.InternalCall)] set;
    }
    // Whether only objects listed by the governing AssetReferences fire.
    public extern bool filterReferences {
      [MethodImpl(MethodImplOptions.InternalCall)] get;
      [MethodImpl(MethodImplOptions.InternalCall)] set;
    }
    // When not empty, only objects with this tag fire.
    public extern string filterTag {
      [MethodImpl(MethodImplOptions.InternalCall)] get;
      [MethodImpl(MethodImplOptions.InternalCall)] set;
    }
    // The template this trigger's object was copied from, if any.
    public extern SceneObject Original {
      [MethodImpl(MethodImplOptions.InternalCall)] get;
      [MethodImpl(MethodImplOptions.InternalCall)] set;
    }
  }
}
