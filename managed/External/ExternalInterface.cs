// The channel to the native side of the app (the host activity, in Java).
//
//   string answer = ExternalInterface.Call("Share", "{\"text\":\"hi\"}");
//
// Call invokes the static Java method call_by_game(kind, payload) of the class
// _javaClassName. The class is looked up on the first Call that finds it and
// kept: set _javaClassName before the first Call.
using System.Runtime.CompilerServices;

namespace Velmora.External {
  public static class ExternalInterface {
    // The fully qualified Java class whose call_by_game Call invokes.
    public static extern string _javaClassName { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

    // The Java method's text result ("" for none). A class or method that cannot
    // be found, or a Java exception, throws InvalidOperationException with its message.
    [MethodImpl(MethodImplOptions.InternalCall)] public static extern string Call(string type, string data);

    // Hands `json` to the game script's OnMessage. Throws InvalidOperationException
    // when no script bridge exists to take it.
    [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SendMessage(string json);
  }
}
