// Colliders: the shapes of trigger zones (engine/physics/Collider.h). Boxes and
// spheres meet boxes and spheres, 2D boxes and circles meet 2D ones.
using System.Runtime.CompilerServices;

namespace Velmora.Engine {
  [NativeClass("Engine::Collider", "engine/physics/Collider.h")]
  public class Collider : Behaviour {
    internal Collider() {}

    // Whether this collider is a trigger zone: pairs with at least one report enter and exit.
    public extern bool isTrigger {
      [MethodImpl(MethodImplOptions.InternalCall)] get;
      [MethodImpl(MethodImplOptions.InternalCall)] set;
    }
  }
}
