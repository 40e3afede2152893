// A new game written from docs/scripting.md alone: its own project name
// (the setting scriptProject=Lantern), its configuration read with
// JsonUtil.ParseObject<T> and no parser of its own. tests/app/VelmoraGameTest.cpp
// packs it into a release, serves it and runs it.
using System.Collections.Generic;
using Velmora;
using Velmora.Engine;
using Velmora.Utils;

namespace Lantern {
  public class Level {
    public string name;
    public int stars;
    public List<string> tags;
  }

  public class Config {
    public string title;
    public List<Level> levels;
    public Dictionary<string, string> texts;
  }

  public class Progress {
    public string level;
    public int best;
  }

  public static class Game {
    static int updates;

    static void Say(string text) { Log.Info("[lantern] " + text); }

    public static void Awake() {
      var config = JsonUtil.ParseObject<Config>(Loader.LoadText("config", ".json"));
      Level first = config.levels[0];
      Say(config.title + ": " + config.levels.Count + " levels, first " + first.name + " (" + first.stars +
          " stars, " + string.Join("+", first.tags) + "), greeting " + config.texts["greeting"]);
      Say("progress " + JsonUtil.StringifyObject(new Progress { level = config.levels[1].name, best = 7 }));
    }

    public static void Update() {
      if (++updates == 3) {
        Say("Quit");
        Velmora.Game.Quit();
      }
    }

    public static void OnDestroy() {}
    public static void OnApplicationPause(bool paused) {}
    public static void StartView(int viewId, string viewName, SceneObject viewObject) { Say("StartView " + viewName); }
    public static void CloseView(int viewId, string viewName) {}
  }
}
