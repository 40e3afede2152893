// A behaviour that lists the view states in which its scene object is shown;
// its controller (Controller.objects) shows and hides it on each state change.
using System.Runtime.CompilerServices;
using Velmora.Engine;

namespace Velmora.Support {
  [NativeClass("Velmora::Support::ControlledObject", "views/ControlledObject.h")]
  public sealed class ControlledObject : Behaviour {
    internal ControlledObject() {}

    // The states in which the object is shown (exact match); null: shown only
    // when there is no state; an empty array: never shown. A copy.
    public extern string[] viewStates {
      [MethodImpl(MethodImplOptions.InternalCall)] get;
      [MethodImpl(MethodImplOptions.InternalCall)] set;
    }
  }
}
