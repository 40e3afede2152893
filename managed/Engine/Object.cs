// Engine objects as a script sees them. A wrapper holds the object's instance
// id, never the object: when the engine destroys the object, every wrapper of
// it compares equal to null, and using one raises NullReferenceException.
using System.Runtime.CompilerServices;

namespace Velmora.Engine {
  [NativeClass("Engine::Object", "engine/scene/Object.h")]
  public class Object {
    internal int m_InstanceID;

    internal Object() {}

    public int GetInstanceID() { return m_InstanceID; }

    public extern string name {
      [MethodImpl(MethodImplOptions.InternalCall)] get;
      [MethodImpl(MethodImplOptions.InternalCall)] set;
    }

    // Scene objects and behaviours go at the end of the frame; the live test
    // fails at once.
    public static void Destroy(Object target) {
      if ((object)target != null) DestroyById(target.m_InstanceID);
    }

    // A live copy of a template (or of a scene object's tree) under `parent`.
    public static SceneObject Instantiate(Object original, Transform parent = null) {
      return InstantiateById(original, (object)parent == null ? 0 : parent.m_InstanceID);
    }

    public static bool operator ==(Object a, Object b) {
      bool aNull = !Live(a), bNull = !Live(b);
      if (aNull || bNull) return aNull && bNull;
      return a.m_InstanceID == b.m_InstanceID;
    }
    public static bool operator !=(Object a, Object b) { return !(a == b); }
    public static implicit operator bool(Object o) { return Live(o); }
    public override bool Equals(object other) { return this == (other as Object); }
    public override int GetHashCode() { return m_InstanceID; }
    public override string ToString() { return Live(this) ? name + " (" + GetType().Name + ")" : "null"; }

    static bool Live(Object o) { return (object)o != null && IsAlive(o.m_InstanceID); }

    [MethodImpl(MethodImplOptions.InternalCall)] static extern bool IsAlive(int id);
    [MethodImpl(MethodImplOptions.InternalCall)] static extern void DestroyById(int id);
    [MethodImpl(MethodImplOptions.InternalCall)] static extern SceneObject InstantiateById(Object original, int parentId);
  }
}
