// The base of script objects that stand for a host object which is not an
// engine object (an unzip in progress, a language table, an animator state
// hook). Such an object holds the id of the host's entry, not the entry.
//
// Dispose releases the host's object at once. Without it, the host's object
// goes some time after the collector has freed this one: the host notices
// freed owners whenever it makes a new entry of this kind.
using System;
using System.Runtime.CompilerServices;

namespace Velmora.Engine {
  public abstract class HostObject : IDisposable {
    internal int handle;  // 0: not made yet, or released

    internal HostObject() {}

    // Releases the host's object; using this object afterwards raises ObjectDisposedException.
    public void Dispose() {
      int held = handle;
      handle = 0;
      if (held != 0) ReleaseHandle(held);
    }

    // The id to hand to a binding; ObjectDisposedException once released.
    internal int Held() {
      if (handle == 0) throw new ObjectDisposedException(GetType().Name);
      return handle;
    }

    [MethodImpl(MethodImplOptions.InternalCall)] static extern void ReleaseHandle(int handle);
  }
}
