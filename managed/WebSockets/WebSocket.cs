// A web-socket connection (ws: or wss:) that a script opens for itself: chat,
// matchmaking, live events.
//
//   var socket = new WebSocket("wss://play.example.com/live");
//   socket.SetRequestHeader("Authorization", "Bearer " + token);
//   socket.OnOpen = s => s.Send("hello");
//   socket.OnMessage = (s, text) => Log.Info(text);
//   socket.OnError = (s, error) => Log.Warning(error.Message);
//   socket.OnClosed = (s, code, reason) => Log.Info("closed " + code);
//   socket.owner = sceneObject;   // optional: closes when it is destroyed
//   socket.Open();
//
// A description until Open, which connects on the host's network thread;
// every callback runs on the main thread at the start of a later frame, in
// the order things happened, through the host's safe calls: one that throws
// is logged and the socket goes on. The callbacks are read when each event
// is delivered, so they may be set or changed at any time.
//
// Every opened socket ends in exactly one OnClosed. A failure (refused,
// unknown host, untrusted certificate, `timeout` passed, a lost connection)
// calls OnError once, right before OnClosed(1006, ""). A close the server
// starts reports its code and reason; Close reports the code and reason it sent.
//
// Binary messages reach OnMessage too, with their bytes read as UTF-8 for the
// text; `messageBytes` gives their exact bytes during that call.
//
// A socket closes itself (OnClosed 1001) when its `owner` is destroyed, or,
// without an owner, when the scene it was opened in is unloaded. Dispose
// drops it at once and reports nothing more.
//
// wss: trusts what web requests trust: the system's roots, or the app's
// `caBundle` setting; the certificate must name the URL's host.
using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using Velmora.Engine;

namespace Velmora.WebSockets {
  public enum WebSocketState { Idle, Connecting, Open, Closing, Closed }

  public sealed class WebSocket : HostObject {
    public WebSocket(string url) {
      if (url == null) throw new ArgumentNullException("url");
      Url = url;
    }

    public string Url { get; private set; }

    // Read by Open: seconds of engine time to connect (0: no limit), seconds
    // without traffic before a keep-alive ping (0: none), and the owner.
    public int timeout = 30;
    public int pingInterval = 30;
    public Velmora.Engine.Object owner;

    public OnWebSocketOpenDelegate OnOpen;
    public OnWebSocketMessageDelegate OnMessage;
    public OnWebSocketErrorDelegate OnError;
    public OnWebSocketClosedDelegate OnClosed;

    public WebSocketState State { get { return opened ? (WebSocketState)StateOf(Held()) : WebSocketState.Idle; } }
    public bool IsOpen { get { return State == WebSocketState.Open; } }
    // The reason of the last failure; "" when there was none.
    public string error { get { return opened ? ErrorOf(Held()) : ""; } }
    // During OnMessage of a binary message: its bytes; null otherwise.
    public byte[] messageBytes { get { return opened ? MessageBytesOf(Held()) : null; } }

    // Adds or replaces a header of the opening handshake (names compare
    // without letter case). The host refuses, with an error line, a name that
    // is not an HTTP token or a value with a line break.
    public void SetRequestHeader(string name, string value) {
      if (name == null) throw new ArgumentNullException("name");
      for (int i = 0; i < headers.Count; i += 2)
        if (string.Equals(headers[i], name, StringComparison.OrdinalIgnoreCase)) {
          headers[i + 1] = value ?? "";
          return;
        }
      headers.Add(name);
      headers.Add(value ?? "");
    }

    // Connects; a socket opens once (InvalidOperationException the second time).
    public void Open() {
      if (opened) throw new InvalidOperationException("this web socket has been opened already");
      opened = true;
      handle = OpenSocket(this, Url, headers.ToArray(), timeout, pingInterval, owner);
    }

    // Queue a text or binary message; false (with a warning) unless connecting
    // or open. Messages queued while connecting go out once it is open.
    public bool Send(string message) { return opened ? SendText(Held(), message ?? "") : NotOpened(); }
    public bool Send(byte[] message) { return opened ? SendBytes(Held(), message ?? new byte[0]) : NotOpened(); }

    // Starts the closing handshake: 1000 or 3000-4999, a reason of at most 123 bytes.
    public void Close(ushort code = 1000, string reason = "") {
      if (opened) CloseSocket(Held(), code, reason ?? "");
    }

    public override string ToString() { return "WebSocket(" + Url + ")"; }

    bool NotOpened() {
      Log.Warning("WebSocket: cannot send on " + Url + " before Open");
      return false;
    }

    readonly List<string> headers = new List<string>();  // name, value, name, value ...
    bool opened;

    [MethodImpl(MethodImplOptions.InternalCall)]
    static extern int OpenSocket(WebSocket self, string url, string[] headers, int timeout, int pingInterval,
                                 Velmora.Engine.Object owner);
    [MethodImpl(MethodImplOptions.InternalCall)] static extern bool SendText(int handle, string message);
    [MethodImpl(MethodImplOptions.InternalCall)] static extern bool SendBytes(int handle, byte[] message);
    [MethodImpl(MethodImplOptions.InternalCall)] static extern void CloseSocket(int handle, ushort code, string reason);
    [MethodImpl(MethodImplOptions.InternalCall)] static extern int StateOf(int handle);
    [MethodImpl(MethodImplOptions.InternalCall)] static extern string ErrorOf(int handle);
    [MethodImpl(MethodImplOptions.InternalCall)] static extern byte[] MessageBytesOf(int handle);
  }
}
