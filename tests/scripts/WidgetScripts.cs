// Script side of the widget tests: each probe works on the widgets of the
// scene object the test built, as a game's view code would, and answers what
// it read.
using System;
using Velmora;
using Velmora.Core;
using Velmora.Engine;
using Velmora.Engine.UI;
using Velmora.Support;
using Velmora.UI;
using Button = Velmora.UI.Button;

namespace WidgetScripts {
  public static class Probe {
    static int clicks;
    public static string Clicks() { return clicks.ToString(); }

    public static string Caption(SceneObject panel) {
      var button = panel.FindChild("Play").GetBehaviour<Button>();
      var check = panel.FindChild("Sound").GetBehaviour<Check>();
      Text found = button.textField;
      button.Text = "Start";
      clicks = 0;
      button.onClick.AddListener(() => ++clicks);  // the engine button's members
      check.Text = "Music";
      check.isOn = true;
      Velmora.Engine.UI.Button asEngine = button;
      return (found == null) + "|" + button.Text + "|" + (button.GetTextField() == button.textField) + "|" +
             check.Text + "|" + check.isOn + "|" + asEngine.interactable + "|" +
             (panel.FindChild("Bare").GetBehaviour<Button>().Text == null);
    }

    public static string Select(SceneObject panel) {
      var group = panel.GetBehaviour<CheckGroup>();
      ToggleGroup asEngine = group;
      string start = group.SelectedIndex + ":" + group.controller.GetState() + ":" + group.controller.name;
      group.SelectedIndex = 2;
      string second = group.SelectedIndex + ":" + group.controller.GetState();
      group.chooseOne = false;
      asEngine.allowSwitchOff = true;
      group.SelectedIndex = -1;
      return start + "|" + second + "|" + group.SelectedIndex + ":" + (group.controller.GetState() == null) + "|" +
             group.chooseOne;
    }

    public static string Wire(SceneObject panel) {
      var play = panel.GetBehaviour<ClickPlay>();
      SceneObject marker = panel.FindChild("Marker");
      var effect = panel.FindChild("Effect").GetBehaviour<SkeletonGraphic>();
      bool emptyBefore = play.target == null && play.skeleton == null;
      play.target = marker;
      play.skeleton = effect;
      return emptyBefore + "|" + play.target.name + "|" + play.skeleton.startingAnimation;
    }

    public static string Quicken(SceneObject panel) {
      var egg = panel.GetBehaviour<Egg>();
      string before = egg.requestClick + ":" + egg.requestInterval;
      egg.requestClick = 2;
      egg.requestInterval = 0.5f;
      Texture2D picture = Stamp.Load();
      return before + "|" + egg.requestClick + ":" + egg.requestInterval + "|" + picture.width + "x" + picture.height +
             "|" + (Stamp.Load() != picture);
    }
  }
}
