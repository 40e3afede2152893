// A view's (or a check group's) named state holder: setting its state shows
// the objects that belong to that state and plays the animation state of the
// same name.
using System.Runtime.CompilerServices;
using Velmora.Engine;

namespace Velmora.Support {
  public sealed class Controller {
    readonly Behaviour view;  // the View, or the CheckGroup
    readonly int index;  // place in the view's controllers; 0 for a check group's

    internal Controller(Behaviour view, int index) {
      this.view = view;
      this.index = index;
    }

    // The controller's name, also the animator layer it plays on.
    public string name { get { return NameOf(view, index); } }
    // The current state; null for none. Setting it applies nothing (use SetState).
    public string _state {
      get { return StateOf(view, index); }
      set { SetRawStateOf(view, index, value); }
    }
    // Setting the current state again replays its animation.
    public bool forcedPlay {
      get { return ForcedPlayOf(view, index); }
      set { SetForcedPlayOf(view, index, value); }
    }

    // The objects this controller shows and hides; a copy, destroyed entries as
    // null. Setting it replaces the list (applied at the next state change).
    public ControlledObject[] objects {
      get { return ObjectsOf(view, index); }
      set { SetObjectsOf(view, index, value ?? new ControlledObject[0]); }
    }

    public string GetState() { return StateOf(view, index); }
    // A different state (null differs from "") is applied: animation, then the objects.
    public void SetState(string state) { ApplyState(view, index, state); }

    [MethodImpl(MethodImplOptions.InternalCall)] static extern string NameOf(Behaviour view, int index);
    [MethodImpl(MethodImplOptions.InternalCall)] static extern string StateOf(Behaviour view, int index);
    [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetRawStateOf(Behaviour view, int index, string state);
    [MethodImpl(MethodImplOptions.InternalCall)] static extern void ApplyState(Behaviour view, int index, string state);
    [MethodImpl(MethodImplOptions.InternalCall)] static extern bool ForcedPlayOf(Behaviour view, int index);
    [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetForcedPlayOf(Behaviour view, int index, bool value);
    [MethodImpl(MethodImplOptions.InternalCall)] static extern ControlledObject[] ObjectsOf(Behaviour view, int index);
    [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetObjectsOf(Behaviour view, int index, ControlledObject[] objects);
  }
}
