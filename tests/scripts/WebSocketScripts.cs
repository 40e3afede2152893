// Script side of the web-socket tests: a socket a script opens, whose four
// callbacks write what they get into one log, and one of which throws once.
using System;
using System.Collections.Generic;
using Velmora.Engine;
using Velmora.WebSockets;

namespace WebSocketScripts {
  public static class Probe {
    static readonly List<string> lines = new List<string>();
    static WebSocket socket;
    static bool refused;

    public static string Log() { return string.Join("|", lines); }
    public static string Clear() {
      lines.Clear();
      return "";
    }

    // Opens `url`; on open sends a text and a binary message, closes after the
    // binary echo. The first message's callback throws.
    public static string Echo(string url) {
      lines.Clear();
      refused = false;
      socket = new WebSocket(url);
      socket.SetRequestHeader("X-Player", "p1");
      socket.OnOpen = s => {
        lines.Add("open " + s.State);
        s.Send("hi");
        s.Send(new byte[] { 1, 2, 3 });
      };
      socket.OnMessage = (s, message) => {
        byte[] bytes = s.messageBytes;
        lines.Add("message " + message + (bytes != null ? " bytes " + string.Join(",", bytes) : ""));
        if (!refused) {
          refused = true;
          throw new InvalidOperationException("the first message is refused");
        }
        if (bytes != null) s.Close(4000, "bye");
      };
      socket.OnError = (s, error) => lines.Add("error " + error.GetType().Name + " " + error.Message);
      socket.OnClosed = (s, code, reason) => lines.Add("closed " + code + " " + reason + " " + s.State);
      socket.Open();
      return socket.State.ToString();
    }

    // Sockets the script keeps open (or connecting) until the host stops.
    static readonly List<WebSocket> kept = new List<WebSocket>();
    public static string Keep(string url) {
      var held = new WebSocket(url);
      held.OnOpen = s => lines.Add("open");
      held.OnClosed = (s, code, reason) => lines.Add("closed " + code);
      held.Open();
      kept.Add(held);
      return held.State.ToString();
    }

    // A socket that cannot connect: its callbacks are plain lambdas of the
    // registered signatures converted to the socket's delegate types.
    public static string Unreachable(string url) {
      lines.Clear();
      socket = new WebSocket(url);
      Action<WebSocket, Exception> onError = (s, error) => lines.Add("error " + error.Message);
      Action<WebSocket, ushort, string> onClosed = (s, code, reason) => lines.Add("closed " + code + " " + s.IsOpen);
      socket.OnError = new OnWebSocketErrorDelegate(onError);
      socket.OnClosed = new OnWebSocketClosedDelegate(onClosed);
      socket.Open();
      try {
        socket.Open();
        return "opened twice";
      } catch (InvalidOperationException) {
        return "once";
      }
    }
  }
}
