// Script side of the JSON mapper's tests: the script's own records through
// JsonUtil, as a game reads its configuration, and a script that brings its
// own functions. Also an entry type (project "JsonScripts") whose Awake reads
// a record through whatever start-up installed.
using System;
using System.Collections.Generic;
using System.Linq;
using Velmora.Engine;
using Velmora.Utils;

namespace JsonScripts {
  public class Wave {
    public string enemy;
    public int count;
  }

  public class Level {
    public string name;
    public int stars;
    public float speed;
    public bool locked;
    public List<string> tags;
    public Dictionary<string, string> texts;
    public List<Wave> waves;
    public string Title { get; set; }
  }

  public static class Probe {
    public static string Describe(Level level) {
      if (level == null) return "null";
      string tags = level.tags == null ? "null" : string.Join(",", level.tags);
      string texts = level.texts == null ? "null"
          : string.Join(",", level.texts.OrderBy(t => t.Key, StringComparer.Ordinal).Select(t => t.Key + "=" + t.Value));
      string waves = level.waves == null ? "null" : string.Join(",", level.waves.Select(w => w.enemy + "x" + w.count));
      return "name=" + (level.name ?? "null") + " stars=" + level.stars + " speed=" + level.speed.ToString("R") +
             " locked=" + level.locked + " tags=" + tags + " texts=" + texts + " waves=" + waves +
             " Title=" + (level.Title ?? "null");
    }

    // `json` read as a Level and described, then the Level written back and read again:
    // "<description> | <written json> | <same|differs>", or the exception's type and message.
    public static string RoundTrip(string json) {
      try {
        Level level = JsonUtil.ParseObject<Level>(json);
        if (level == null) return "null";
        string written = JsonUtil.StringifyObject(level);
        string again = Describe(JsonUtil.ParseObject<Level>(written));
        return Describe(level) + " | " + written + " | " + (again == Describe(level) ? "same" : "differs: " + again);
      } catch (Exception e) {
        return e.GetType().FullName + ": " + e.Message;
      }
    }

    // A script's own functions in place of the default, then the default again.
    public static string Replace(string json) {
      var seen = new List<string>();
      JsonUtil.Parse = (text, type) => new Level { name = "own " + type.Name + " " + text };
      JsonUtil.Stringify = obj => "own " + obj.GetType().Name;
      try {
        seen.Add(JsonUtil.ParseObject<Level>(json).name);
        seen.Add(JsonUtil.StringifyObject(new Wave()));
        try {
          JsonUtil.ParseObject<Wave>(json);
          seen.Add("no error");
        } catch (InvalidCastException e) {
          seen.Add(e.Message);
        }
      } finally {
        JsonUtil.InstallMapper();
      }
      seen.Add(JsonUtil.ParseObject<Level>(json).name);
      return string.Join(" | ", seen.ToArray());
    }
  }

  // The entry type when start-up loads this assembly.
  public static class Game {
    public static string seenInAwake = "";

    public static void Awake() {
      seenInAwake = Probe.RoundTrip("{\"name\":\"start\",\"tags\":[\"a\"],\"texts\":{\"hi\":\"Hallo\"}}");
      Log.Info("[json] Awake " + seenInAwake);
    }
    public static string SeenInAwake() { return seenInAwake; }
    public static void Update() {}
    public static void OnDestroy() {}
    public static void OnApplicationPause(bool paused) {}
    public static void StartView(int viewId, string viewName, SceneObject viewObject) {}
    public static void CloseView(int viewId, string viewName) {}
  }
}
