// Tweens: values that move from where they are to a given end over a time,
// along an easing curve, advanced by the host once per frame after the
// behaviours' Update.
//
//   Tween.To(() => volume, v => volume = v, 0f, 0.5f)
//        .SetEase(Ease.OutCubic).OnComplete(() => Log.Info("faded"));
//
// A float tween reads its start through the getter when it begins (after its
// delay) and hands every step's value to the setter; a colour tween moves the
// four channels alike. A Tween is a handle: once the tween has completed or
// been killed, IsActive() is false and every other call does nothing, so a
// script may keep handles as long as it likes. A tween bound to an object
// (SetTarget) stops, without calling its setter or completing, when the object
// is destroyed. A getter, setter or callback that throws is logged; a throwing
// getter or setter stops its tween.
using System;
using System.Runtime.CompilerServices;

namespace Velmora.Tweening {
  // Penner's easing curves; Linear is the default.
  public enum Ease {
    Linear,
    InQuad, OutQuad, InOutQuad,
    InCubic, OutCubic, InOutCubic,
    InQuart, OutQuart, InOutQuart,
    InQuint, OutQuint, InOutQuint,
    InSine, OutSine, InOutSine,
    InExpo, OutExpo, InOutExpo,
    InCirc, OutCirc, InOutCirc,
    InBack, OutBack, InOutBack,
    InElastic, OutElastic, InOutElastic,
    InBounce, OutBounce, InOutBounce,
  }

  // How a looping tween begins its next loop: from the start again, or backwards every second loop.
  public enum LoopType { Restart, Yoyo }

  public class Tween {
    internal int id;
    internal Tween(int id) { this.id = id; }

    // A tween of a float towards `endValue` over `duration` seconds (0 or less: at once).
    public static Tween To(TweenGetter<float> getter, TweenSetter<float> setter, float endValue, float duration) {
      if (getter == null) throw new ArgumentNullException("getter");
      if (setter == null) throw new ArgumentNullException("setter");
      Tween tween = new Tween(0);
      // The host calls plain callbacks only: the start is read here and handed over.
      tween.id = NewFloat(() => HandStart(getter()), setter, endValue, duration);
      return tween;
    }
    // A tween of a colour towards `endValue`, channel by channel.
    public static Tween To(TweenGetter<Velmora.Engine.Color> getter, TweenSetter<Velmora.Engine.Color> setter,
                           Velmora.Engine.Color endValue, float duration) {
      if (getter == null) throw new ArgumentNullException("getter");
      if (setter == null) throw new ArgumentNullException("setter");
      return new Tween(NewColor(getter, setter, ref endValue, duration));
    }
    // An empty sequence; fill it before the next frame.
    public static Sequence Sequence() { return new Sequence(NewSequence()); }
    // Kills every tween, completing each first with `complete`; the number killed.
    [MethodImpl(MethodImplOptions.InternalCall)] public static extern int KillAll(bool complete = false);

    // Neither completed nor killed.
    public bool IsActive() { return IsActiveOf(id); }
    // Active and not paused (waiting out its delay counts as playing).
    public bool IsPlaying() { return IsPlayingOf(id); }

    public Tween SetEase(Ease ease) { SetEaseOf(id, (int)ease); return this; }
    // Seconds before the first loop; only before the tween begins.
    public Tween SetDelay(float seconds) { SetDelayOf(id, seconds); return this; }
    // Plays `loops` times; -1 for ever (it then never completes by itself).
    public Tween SetLoops(int loops, LoopType loopType = LoopType.Restart) { SetLoopsOf(id, loops, (int)loopType); return this; }
    // With true, the tween follows the clock, not engine time, so a time scale does not slow it.
    public Tween SetUnscaledTime(bool unscaled = true) { SetUnscaledOf(id, unscaled); return this; }
    // Stops the tween, without calling its setter, once `target` is destroyed.
    public Tween SetTarget(Velmora.Engine.Object target) { SetTargetOf(id, target); return this; }
    // Runs when the tween has shown its end value.
    public Tween OnComplete(TweenCallback callback) { OnCompleteOf(id, callback); return this; }
    // Runs when the tween ends in any way, after OnComplete.
    public Tween OnKill(TweenCallback callback) { OnKillOf(id, callback); return this; }

    public void Pause() { PauseOf(id); }
    public void Play() { PlayOf(id); }
    // Stops where it is; with `complete`, jumps to the end and completes first.
    public void Kill(bool complete = false) { KillOf(id, complete); }
    public void Complete() { KillOf(id, true); }

    public override string ToString() { return "Tween(" + id + ")"; }

    [MethodImpl(MethodImplOptions.InternalCall)] static extern int NewFloat(TweenCallback readStart, TweenSetter<float> setter, float endValue, float duration);
    [MethodImpl(MethodImplOptions.InternalCall)] static extern void HandStart(float value);
    [MethodImpl(MethodImplOptions.InternalCall)] static extern int NewColor(TweenGetter<Velmora.Engine.Color> getter, TweenSetter<Velmora.Engine.Color> setter, ref Velmora.Engine.Color endValue, float duration);
    [MethodImpl(MethodImplOptions.InternalCall)] static extern int NewSequence();
    [MethodImpl(MethodImplOptions.InternalCall)] static extern bool IsActiveOf(int id);
    [MethodImpl(MethodImplOptions.InternalCall)] static extern bool IsPlayingOf(int id);
    [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetEaseOf(int id, int ease);
    [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetDelayOf(int id, float seconds);
    [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetLoopsOf(int id, int loops, int loopType);
    [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetUnscaledOf(int id, bool unscaled);
    [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetTargetOf(int id, Velmora.Engine.Object target);
    [MethodImpl(MethodImplOptions.InternalCall)] static extern void OnCompleteOf(int id, TweenCallback callback);
    [MethodImpl(MethodImplOptions.InternalCall)] static extern void OnKillOf(int id, TweenCallback callback);
    [MethodImpl(MethodImplOptions.InternalCall)] static extern void PauseOf(int id);
    [MethodImpl(MethodImplOptions.InternalCall)] static extern void PlayOf(int id);
    [MethodImpl(MethodImplOptions.InternalCall)] static extern void KillOf(int id, bool complete);
  }

  // Tweens one after another (Append), side by side (Join), with pauses and
  // calls between them. A tween given to a sequence belongs to it: build the
  // sequence in the frame its tweens are made, before they move.
  public sealed class Sequence : Tween {
    internal Sequence(int id) : base(id) {}

    public Sequence Append(Tween tween) { AppendOf(id, TweenId(tween)); return this; }
    // Together with the tween appended last.
    public Sequence Join(Tween tween) { JoinOf(id, TweenId(tween)); return this; }
    public Sequence AppendInterval(float seconds) { AppendIntervalOf(id, seconds); return this; }
    public Sequence AppendCallback(TweenCallback callback) { AppendCallbackOf(id, callback); return this; }

    static int TweenId(Tween tween) {
      if (tween == null) throw new ArgumentNullException("tween");
      return tween.id;
    }

    [MethodImpl(MethodImplOptions.InternalCall)] static extern void AppendOf(int id, int tween);
    [MethodImpl(MethodImplOptions.InternalCall)] static extern void JoinOf(int id, int tween);
    [MethodImpl(MethodImplOptions.InternalCall)] static extern void AppendIntervalOf(int id, float seconds);
    [MethodImpl(MethodImplOptions.InternalCall)] static extern void AppendCallbackOf(int id, TweenCallback callback);
  }
}
