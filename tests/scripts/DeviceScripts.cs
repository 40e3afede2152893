// Script side of the device adaptation test: computes the insets as a game's start-up code would.
using System.Globalization;
using Velmora.Support;

namespace DeviceScripts {
  public static class Probe {
    public static string Compute(string ratio) {
      int inset = MobileAdaptation.Compute(float.Parse(ratio, CultureInfo.InvariantCulture));
      return inset + " " + MobileAdaptation.enable + " " + MobileAdaptation.offsetMin.y + " " +
             MobileAdaptation.offsetMax.y + " " + MobileAdaptation.designResolution.x;
    }

    public static string DeclareWeak(string unused) {
      bool before = MobileLowEnd.enable;
      MobileLowEnd.enable = true;
      return before + " " + MobileLowEnd.enable;
    }
  }
}
