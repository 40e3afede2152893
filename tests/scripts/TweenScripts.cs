// Script side of the tween tests: tweens made as a game's code makes them,
// each writing what it sees into one journal the test reads back.
using System.Collections.Generic;
using Velmora.Engine;
using Velmora.Tweening;

namespace TweenScripts {
  public static class Probe {
    static readonly List<string> journal = new List<string>();
    static float volume = 0.5f;
    static Color tint = new Color(1f, 1f, 1f, 1f);
    static Tween held;

    static void Note(string line) { journal.Add(line); }

    // Fades the volume from 0.5 to 1 over 0.5 s (OutQuad), then plays a sequence: a call and a move back.
    public static string StartFade(string unused) {
      journal.Clear();
      volume = 0.5f;
      held = Tween.To(() => volume, v => { volume = v; Note("v=" + v); }, 1f, 0.5f)
                  .SetEase(Ease.OutQuad)
                  .OnComplete(() => Note("faded, active=" + held.IsActive()))
                  .OnKill(() => Note("fade killed"));
      Tween.Sequence()
           .AppendInterval(0.75f)
           .AppendCallback(() => Note("call at " + volume))
           .Append(Tween.To(() => volume, v => volume = v, 0f, 0.25f))
           .OnComplete(() => Note("sequence done at " + volume));
      return held.IsActive() + " " + held.IsPlaying();
    }

    // Tints the panel's colour towards red, bound to the panel; a throwing completion is only logged.
    public static string StartTint(SceneObject panel) {
      journal.Clear();
      held = Tween.To(() => tint, c => { tint = c; Note("tint " + c); }, new Color(1f, 0f, 0f, 1f), 1f)
                  .SetTarget(panel)
                  .SetUnscaledTime()
                  .OnComplete(() => { throw new System.InvalidOperationException("never completes"); })
                  .OnKill(() => Note("tint ended"));
      return held.ToString().StartsWith("Tween(") ? "made" : "odd";
    }

    public static string KillHeld(string complete) {
      held.Kill(complete == "complete");
      return held.IsActive().ToString();
    }

    public static string Journal(string unused) { return string.Join("|", journal.ToArray()); }
  }
}
