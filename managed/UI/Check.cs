// A captioned check: the engine's toggle with a caption (as Button's), whose
// direct children named "on..." are shown only while it is on and "un..." only
// while it is off. With a Trigger of a list item on it, clicks are left to the
// list's selection.
using System.Runtime.CompilerServices;
using Velmora.Engine;
using Velmora.Engine.UI;

namespace Velmora.UI {
  [NativeClass("Velmora::UI::Check", "ui/Check.h")]
  public sealed class Check : Toggle {
    internal Check() {}

    // The caption label's text; null when there is no label. Setting it does nothing without one.
    public extern string Text { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    public extern Text textField { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    [MethodImpl(MethodImplOptions.InternalCall)] public extern Text GetTextField();
  }
}
