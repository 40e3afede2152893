// A captioned button: the engine's button with a caption the script reads and
// writes as text. The label is found on first use when the scene names none:
// the first text label of the button's object and its descendants.
//
//   view.GetViewComponent<Velmora.UI.Button>("Play").Text = I18N.Load("lobby/play");
using System.Runtime.CompilerServices;
using Velmora.Engine;
using Velmora.Engine.UI;

namespace Velmora.UI {
  [NativeClass("Velmora::UI::Button", "ui/Button.h")]
  public sealed class Button : Velmora.Engine.UI.Button {
    internal Button() {}

    // The caption label's text; null when there is no label. Setting it does nothing without one.
    public extern string Text { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    // The caption label (set to choose another); null when there is none.
    public extern Text textField { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    // textField, or the label found and remembered; null when there is none.
    [MethodImpl(MethodImplOptions.InternalCall)] public extern Text GetTextField();
  }
}
