// Script side of the callback tests: lambdas of every registered signature,
// each writing what it received to Probe.seen, as a game's callbacks would.
using System;
using System.Collections.Generic;
using Velmora.Engine;
using Velmora.WebSockets;

namespace CallbackScripts {
  // A class of the script: matches the registered "script object".
  public class Item {
    public string label;
    public int rank;
    public Item(string label, int rank) { this.label = label; this.rank = rank; }
    public override string ToString() { return label; }
  }

  public static class Probe {
    public static string seen = "";

    static string Name(object o) {
      if (o == null) return "null";
      var engineObject = o as Velmora.Engine.Object;
      if ((object)engineObject != null) return engineObject == null ? "destroyed" : engineObject.name;
      return o.ToString();
    }

    public static string Seen() { return seen; }
    public static void Reset(string to) { seen = to; }

    // The callback of that name, as a script would hand it to the host.
    public static Delegate Get(string name) {
      switch (name) {
        case "int, scene object": return (Action<int, SceneObject>)((i, o) => seen = i + " " + Name(o));
        case "scene object, text, text":
          return (Action<SceneObject, string, string>)((o, a, b) => seen = Name(o) + " " + a + " " + b);
        case "scene object": return (Action<SceneObject>)(o => seen = Name(o));
        case "texture": return (Action<Texture2D>)(t => seen = Name(t));
        case "resource bundle": return (Action<AssetBundle>)(b => seen = Name(b));
        case "2D vector": return (Action<Vector2>)(v => seen = v.ToString());
        case "3D vector": return (Action<Vector3>)(v => seen = v.ToString());
        case "byte array": return (Action<byte[]>)(b => seen = b == null ? "null" : string.Join(",", b));
        case "float32": return (Action<float>)(f => seen = f.ToString("R"));
        case "int32": return (Action<int>)(i => seen = i.ToString());
        case "text": return (Action<string>)(s => seen = s ?? "null");
        case "any object": return (Action<object>)(o => seen = Name(o));
        case "script object": return (Action<Item>)(item => seen = Name(item));
        case "compare items": return (Func<Item, Item, int>)((a, b) => { seen = a + " " + b; return a.rank - b.rank; });
        case "compare texts": return (Func<string, string, int>)((a, b) => { seen = a + " " + b; return string.CompareOrdinal(a, b); });
        case "colour": return (Action<Color>)(c => seen = c.ToString());
        case "get colour": return (Func<Color>)(() => { seen = "got"; return new Color(0.25f, 0.5f, 0.75f, 0.125f); });
        case "plain": return (Action)(() => seen = "plain");
        case "socket": return (Action<WebSocket>)(w => seen = Name(w));
        case "socket, text": return (Action<WebSocket, string>)((w, s) => seen = Name(w) + " " + s);
        case "socket, code, text":
          return (Action<WebSocket, ushort, string>)((w, code, s) => seen = Name(w) + " " + code + " " + s);
        case "socket, error": return (Action<WebSocket, Exception>)((w, e) => seen = Name(w) + " " + e.Message);
        case "bool": return (Action<bool>)(b => seen = b.ToString());
        // Signatures no table registers: near misses of registered ones.
        case "scene object, int": return (Action<SceneObject, int>)((o, i) => seen = Name(o) + " " + i);
        case "int, int": return (Action<int, int>)((a, b) => seen = a + " " + b);
        case "text result": return (Func<string>)(() => "unreachable");
        case "compare floats": return (Func<float, float, int>)((a, b) => a.CompareTo(b));
        case "socket, int, text": return (Action<WebSocket, int, string>)((w, code, s) => seen = s);
        case "raising":
          return (Action<int, SceneObject>)((i, o) => { throw new InvalidOperationException("cannot pick " + i); });
        case "collecting": {
          // Only the delegate keeps the captured list alive.
          var kept = new List<string> { "kept" };
          return (Action<int>)(i => {
            GC.Collect();
            GC.WaitForPendingFinalizers();
            seen = kept[0] + " " + i;
          });
        }
        case "chain": {
          Action<float> first = f => seen += "first " + f + ";";
          Action<float> second = f => seen += "second " + f + ";";
          return first + second;
        }
      }
      throw new ArgumentException("no callback " + name);
    }

    // The named callback types the host converts to.
    public static Type Named(string name) {
      switch (name) {
        case "UIAction<float>": return typeof(Velmora.Engine.UI.UIAction<float>);
        case "UIAction<int>": return typeof(Velmora.Engine.UI.UIAction<int>);
        case "UIAction<string>": return typeof(Velmora.Engine.UI.UIAction<string>);
        case "UIAction<Vector2>": return typeof(Velmora.Engine.UI.UIAction<Vector2>);
        case "UIAction<Vector3>": return typeof(Velmora.Engine.UI.UIAction<Vector3>);
        case "Comparison<Item>": return typeof(Comparison<Item>);
        case "Comparison<string>": return typeof(Comparison<string>);
        case "TweenGetter<Color>": return typeof(Velmora.Tweening.TweenGetter<Color>);
        case "TweenSetter<Color>": return typeof(Velmora.Tweening.TweenSetter<Color>);
        case "TweenCallback": return typeof(Velmora.Tweening.TweenCallback);
        case "open": return typeof(OnWebSocketOpenDelegate);
        case "message": return typeof(OnWebSocketMessageDelegate);
        case "error": return typeof(OnWebSocketErrorDelegate);
        case "closed": return typeof(OnWebSocketClosedDelegate);
        case "UIAction<bool>": return typeof(Velmora.Engine.UI.UIAction<bool>);
      }
      throw new ArgumentException("no type " + name);
    }

    public static object NewItem(string label) { return new Item(label, label.Length); }
    public static object NewSocket(string url) { return new WebSocket(url); }
    public static object NewError(string message) { return new Exception(message); }

    // Sorting with a converted comparison, as a script's list would.
    public static string Sort(Comparison<Item> comparison) {
      var items = new List<Item> { new Item("ccc", 3), new Item("a", 1), new Item("bb", 2) };
      items.Sort(comparison);
      return string.Join(",", items);
    }
  }
}
