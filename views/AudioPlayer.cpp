/*
 * Changes the clip on an audio source through volume tweens. Play chooses by the source's state: a
 * silent source goes straight to FadeIn, a sounding one to FadeOut, whose completion calls FadeIn.
 * `clip` is read only when FadeIn runs, and both fades share `tweener_`, which KillLastTweener
 * clears before a new one is stored. TakeSource must have run before the fades, as they read
 * `source_` directly.
 */
#include "views/AudioPlayer.h"

#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "engine/assets/AssetFields.h"
#include "engine/assets/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/TypeRegistry.h"

namespace Engine {

FieldError FieldTraits<Ease>::Read(const nlohmann::json& j, Ease& v, const FieldContext&) {
  if (j.is_string()) {
    if (const auto ease = ParseEase(j.get<std::string>())) {
      v = *ease;
      return {};
    }
  } else if (j.is_number_integer()) {
    const int64_t n = j.get<int64_t>();
    // Valid numbers run from 0 to kEaseCount - 1; any other leaves `v` unchanged and reaches the
    // error below.
    if (n >= 0 && n < kEaseCount) {
      v = static_cast<Ease>(n);
      return {};
    }
  }
  return "expects an easing name (\"Linear\", \"OutCubic\", ...) or its number";
}

}  // namespace Engine

namespace Velmora::Support {

void AudioPlayer::Bind(Engine::TypeBinder<AudioPlayer>& type) {
  type.Field("tweenDuration", &AudioPlayer::tweenDuration)
      .Field("tweenEase", &AudioPlayer::tweenEase)
      .Field("clip", &AudioPlayer::clip);
  // The cast picks the overload without arguments; the bare name would be ambiguous.
  type.Method("Play", static_cast<void (AudioPlayer::*)()>(&AudioPlayer::Play));
  type.Method("Stop", &AudioPlayer::Stop);
}

Engine::AudioSource* AudioPlayer::TakeSource() {
  // The flag, not `source_`, marks the lookup as done, so a missing source is not searched for
  // again and one added later is not picked up.
  if (!sourceTaken_) {
    sourceTaken_ = true;
    source_ = sceneObject().GetBehaviour<Engine::AudioSource>();
    if (source_) volume_ = source_->volume();
  }
  return source_.get();
}

void AudioPlayer::Start() {
  TakeSource();
  if (clip && !played_) Play();
}

// The tween's callbacks capture `this`, so the fade must end before the player is gone.
void AudioPlayer::OnDestroy() { KillLastTweener(); }

void AudioPlayer::Play() {
  // Set even when the source turns out to be missing or disabled, so Start does not try again
  // after such a call.
  played_ = true;
  Engine::AudioSource* source = TakeSource();
  if (!source || !source->isActiveAndEnabled()) return;
  if (!source->clip() || !source->isPlaying())
    FadeIn();
  else
    FadeOut();
}

void AudioPlayer::Play(std::shared_ptr<Engine::AudioClip> newClip) {
  clip = std::move(newClip);
  Play();
}

void AudioPlayer::Play(std::shared_ptr<Engine::AudioClip> newClip, float newVolume) {
  clip = std::move(newClip);
  volume_ = newVolume;
  Play();
}

void AudioPlayer::Stop() {
  KillLastTweener();
  // Reads `source_` without taking it: a Stop before Start or the first Play has no source to act
  // on and does not hold back the clip Start plays.
  if (Engine::AudioSource* source = source_.get()) source->Stop();
}

void AudioPlayer::FadeOut() {
  KillLastTweener();
  tweener_ = Engine::Tween::To([this] { return GetVolume(); }, [this](float v) { SetVolume(v); }, 0.0f, tweenDuration)
                 .SetEase(tweenEase)
                 .SetTarget(source_.get())
                 .OnComplete([this] {
                   tweener_ = {};  // this fade is over; the fade-in is the next one
                   FadeIn();
                 });
}

void AudioPlayer::FadeIn() {
  KillLastTweener();
  Engine::AudioSource* source = source_.get();
  if (!clip || !source) return;
  source->SetClip(clip);
  // Silenced before Play, so the new clip is not heard at the old volume before the tween's first
  // step.
  source->SetVolume(0);
  source->Play();
  tweener_ = Engine::Tween::To([this] { return GetVolume(); }, [this](float v) { SetVolume(v); }, volume_, tweenDuration)
                 .SetEase(tweenEase)
                 .SetTarget(source)
                 .OnComplete([this] { tweener_ = {}; });
}

void AudioPlayer::KillLastTweener() {
  if (tweener_.IsActive() && tweener_.IsPlaying()) tweener_.Kill();
  tweener_ = {};
}

float AudioPlayer::GetVolume() const {
  const Engine::AudioSource* source = source_.get();
  // The tween can still ask after the source is destroyed; that reads as 0, and SetVolume then
  // drops the write.
  return source ? source->volume() : 0.0f;
}

void AudioPlayer::SetVolume(float value) {
  if (Engine::AudioSource* source = source_.get()) source->SetVolume(value);
}

}  // namespace Velmora::Support
