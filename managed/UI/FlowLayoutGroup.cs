// Children placed like words in a paragraph: left to right from the top-left
// inner corner, wrapping at the right inner edge; they keep their sizes.
using System.Runtime.CompilerServices;
using Velmora.Engine;

namespace Velmora.UI {
  [NativeClass("Velmora::UI::FlowLayoutGroup", "ui/FlowLayoutGroup.h")]
  public sealed class FlowLayoutGroup : Behaviour {
    internal FlowLayoutGroup() {}

    // x: after each child in a row; y: between rows.
    public Vector2 spacing {
      get { Vector2 v; GetSpacing(out v); return v; }
      set { SetSpacing(ref value); }
    }
    // x: left and right; y: top.
    public Vector2 padding {
      get { Vector2 v; GetPadding(out v); return v; }
      set { SetPadding(ref value); }
    }
    // Inactive children take no place.
    public extern bool skipInactive { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    // Lays out in the next frame.
    [MethodImpl(MethodImplOptions.InternalCall)] public extern void Flush();
    // Lays out now.
    [MethodImpl(MethodImplOptions.InternalCall)] public extern void FlushImmediate();

    [MethodImpl(MethodImplOptions.InternalCall)] extern void GetSpacing(out Vector2 value);
    [MethodImpl(MethodImplOptions.InternalCall)] extern void SetSpacing(ref Vector2 value);
    [MethodImpl(MethodImplOptions.InternalCall)] extern void GetPadding(out Vector2 value);
    [MethodImpl(MethodImplOptions.InternalCall)] extern void SetPadding(ref Vector2 value);
  }
}
