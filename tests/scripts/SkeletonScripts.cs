// Script side of the skeleton graphic test: plays an animation as a game's view
// code would and journals each completion it hears of.
using System.Collections.Generic;
using Velmora.Engine;
using Velmora.Engine.UI;

namespace SkeletonScripts {
  public static class Probe {
    static readonly List<string> journal = new List<string>();

    public static string Play(SceneObject puppet) {
      journal.Clear();
      var graphic = puppet.GetBehaviour<SkeletonGraphic>();
      UIAction<string> note = name => journal.Add(name);
      graphic.AddCompleteListener(note);
      graphic.AddCompleteListener(name => journal.Add("again " + name));
      graphic.RemoveCompleteListener(note);
      graphic.AddCompleteListener(note);
      graphic.timeScale = 2;
      bool played = graphic.SetAnimation(0, "click", false);
      bool queued = graphic.AddAnimation(0, "idle", true);
      bool unknown = graphic.SetAnimation(1, "dance", false);
      return played + " " + queued + " " + unknown + " " + graphic.GetCurrentAnimation(0) + " " +
             graphic.GetCurrentAnimation(3).Length;
    }

    public static string Journal(SceneObject puppet) {
      return string.Join("|", journal.ToArray()) + " now " + puppet.GetBehaviour<SkeletonGraphic>().GetCurrentAnimation(0);
    }
  }
}
