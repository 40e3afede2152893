// Click-play: where a single finger leaves the screen, the skeleton's starting
// animation plays once and the marker `target` stands until it completes.
using System.Runtime.CompilerServices;
using Velmora.Engine;
using Velmora.Engine.UI;

namespace Velmora.UI {
  [NativeClass("Velmora::UI::ClickPlay", "ui/ClickPlay.h")]
  public sealed class ClickPlay : Behaviour {
    internal ClickPlay() {}

    // The marker, a child of the widget's object; null for none.
    public extern SceneObject target { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    // The animation; null for none.
    public extern SkeletonGraphic skeleton { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
  }
}
