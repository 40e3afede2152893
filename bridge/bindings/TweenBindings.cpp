// Tweens in the script API (managed/Tweening/Tween.cs). A script holds a tween
// by its engine id; the engine's tween ignores calls once it has ended.
//
// The script's callbacks are called through the signatures registered at
// start-up (Register::Base and Register::Tweens): a float setter is an
// Action<float>, a colour getter and setter a Func<Color> and an Action<Color>,
// completions plain actions. A float getter's Func<float> is not among them,
// so the script reads its getter itself in a plain callback, which hands the
// value back through HandStart while the engine waits for it.
#include <optional>
#include <stdexcept>

#include "ScriptBindings.g.h"
#include "base/Chief.h"
#include "bridge/ScriptApi.h"
#include "bridge/ScriptCallback.h"
#include "engine/anim/Tween.h"

using Engine::Tween;

namespace {

// The value a float tween's start reader handed over during its call; only
// ever set inside that one synchronous call.
std::optional<float> handedStart;

Tween Of(int32_t id) { return Tween(static_cast<Engine::TweenId>(id)); }
int32_t IdOf(const Tween& tween) { return static_cast<int32_t>(tween.id()); }

// A completion the script gave: its errors are logged by Chief, the tween goes on ending.
std::function<void()> Notification(MonoObject* callback) {
  if (!callback) return nullptr;
  auto call = Velmora::ScriptCallback<void()>(callback);
  return [call] { Velmora::Chief::Invoke(call); };
}

}  // namespace

namespace Bindings {

int32_t Velmora_Tweening_Tween_NewFloat(MonoObject* readStart, MonoObject* setter, float endValue, float duration) {
  auto read = Velmora::ScriptCallback<void()>(readStart);
  auto getter = [read]() -> float {
    handedStart.reset();
    read();
    std::optional<float> start = std::exchange(handedStart, std::nullopt);
    if (!start) throw std::runtime_error("the tween's getter handed no value");
    return *start;
  };
  return IdOf(Tween::To(std::function<float()>(getter), Velmora::ScriptCallback<void(float)>(setter), endValue,
                        duration));
}
void Velmora_Tweening_Tween_HandStart(float value) { handedStart = value; }

int32_t Velmora_Tweening_Tween_NewColor(MonoObject* getter, MonoObject* setter, Engine::Color* endValue,
                                        float duration) {
  return IdOf(Tween::To(std::function<Engine::Color()>(Velmora::ScriptCallback<Engine::Color()>(getter)),
                        std::function<void(Engine::Color)>(Velmora::ScriptCallback<void(Engine::Color)>(setter)),
                        *endValue, duration));
}
int32_t Velmora_Tweening_Tween_NewSequence() { return IdOf(Tween::Sequence()); }
int32_t Velmora_Tweening_Tween_KillAll(bool complete) { return Tween::KillAll(complete); }

bool Velmora_Tweening_Tween_IsActiveOf(int32_t id) { return Of(id).IsActive(); }
bool Velmora_Tweening_Tween_IsPlayingOf(int32_t id) { return Of(id).IsPlaying(); }

void Velmora_Tweening_Tween_SetEaseOf(int32_t id, int32_t ease) {
  if (ease < 0 || ease >= Engine::kEaseCount) throw std::invalid_argument("unknown ease " + std::to_string(ease));
  Of(id).SetEase(static_cast<Engine::Ease>(ease));
}
void Velmora_Tweening_Tween_SetDelayOf(int32_t id, float seconds) { Of(id).SetDelay(seconds); }
void Velmora_Tweening_Tween_SetLoopsOf(int32_t id, int32_t loops, int32_t loopType) {
  Of(id).SetLoops(loops, loopType == 1 ? Engine::LoopType::Yoyo : Engine::LoopType::Restart);
}
void Velmora_Tweening_Tween_SetUnscaledOf(int32_t id, bool unscaled) {
  Of(id).SetTime(unscaled ? Engine::TweenTime::Unscaled : Engine::TweenTime::Scaled);
}
void Velmora_Tweening_Tween_SetTargetOf(int32_t id, MonoObject* target) {
  if (!target) return;
  // A wrapper of a destroyed object binds to nothing live: the tween stops in its next pass.
  Of(id).SetTarget(Engine::Ref<Engine::Object>(Velmora::ScriptApi::UnwrapObject(target)));
}
void Velmora_Tweening_Tween_OnCompleteOf(int32_t id, MonoObject* callback) { Of(id).OnComplete(Notification(callback)); }
void Velmora_Tweening_Tween_OnKillOf(int32_t id, MonoObject* callback) { Of(id).OnKill(Notification(callback)); }
void Velmora_Tweening_Tween_PauseOf(int32_t id) { Of(id).Pause(); }
void Velmora_Tweening_Tween_PlayOf(int32_t id) { Of(id).Play(); }
void Velmora_Tweening_Tween_KillOf(int32_t id, bool complete) { Of(id).Kill(complete); }

void Velmora_Tweening_Sequence_AppendOf(int32_t id, int32_t tween) { Of(id).Append(Of(tween)); }
void Velmora_Tweening_Sequence_JoinOf(int32_t id, int32_t tween) { Of(id).Join(Of(tween)); }
void Velmora_Tweening_Sequence_AppendIntervalOf(int32_t id, float seconds) { Of(id).AppendInterval(seconds); }
void Velmora_Tweening_Sequence_AppendCallbackOf(int32_t id, MonoObject* callback) {
  Of(id).AppendCallback(Notification(callback));
}

}  // namespace Bindings
