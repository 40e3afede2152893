// A hook on one state of an animator: when the animator leaves that state it
// does nothing, disables the animator, or destroys the animator's scene object.
// A view's "Close" state carries the destroying kind, so View.Exit() ends the
// view once its closing animation is left.
//
//   ExitMachine.AddTo(animator, "Close", 0, ExitType.DestroySceneObject);
using System.Runtime.CompilerServices;
using Velmora.Engine;

namespace Velmora.State {
  public enum ExitType {
    DoNothing = 0,
    DisableAnimator = 1,
    DestroySceneObject = 2,
  }

  // The hook belongs to the animator and lives as long as it; Dispose only lets
  // go of this handle to it (it keeps acting).
  public sealed class ExitMachine : HostObject {
    ExitMachine() {}

    // Attaches a new hook to the state `stateName` of layer `layerIndex`; null
    // (with a warning) when the animator has no such state.
    public static ExitMachine AddTo(Animator animator, string stateName, int layerIndex = 0,
                                    ExitType runType = ExitType.DoNothing) {
      var hook = new ExitMachine();
      hook.handle = Attach(hook, animator, stateName, layerIndex, runType);
      return hook.handle == 0 ? null : hook;
    }

    // What leaving the state does; a change applies from the next exit on.
    public ExitType runType {
      get { return RunTypeOf(Held()); }
      set { SetRunTypeOf(Held(), value); }
    }

    [MethodImpl(MethodImplOptions.InternalCall)]
    static extern int Attach(ExitMachine owner, Animator animator, string stateName, int layerIndex, ExitType runType);
    [MethodImpl(MethodImplOptions.InternalCall)] static extern ExitType RunTypeOf(int handle);
    [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetRunTypeOf(int handle, ExitType runType);
  }
}
