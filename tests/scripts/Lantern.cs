// A new game written from docs/scripting.md alone: its own project name
// (the setting scriptProject=Lantern), its configuration read with
// JsonUtil.ParseObject<T> and no parser of its own, and a lobby whose label it
// sets and whose button it listens to. tests/app/VelmoraGameTest.cpp packs it
// into a release, serves it and runs it.
using System.Collections.Generic;
using Velmora;
using Velmora.Engine;
using Velmora.Engine.UI;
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
    static string title;
    static Text label;
    static Button play;
    static bool played;

    static void Say(string text) { Log.Info("[lantern] " + text); }

    public static void Awake() {
      var config = JsonUtil.ParseObject<Config>(Loader.LoadText("config", ".json"));
      title = config.title;
      Level first = config.levels[0];
      Say(config.title + ": " + config.levels.Count + " levels, first " + first.name + " (" + first.stars +
          " stars, " + string.Join("+", first.tags) + "), greeting " + config.texts["greeting"]);
      Say("progress " + JsonUtil.StringifyObject(new Progress { level = config.levels[1].name, best = 7 }));
    }

    public static void Update() {
      ++updates;
      // The host is headless: Press() is the tap a player would make.
      if (updates == 3 && play) Say("pressed: " + play.Press());
      if (played || updates == 60) {
        Say("Quit");
        Velmora.Game.Quit();
      }
    }

    public static void OnDestroy() {}
    public static void OnApplicationPause(bool paused) {}
    public static void StartView(int viewId, string viewName, SceneObject viewObject) {
      Say("StartView " + viewName);
      if (viewName == "MainView") {
        Object.Instantiate(Loader.LoadPrefab("Lobby"), viewObject.transform);
      } else if (viewName == "Lobby") {
        var lobby = viewObject.GetBehaviour<View>();
        label = lobby.GetViewComponent<Text>("Title");
        label.text = title;
        play = lobby.GetViewComponent<Button>("Play");
        play.onClick.AddListener(() => {
          played = true;
          Say("Play clicked under the label \"" + label.text + "\"");
        });
      }
    }
    public static void CloseView(int viewId, string viewName) {}
  }
}
