// Cheaper settings on weak devices: a MobileLowEnd swaps UI materials or
// switches behaviours off as its scene lists, but only once the script has
// declared the device weak, before the scenes that carry it are loaded.
//
//   MobileLowEnd.enable = deviceIsWeak;   // from the game's own test of the device
using System.Runtime.CompilerServices;
using Velmora.Engine;

namespace Velmora.Support {
  [NativeClass("Velmora::Support::MobileLowEnd", "support/MobileLowEnd.h")]
  public sealed class MobileLowEnd : Behaviour {
    internal MobileLowEnd() {}

    // The device is weak: behaviours created from now on apply their fits.
    public static extern bool enable { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
  }
}
