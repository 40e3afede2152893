// An animator: named layers of named states, one current state per layer.
// Views play their "Open" and "Close" states on it; state hooks
// (Velmora.State.ExitMachine) act when a state is left.
using System.Runtime.CompilerServices;

namespace Velmora.Engine {
  [NativeClass("Engine::Animator", "engine/anim/Animator.h")]
  public sealed class Animator : Behaviour {
    internal Animator() {}

    public extern int layerCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    // -1 for an unknown layer.
    [MethodImpl(MethodImplOptions.InternalCall)] public extern int GetLayerIndex(string layerName);
    [MethodImpl(MethodImplOptions.InternalCall)] public extern bool HasState(int layerIndex, string stateName);
    // Plays the state on the layer from `normalizedTime`; layer -1: the first layer that has it.
    [MethodImpl(MethodImplOptions.InternalCall)] public extern void Play(string stateName, int layer = 0, float normalizedTime = 0);
    // The layer's current state; "" when it plays none.
    [MethodImpl(MethodImplOptions.InternalCall)] public extern string GetCurrentStateName(int layerIndex);
  }
}
