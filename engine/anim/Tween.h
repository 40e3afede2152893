#pragma once
// Tweens: values that move from where they are to a given end over a time,
// along an easing curve, advanced by the engine once per frame.
//
//   Tween::To([&] { return panel.alpha; }, [&](float v) { panel.alpha = v; }, 0.0f, 0.5f)
//       .SetEase(Ease::OutCubic).SetDelay(0.2f).OnComplete([&] { panel.Hide(); });
//
// A float tween reads its start value through the getter when it begins (after
// its delay), then hands every step's value to the setter; a colour tween moves
// the four channels alike. A sequence plays tweens one after the other
// (Append), side by side (Join), with pauses (AppendInterval) and calls
// (AppendCallback) between them; a tween given to a sequence belongs to it and
// is advanced by it only.
//
// Time. Every running tween advances in one pass per frame, after the
// behaviours' Update (engine/scene/World.h), by the frame's engine step
// (Time::deltaTime, which Time::timeScale scales) or, with
// SetTime(TweenTime::Unscaled), by the clock's own step. A tween created during
// a frame first moves in the next frame's pass; so does one created by a
// callback of the pass. Tweens that end in the same pass complete in the order
// they were created.
//
// Ending. A tween completes when its time (delay, then duration × loops) has
// run out: its setter gets the end value, then OnComplete runs, then OnKill.
// Kill() stops it where it is (OnKill only); Kill(true) first jumps to the end
// and completes. A tween bound to an object (SetTarget) whose object has been
// destroyed stops without calling its getter or setter and without completing
// (OnKill still runs). A getter, setter or callback that throws is logged and
// its tween stops. Once ended a tween is gone: its handle answers IsActive()
// false and ignores every call. Handles are plain ids, never reused while the
// process runs, so a script may keep them as long as it likes.
//
// Loops. SetLoops(n) plays n times (-1: for ever, so never completes by itself);
// Restart begins each loop again from the start value, Yoyo plays every second
// loop backwards. A sequence loops as a whole. A tween or sequence inside a
// sequence plays its own loops within its place there; infinite loops inside a
// sequence count as one loop, with a warning.
//
// Handles of tweens inside a sequence answer IsActive() while their sequence
// lives, but their control calls (Kill, Pause, Play) are refused with a warning:
// the sequence decides for them. Their OnComplete runs each time the sequence
// plays past their end; their OnKill never runs (the sequence's does). Tweens are dropped, without callbacks, when
// the world is torn down (World::Reset). Main thread only.

#include <cstddef>
#include <cstdint>
#include <functional>

#include "engine/anim/Ease.h"
#include "engine/scene/Math.h"
#include "engine/scene/Object.h"

namespace Engine {

enum class LoopType { Restart = 0, Yoyo = 1 };
enum class TweenTime { Scaled = 0, Unscaled = 1 };  // engine time, or the clock's own

using TweenId = uint32_t;  // 0: no tween

class Tween {
 public:
  Tween() = default;
  explicit Tween(TweenId id) : id_(id) {}

  // --- Making tweens ------------------------------------------------------------
  // A duration of 0 or less ends in the first pass with the end value.
  static Tween To(std::function<float()> getter, std::function<void(float)> setter, float endValue, float duration);
  static Tween To(std::function<Color()> getter, std::function<void(Color)> setter, Color endValue, float duration);
  static Tween Sequence();  // empty: add to it before it first moves

  // Kills every tween (completing each first with `complete`); answers how many.
  static int KillAll(bool complete = false);
  static size_t ActiveCount();  // tweens not inside a sequence, sequences included

  TweenId id() const { return id_; }
  bool IsActive() const;   // neither completed nor killed
  bool IsPlaying() const;  // active and not paused (waiting out its delay counts)

  // --- Settings (each answers *this; nothing on an inactive handle) ---------------
  Tween& SetEase(Ease ease);        // default Linear; not for sequences
  Tween& SetDelay(float seconds);   // before the first loop; only before it begins
  Tween& SetLoops(int loops, LoopType type = LoopType::Restart);  // 1 by default; -1 for ever
  Tween& SetTime(TweenTime time);   // default Scaled
  Tween& SetTarget(Ref<Object> target);  // stops the tween when the object is destroyed
  Tween& OnComplete(std::function<void()> callback);
  Tween& OnKill(std::function<void()> callback);

  // --- Building a sequence (this handle a sequence that has not begun) -----------
  // The tween must be active, outside any sequence and not yet begun; else a warning.
  Tween& Append(Tween tween);            // after everything so far
  Tween& Join(Tween tween);              // together with the last appended tween
  Tween& AppendInterval(float seconds);  // a pause after everything so far
  Tween& AppendCallback(std::function<void()> callback);  // a call after everything so far

  // --- Control --------------------------------------------------------------------
  void Pause();
  void Play();
  void Kill(bool complete = false);
  void Complete() { Kill(true); }

 private:
  TweenId id_ = 0;
};

}  // namespace Engine
