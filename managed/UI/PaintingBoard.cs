// A board the user draws one stroke on with a finger; the script is told when
// the finger lifts and reads the stroke's points.
using System;
using System.Runtime.CompilerServices;
using Velmora.Engine;
using Velmora.Engine.UI;

namespace Velmora.UI {
  [NativeClass("Velmora::UI::PaintingBoard", "ui/PaintingBoard.h")]
  public sealed class PaintingBoard : Graphic {
    internal PaintingBoard() {}

    // Called when a stroke ends; a handler that throws is logged. null: none.
    public extern Action handlePainted { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    // The colour of the stroke (the graphic's own colour is not used).
    public Color tint {
      get { Color c; GetTint(out c); return c; }
      set { SetTint(ref value); }
    }
    // The stroke is 4 / thickness units wide.
    public extern float thickness { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    // Once the board holds a stroke, no new one starts until Erase.
    public extern bool onlyOneChance { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    // The stroke's points in canvas units from the screen's centre; a copy.
    public Vector2[] points {
      get {
        var all = new Vector2[PointCount()];
        for (int i = 0; i < all.Length; ++i) PointAt(i, out all[i]);
        return all;
      }
    }
    [MethodImpl(MethodImplOptions.InternalCall)] public extern void Erase();
    public void AddPoint(Vector2 p) { AddPointAt(ref p); }

    [MethodImpl(MethodImplOptions.InternalCall)] extern void GetTint(out Color value);
    [MethodImpl(MethodImplOptions.InternalCall)] extern void SetTint(ref Color value);
    [MethodImpl(MethodImplOptions.InternalCall)] extern int PointCount();
    [MethodImpl(MethodImplOptions.InternalCall)] extern void PointAt(int index, out Vector2 value);
    [MethodImpl(MethodImplOptions.InternalCall)] extern void AddPointAt(ref Vector2 value);
  }
}
