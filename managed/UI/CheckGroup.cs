// A check group: the engine's toggle group, selected by index, whose controller
// takes the selection as its state ("0", "1", ...; null for none) and shows
// its objects by it.
//
//   var tabs = view.GetViewComponent<CheckGroup>("Tabs");
//   tabs.SelectedIndex = 2;           // the third toggle on, tabs.controller.GetState() == "2"
//
// A user's click moves the toggles only; the state follows SelectedIndex.
using System.Runtime.CompilerServices;
using Velmora.Engine;
using Velmora.Engine.UI;
using Velmora.Support;

namespace Velmora.UI {
  [NativeClass("Velmora::UI::CheckGroup", "ui/CheckGroup.h")]
  public sealed class CheckGroup : ToggleGroup {
    internal CheckGroup() {}

    // Exactly one toggle must be on: an index out of range changes nothing.
    public extern bool chooseOne { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    // The group's own controller, named after its object.
    public Controller controller { get { return new Controller(this, 0); } }
    // The index of the first toggle that is on among the group object's shown
    // descendants, -1 when none. Setting it in range switches that toggle on and
    // sets the state; out of range, with chooseOne clear and switching off
    // allowed, switches all off and clears the state; otherwise nothing.
    public extern int SelectedIndex { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
  }
}
