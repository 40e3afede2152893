// The Game bridge as a script sees it: the framework's static texts, the live
// bridge, and the calls that hand messages, errors and events to the script's
// own entry type (which the host calls: Awake, Update, StartView, OnEvent, ...).
using System.Runtime.CompilerServices;
using Velmora.Engine;

namespace Velmora {
  [NativeClass("Velmora::Game", "bridge/Game.h")]
  public sealed class Game : Behaviour {
    internal Game() {}

    // The framework version text.
    public static extern string version { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    // Names the entry type (project + ".Game") and the script file. Start-up
    // sets it from the app's setting scriptProject before it looks either up,
    // so changing it from the script has no effect on this run.
    public static extern string project {
      [MethodImpl(MethodImplOptions.InternalCall)] get;
      [MethodImpl(MethodImplOptions.InternalCall)] set;
    }
    // The live bridge, or null once it has been destroyed.
    public static extern Game sharedGame { [MethodImpl(MethodImplOptions.InternalCall)] get; }

    // Ends the application after this frame.
    [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Quit();

    // Calls the entry type's OnMessage(json), if it has one.
    [MethodImpl(MethodImplOptions.InternalCall)] public extern void DispatchMessage(string json);
    // Calls the entry type's OnGlobalException(eType, eData), if it has one.
    [MethodImpl(MethodImplOptions.InternalCall)] public extern void DispatchGlobalException(string eType, string eData);
    // Calls the entry type's OnEvent(eType, eData), if it has one.
    [MethodImpl(MethodImplOptions.InternalCall)] public extern void DispatchEvent(string eType, object[] eData);

    // Least seconds of engine time between two calls of the entry type's Update.
    public extern float interval {
      [MethodImpl(MethodImplOptions.InternalCall)] get;
      [MethodImpl(MethodImplOptions.InternalCall)] set;
    }
  }
}
