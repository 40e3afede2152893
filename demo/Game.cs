// The demo game's script assembly, ZarelProject.dll: the entry type that the
// host drives, and the whole of the game's logic. It is built twice from this
// one file, as release 1.0.0 and (with -define:RELEASE_1_0_1) release 1.0.1, so
// that a run shows which release the update flow delivered.
//
// What it does, every step one console line "[game <release>] ...":
//   Awake       reads its config through the loader
//   StartView   of the Main scene's view "MainView": starts the media (below);
//               once the intro video has ended, the lobby template
//               (Prefabs/LobbyView.prefab) goes inside it; of "LobbyView": keeps
//               the view, changes the music and fills its scroll list of levels
//               (1.0.1 adds levels); the list renders only the levels near its
//               window, and each level tapped (`velmora demo` scrolls the list
//               and taps it through its input file) is reported, until one is
//               picked from the list scrolled away from its top
//   OnEvent     the lobby's play button, pressed (`velmora demo` clicks it through
//               its input file), sends "OnClick" through its Trigger and view;
//               the first click is reported, later ones change nothing
//   Update      counts the host's throttled ticks; on tick 6 a message goes to
//               the native side's inbox (arriving in OnMessage); from tick 12 on,
//               once the click, the message, the video's end and a level's
//               selection have arrived and the music has had its time to
//               change, it quits
//   Media       with the Main scene's view, the title music starts (its
//               AudioPlayer plays the clip of Prefabs/Music.prefab) and the intro
//               video plays on "Main/Video" (Prefabs/Video.prefab) through
//               VideoTrigger.Play; its start and end come back as OnEvent with
//               data "video_started" and "video_end"; when the lobby opens the
//               music fades from the title clip to the lobby clip (`velmora demo`
//               measures the change on the capture output)
//   Gate        inside the lobby, Prefabs/Gate.prefab: a tween moves its
//               "Runner" (tagged "Player") into the trigger zone of "Zone", whose
//               AssetTrigger then copies the inactive template "Spark" into the
//               runner; the script finds the copy there, and its AssetTrigger's
//               Original (IAssetCloned) names the template it came from; the
//               game does not quit before it has seen the copy
using System;
using Velmora;
using Velmora.Engine;
using Velmora.Engine.UI;
using Velmora.External;
using Velmora.Playables;
using Velmora.Support;
using Velmora.UI;
using Velmora.Tweening;
using Object = Velmora.Engine.Object;

namespace ZarelProject {
  public static class Game {
#if RELEASE_1_0_1
    const string Release = "1.0.1";
#else
    const string Release = "1.0.0";
#endif
    const int MessageOnUpdate = 6;
    const int QuitAfterUpdates = 12;
    // Without the view or the answers the game still ends, and says what it missed.
    const int GiveUpAfterUpdates = 300;

    static int updates;
    static View lobby;
    static string lobbyEventKey;
    static bool eventArrived, messageArrived, quitting;
    static View mainView;
    static string mainEventKey;
    static AudioPlayer music;
    static bool videoEnded;
    // The fade to the lobby music takes 2 x 0.5 s; the game quits once the lobby music has played a while.
    const float MusicChangeSeconds = 1.7f;
    static float musicChangedAt = -1;
#if RELEASE_1_0_1
    static readonly string[] Levels = { "Meadow", "Forest", "River", "Caves", "Ruins", "Marsh", "Peaks", "Glacier",
                                        "Canyon", "Harbour", "Citadel", "Volcano" };
#else
    static readonly string[] Levels = { "Meadow", "Forest", "River", "Caves", "Ruins", "Marsh", "Peaks", "Glacier" };
#endif
    static int levelsRendered;
    static bool levelSelected;
    static SceneObject gateRunner, gateSpark;
    static bool gateCopied;

    static void Say(string text) { Log.Info("[game " + Release + "] " + text); }

    public static void Awake() {
      Say("Awake (framework " + Velmora.Game.version + ")");
      string config = Loader.LoadText("game", ".json");
      if (config == null) Log.Error("[game " + Release + "] config game.json is missing");
      else Say("config " + config.Trim());
    }

    public static void StartView(int viewId, string viewName, SceneObject viewObject) {
      Say("StartView " + viewName);
      if (viewName == "MainView" && (object)mainView == null) {
        mainView = viewObject.GetBehaviour<View>();
        mainEventKey = viewObject.GetInstanceID().ToString();
        StartMedia();
      } else if (viewName == "LobbyView" && (object)lobby == null) {
        lobby = viewObject.GetBehaviour<View>();
        lobbyEventKey = viewObject.GetInstanceID().ToString();
        OpenGate(viewObject);
        if ((object)music != null && musicChangedAt < 0) {
          music.Play(Loader.LoadAudio("Lobby", ".ogg"));
          musicChangedAt = Time.time;
          Say("music fades to Lobby");
        }
        ShowLevels(lobby.GetViewComponent<ScrollList>("Levels"));
      }
    }

    // After the intro: the lobby inside the Main scene's view.
    static void OpenLobby() {
      ObjectTemplate template = Loader.LoadPrefab("LobbyView");
      if (template == null) Log.Error("[game " + Release + "] the template LobbyView is missing");
      else Object.Instantiate(template, mainView.transform);
    }

