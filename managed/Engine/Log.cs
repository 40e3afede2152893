// The engine's log, and the engine's clock as a script reads it.
using System.Runtime.CompilerServices;

namespace Velmora.Engine {
  public static class Log {
    [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Info(string message);
    [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Warning(string message);
    [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Error(string message);
  }

  public static class Time {
    // Seconds of engine time at the start of this frame.
    public static extern float time { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    public static extern float deltaTime { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    public static extern int frameCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
  }
}
