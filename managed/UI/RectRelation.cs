// A target rectangle kept in a fixed relation to this one as it changes size:
// following one of its edges, or growing by the same width or height.
using System.Runtime.CompilerServices;
using Velmora.Engine;

namespace Velmora.UI {
  public enum RectRelationType {
    Left = 0,    // x follows the left edge
    Right = 1,   // x follows the right edge
    Top = 2,     // y moves up by the growth in height
    Bottom = 3,  // y moves down by the growth in height
    Width = 4,   // the width grows by the growth in width
    Height = 5,  // the height grows by the growth in height
  }

  [NativeClass("Velmora::UI::RectRelation", "ui/RectRelation.h")]
  public sealed class RectRelation : Behaviour {
    internal RectRelation() {}

    public extern SceneObject target { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    // Applied in order; a copy.
    public RectRelationType[] types {
      get {
        var all = new RectRelationType[TypeCount()];
        for (int i = 0; i < all.Length; ++i) all[i] = (RectRelationType)TypeAt(i);
        return all;
      }
      set {
        ClearTypes();
        if (value != null)
          foreach (var t in value) AddType((int)t);
      }
    }
    // Size changes refresh nothing on their own: the script calls Refresh.
    public extern bool realTime { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    // Records both rectangles; without reset only the first time.
    [MethodImpl(MethodImplOptions.InternalCall)] public extern void Record(bool reset);
    // Applies every relation now.
    [MethodImpl(MethodImplOptions.InternalCall)] public extern void Refresh();

    [MethodImpl(MethodImplOptions.InternalCall)] extern int TypeCount();
    [MethodImpl(MethodImplOptions.InternalCall)] extern int TypeAt(int index);
    [MethodImpl(MethodImplOptions.InternalCall)] extern void ClearTypes();
    [MethodImpl(MethodImplOptions.InternalCall)] extern void AddType(int type);
  }
}