    // The title music and the intro video, from their templates.
    static void StartMedia() {
      ObjectTemplate musicTemplate = Loader.LoadPrefab("Music");
      if (musicTemplate != null) {
        music = Object.Instantiate(musicTemplate).GetBehaviour<AudioPlayer>();
        Say("music Title");
      }
      SceneObject main = SceneObject.Find("Main");
      ObjectTemplate videoTemplate = Loader.LoadPrefab("Video");
      if ((object)main == null || videoTemplate == null) {
        Log.Error("[game " + Release + "] the intro video cannot be placed");
        return;
      }
      SceneObject video = Object.Instantiate(videoTemplate, main.transform);
      video.GetBehaviour<VideoTrigger>().view = mainView;
      VideoTrigger.Play("intro", 1f);
    }

    // Each level's item is filled when it comes near the list's window; a tap on one selects it.
    static void ShowLevels(ScrollList list) {
      if (list == null) {
        Log.Error("[game " + Release + "] the lobby has no list of levels");
        return;
      }
      list.handleRenderer += (index, item) => {
        item.FindChild("Label").GetBehaviour<Text>().text = (index + 1) + ". " + Levels[index];
        ++levelsRendered;
      };
      // The player is done choosing once a level is picked from a list scrolled away from its top.
      var scroll = list.sceneObject.GetBehaviour<ScrollRect>();
      list.handleSelected += (index, item) => {
        if (levelSelected) return;
        bool scrolled = scroll.verticalNormalizedPosition < 0.999f;
        Say("Selected level " + (index + 1) + " " + Levels[index] + (scrolled ? " after scrolling" : " at the top") +
            " (" + levelsRendered + " items rendered)");
        levelSelected = scrolled;
      };
      list.ItemCount = Levels.Length;
      Say("lobby lists " + Levels.Length + " levels");
    }

    // The gate inside the lobby, and the runner on its way into the zone.
    static void OpenGate(SceneObject lobbyObject) {
      ObjectTemplate template = Loader.LoadPrefab("Gate");
      if (template == null) {
        Log.Error("[game " + Release + "] the template Gate is missing");
        return;
      }
      SceneObject gate = Object.Instantiate(template, lobbyObject.transform);
      gateRunner = gate.FindChild("Runner");
      gateSpark = gate.FindChild("Spark");
      SceneObject runner = gateRunner;
      Tween.To(() => runner.transform.localPosition.x, x => runner.transform.localPosition = new Vector3(x, 0, 0),
               0f, 0.6f);
      Say("runner heads for the gate");
    }

    // The zone's copy, once it is in the runner.
    static void NoticeGateCopy() {
      if (gateCopied || (object)gateRunner == null || !gateRunner) return;
      SceneObject copy = gateRunner.FindChild("Spark");
      if (!copy) return;
      gateCopied = true;
      var cloned = copy.GetBehaviour<AssetTrigger>() as IAssetCloned;
      SceneObject original = (object)cloned == null ? null : cloned.Original;
      Say("asset trigger copied Spark into Runner (" +
          (original && original == gateSpark ? "a copy of the template Spark" : "its template unknown") + ")");
    }

    public static void CloseView(int viewId, string viewName) { Say("CloseView " + viewName); }

    public static void Update() {
      ++updates;
      if (updates == 1 || updates % 4 == 0) Say("Update " + updates);
      if (updates == MessageOnUpdate) ExternalInterface.SendMessage("{\"kind\":\"greeting\",\"from\":\"ZarelProject\"}");
      bool musicDone = musicChangedAt >= 0 && Time.time - musicChangedAt >= MusicChangeSeconds;
      bool done = eventArrived && messageArrived && videoEnded && musicDone && levelSelected && updates >= QuitAfterUpdates;
      NoticeGateCopy();
      done = done && gateCopied;
      if (!quitting && (done || updates >= GiveUpAfterUpdates)) {
        quitting = true;
        if (!done)
          Log.Error("[game " + Release + "] giving up: event " + eventArrived + ", message " + messageArrived +
                    ", video end " + videoEnded + ", music change " + musicDone + ", level " + levelSelected +
                    ", gate copy " + gateCopied);
        Say("Quit after " + updates + " updates");
        Velmora.Game.Quit();
      }
    }

    public static void OnEvent(string eventKey, object[] eventData) {
      var sender = eventData[0] as SceneObject;
      string from = sender ? sender.name : "nothing";
      if (eventKey == mainEventKey &&
          eventData[2] as string != null && ((string)eventData[2]).StartsWith("video_")) {
        Say("OnEvent " + eventData[1] + " from " + from + " (data " + eventData[2] + ", MainView)");
        if ((string)eventData[2] == "video_end" && !videoEnded) {
          videoEnded = true;
          OpenLobby();
        }
        return;
      }
      if (eventArrived) return;  // the game is on its way already
      string view = eventKey == lobbyEventKey ? "LobbyView" : "view " + eventKey;
      Say("OnEvent " + eventData[1] + " from " + from + " (data " + eventData[2] + ", " + view + ")");
      eventArrived = true;
    }

    public static void OnMessage(string json) {
      Say("OnMessage " + json);
      messageArrived = true;
    }

    public static void OnGlobalException(string message, string tag) {
      Log.Error("[game " + Release + "] OnGlobalException in " + tag + ": " + message);
    }

    public static void OnApplicationPause(bool paused) { Say(paused ? "paused" : "resumed"); }

    public static void OnDestroy() { Say("OnDestroy after " + updates + " updates"); }
  }
}
