// Named callback types that host and platform interfaces take. A script may
// pass a lambda for any of them directly; the host can also build one from a
// System.Action / System.Func of the same signature (its registered converters).
using System;

namespace Velmora.Engine.UI {
  // The callback of a UI event with one argument (a slider's value, a field's text).
  public delegate void UIAction<T0>(T0 arg0);
}

namespace Velmora.Tweening {
  // Reads the value a tween animates.
  public delegate T TweenGetter<out T>();
  // Writes the value a tween animates, once per step.
  public delegate void TweenSetter<in T>(T pNewValue);
  // A tween's plain notification (completed, killed).
  public delegate void TweenCallback();
}

namespace Velmora.WebSockets {
  public delegate void OnWebSocketOpenDelegate(WebSocket webSocket);
  public delegate void OnWebSocketMessageDelegate(WebSocket webSocket, string message);
  public delegate void OnWebSocketErrorDelegate(WebSocket webSocket, Exception error);
  public delegate void OnWebSocketClosedDelegate(WebSocket webSocket, ushort code, string message);
}
