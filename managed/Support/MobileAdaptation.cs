// Fits UI panels to screens whose shape differs from the design: the script
// calls Compute once; every panel carrying the behaviour applies the insets
// when it is created (panels made before keep their scene offsets).
//
//   int inset = MobileAdaptation.Compute(2f);   // 90 on a 1000 x 2250 screen
//
// The settings are shared by every panel.
using System.Runtime.CompilerServices;
using Velmora.Engine;

namespace Velmora.Support {
  [NativeClass("Velmora::Support::MobileAdaptation", "support/MobileAdaptation.h")]
  public sealed class MobileAdaptation : Behaviour {
    internal MobileAdaptation() {}

    // The insets have been computed and are applied to panels made from now on.
    public static extern bool enable { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    // Given to the canvas scaler's width-or-height match when above 0.
    public static extern float matchWidthOrHeight { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    // Lower-left inset (x left, y bottom) and upper-right inset (negative inward), in canvas units.
    public static Vector2 offsetMin {
      get { Vector2 v; GetOffset(false, out v); return v; }
      set { SetOffset(false, ref value); }
    }
    public static Vector2 offsetMax {
      get { Vector2 v; GetOffset(true, out v); return v; }
      set { SetOffset(true, ref value); }
    }
    // Width and height of the design, (720, 1280) unless set.
    public static Vector2 designResolution {
      get { Vector2 v; GetDesignResolution(out v); return v; }
      set { SetDesignResolution(ref value); }
    }

    // For `ratio` (height / width up to which no vertical inset is needed): the
    // inset for this screen, positive at top and bottom, negative at left and
    // right, 0 for none; sets the fields above for the panels to come.
    [MethodImpl(MethodImplOptions.InternalCall)] public static extern int Compute(float ratio);

    [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetOffset(bool max, out Vector2 value);
    [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetOffset(bool max, ref Vector2 value);
    [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetDesignResolution(out Vector2 value);
    [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetDesignResolution(ref Vector2 value);
  }
}
