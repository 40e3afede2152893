// Entry types for the Game bridge, start-up and view tests. Each namespace is
// one kind of game script (Game.project names it); every call the host makes
// is written to the Journal, which the tests read back.
using System;
using System.Collections.Generic;
using Velmora;
using Velmora.Engine;
using GameBridge = Velmora.Game;

namespace GameBridgeScripts {
  public static class Journal {
    static readonly List<string> entries = new List<string>();
    public static void Add(string entry) { entries.Add(entry); }
    // Every entry but the per-frame ones, which Updates answers.
    public static string Text() { return Join(false); }
    public static string Updates() { return Join(true); }
    public static void Clear() { entries.Clear(); }

    static string Join(bool updates) {
      var picked = entries.FindAll(e => e.StartsWith("Update ") == updates);
      return string.Join("; ", picked.ToArray());
    }

    public static string Describe(object item) {
      if (item == null) return "null";
      var sceneObject = item as SceneObject;
      return sceneObject != null ? sceneObject.name : item.ToString();
    }
    // The names of the active direct children of `o`, as "A B".
    public static string ActiveChildren(SceneObject o) {
      var names = new List<string>();
      for (int i = 0; i < o.childCount; ++i)
        if (o.GetChild(i).activeSelf) names.Add(o.GetChild(i).name);
      return string.Join(" ", names.ToArray());
    }
  }

  // The script side of the bridge's API.
  public static class Api {
    public static string UseBridge() {
      var game = GameBridge.sharedGame;
      string seen = "project=" + GameBridge.project + " version=" + GameBridge.version + " live=" + (game != null) +
                    " interval=" + game.interval;
      game.interval = 0.5f;
      game.DispatchMessage("from script");
      game.DispatchEvent("key", new object[] { "a", 2 });
      game.DispatchGlobalException("kind", "tag");
      GameBridge.project = "Renamed";
      GameBridge.Quit();
      return seen;
    }

    public static string UseView(View view) {
      var label = view.GetViewObject("Panel/Label");
      var nested = view.GetViewComponent<View>("Nested");
      var tab = view.GetController("tab");
      string before = tab.GetState();
      tab.SetState("a");
      tab.forcedPlay = true;
      view.viewName = "Renamed";
      return "name=" + view.viewName + " type=" + view.type + " label=" + Journal.Describe(label) +
             " nested=" + (nested == null ? "null" : nested.viewName) + " missing=" + Journal.Describe(view.GetViewObject("Nope")) +
             " tab=" + tab.name + " " + before + "->" + tab.GetState() + " forced=" + tab.forcedPlay +
             " other=" + (view.GetController("Tab") == null ? "null" : "found") +
             " open=" + view.PlayAnimatorState("Open", 0) + " close=" + view.PlayAnimatorState("Nope", 0) +
             " destroyed=" + view.IsDestroyed();
    }

    public static string CameraOf(View view, string name) {
      view.SetViewCamera(name, 30);
      return view.viewCamera;
    }

    public static string DisposeThenAsk(View view) {
      view.Dispose();
      return "destroyed=" + view.IsDestroyed();
    }
  }
}

// Every method the bridge calls, each recording its arguments.
namespace Recorder {
  public static class Game {
    public static void Awake() {
      GameBridgeScripts.Journal.Add("Awake shared=" + (GameBridge.sharedGame != null) + " project=" + GameBridge.project);
    }
    public static void Update() { GameBridgeScripts.Journal.Add("Update " + Time.frameCount); }
    public static void OnDestroy() { GameBridgeScripts.Journal.Add("OnDestroy"); }
    public static void OnApplicationPause(bool pause) { GameBridgeScripts.Journal.Add("OnApplicationPause " + pause); }
    public static void StartView(int id, string name, SceneObject view) {
      GameBridgeScripts.Journal.Add("StartView " + id + " " + name + " " + GameBridgeScripts.Journal.Describe(view) +
                                    " shown=" + GameBridgeScripts.Journal.ActiveChildren(view));
    }
    public static void CloseView(int id, string name) { GameBridgeScripts.Journal.Add("CloseView " + id + " " + name); }
    public static void OnMessage(string json) { GameBridgeScripts.Journal.Add("OnMessage " + json); }
    public static void OnGlobalException(string message, string tag) {
      GameBridgeScripts.Journal.Add("OnGlobalException " + message + " " + tag);
    }
    public static void OnEvent(string key, object[] data) {
      var items = new List<string>();
      foreach (var item in data) items.Add(GameBridgeScripts.Journal.Describe(item));
      GameBridgeScripts.Journal.Add("OnEvent " + key + " " + data.Length + " [" + string.Join(", ", items.ToArray()) + "]");
    }
  }
}

// Raises from every per-frame and view call.
namespace Raising {
  public static class Game {
    public static void Awake() {}
    public static void Update() {
      GameBridgeScripts.Journal.Add("Update " + Time.frameCount);
      throw new InvalidOperationException("update broke");
    }
    public static void OnDestroy() {}
    public static void OnApplicationPause(bool pause) { throw new InvalidOperationException("pause broke"); }
    public static void StartView(int id, string name, SceneObject view) {
      GameBridgeScripts.Journal.Add("StartView " + name);
      throw new InvalidOperationException("view broke");
    }
    public static void CloseView(int id, string name) {
      GameBridgeScripts.Journal.Add("CloseView " + name);
      throw new InvalidOperationException("close broke");
    }
    public static void OnGlobalException(string message, string tag) {
      GameBridgeScripts.Journal.Add("OnGlobalException " + message + " " + tag);
    }
  }
}

// A view error whose handler raises too.
namespace RaisingHandler {
  public static class Game {
    public static void Awake() {}
    public static void Update() {}
    public static void OnDestroy() {}
    public static void OnApplicationPause(bool pause) {}
    public static void StartView(int id, string name, SceneObject view) {
      GameBridgeScripts.Journal.Add("StartView " + name);
      throw new InvalidOperationException("view broke");
    }
    public static void CloseView(int id, string name) {}
    public static void OnGlobalException(string message, string tag) {
      GameBridgeScripts.Journal.Add("OnGlobalException " + message + " " + tag);
      throw new InvalidOperationException("handler broke");
    }
  }
}

// The six called methods only: no dispatch targets.
namespace NoEvent {
  public static class Game {
    public static void Awake() {}
    public static void Update() {}
    public static void OnDestroy() {}
    public static void OnApplicationPause(bool pause) {}
    public static void StartView(int id, string name, SceneObject view) {}
    public static void CloseView(int id, string name) {}
  }
}

// Nothing but Awake; the dispatch targets live on a base class.
namespace Bare {
  public class Handlers {
    public static void OnEvent(string key, object[] data) { GameBridgeScripts.Journal.Add("OnEvent " + key); }
  }
  public class Game : Handlers {
    public static void Awake() { GameBridgeScripts.Journal.Add("Awake"); }
  }
}
