// The picture built into the host: 128 x 128 RGB pixels (an egg in a ring).
using System.Runtime.CompilerServices;
using Velmora.Engine;

namespace Velmora.Core {
  public static class Stamp {
    // A new readable texture of the picture on every call.
    [MethodImpl(MethodImplOptions.InternalCall)] public static extern Texture2D Load();
  }
}
