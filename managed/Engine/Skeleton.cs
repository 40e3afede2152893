// A skeleton graphic: a 2D puppet of bones and sprites on a canvas, playing
// the animations of its skeleton file (docs/skeleton.md) on numbered tracks.
//
//   var puppet = view.GetViewComponent<SkeletonGraphic>("Puppet");
//   puppet.SetAnimation(0, "click", false);
//   puppet.AddCompleteListener(name => Log.Info(name + " done"));
//
// Held by id like every behaviour: a destroyed graphic is null.
using System;
using System.Runtime.CompilerServices;

namespace Velmora.Engine.UI {
  [NativeClass("Engine::SkeletonGraphic", "engine/anim/SkeletonGraphic.h")]
  public sealed class SkeletonGraphic : Graphic {
    internal SkeletonGraphic() {}

    // What the graphic plays on track 0 when it is built.
    public extern string startingAnimation { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    public extern bool startingLoop { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    // Multiplies the speed of every track; 0 holds.
    public extern float timeScale { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

    // Plays `animation` on `track` at once, replacing what it plays and its queue; false for an unknown name.
    [MethodImpl(MethodImplOptions.InternalCall)] public extern bool SetAnimation(int track, string animation, bool loop);
    // Plays `animation` on `track` when what it plays completes (at once on an empty track).
    [MethodImpl(MethodImplOptions.InternalCall)] public extern bool AddAnimation(int track, string animation, bool loop);
    [MethodImpl(MethodImplOptions.InternalCall)] public extern void ClearTracks();
    // The animation `track` plays; "" when none.
    [MethodImpl(MethodImplOptions.InternalCall)] public extern string GetCurrentAnimation(int track);

    // Called with the animation's name each time an animation completes (a looping one at every loop).
    public void AddCompleteListener(UIAction<string> listener) {
      if (listener == null) throw new ArgumentNullException("listener");
      AddComplete(listener);
    }
    // Removes the last added listener equal to `listener`; nothing when there is none.
    public void RemoveCompleteListener(UIAction<string> listener) {
      object[] current = CompleteListeners();
      for (int i = current.Length - 1; i >= 0; --i)
        if ((Delegate)current[i] == (Delegate)listener) {
          RemoveCompleteAt(i);
          return;
        }
    }

    [MethodImpl(MethodImplOptions.InternalCall)] extern void AddComplete(UIAction<string> listener);
    [MethodImpl(MethodImplOptions.InternalCall)] extern object[] CompleteListeners();
    [MethodImpl(MethodImplOptions.InternalCall)] extern void RemoveCompleteAt(int index);
  }
}
