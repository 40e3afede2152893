// Audio players and video triggers in the script API (managed/Support/AudioPlayer.cs,
// managed/Support/VideoTrigger.cs).
#include <memory>

#include "ScriptBindings.g.h"
#include "bridge/ScriptApi.h"
#include "bridge/bindings/SharedAssets.h"
#include "engine/anim/Ease.h"
#include "engine/assets/AudioClip.h"
#include "engine/script/ScriptObject.h"
#include "views/AudioPlayer.h"
#include "views/VideoTrigger.h"

using Engine::ScriptObject;
using Velmora::ScriptApi::HandAsset;
using Velmora::ScriptApi::LiveOrRaise;
using Velmora::ScriptApi::SharedAsset;
using Velmora::Support::AudioPlayer;
using Velmora::Support::VideoTrigger;

namespace {

// Forwards script calls on audio players to the native object and exposes the video trigger's
// shared state. Every AudioPlayer entry resolves its script handle through LivePlayer first; a
// null result makes getters return 0, false or null and makes setters and actions do nothing.
// Clips cross in both directions as shared assets: SharedAsset turns a script object into a shared
// pointer and reports success through a flag, and HandAsset goes the other way. The VideoTrigger
// entries work on static members, except the isPlaying query, which needs a live instance.
AudioPlayer* LivePlayer(MonoObject* self) { return LiveOrRaise<AudioPlayer>(self, "AudioPlayer"); }

}  // namespace

namespace Bindings {

// --- AudioPlayer ------------------------------------------------------------------------

float Velmora_Support_AudioPlayer_get_tweenDuration(MonoObject* self) {
  auto* player = LivePlayer(self);
  return player ? player->tweenDuration : 0;
}
void Velmora_Support_AudioPlayer_set_tweenDuration(MonoObject* self, float value) {
  if (auto* player = LivePlayer(self)) player->tweenDuration = value;
}
int32_t Velmora_Support_AudioPlayer_get_tweenEase(MonoObject* self) {
  auto* player = LivePlayer(self);
  return player ? static_cast<int32_t>(player->tweenEase) : 0;
}
void Velmora_Support_AudioPlayer_set_tweenEase(MonoObject* self, int32_t value) {
  auto* player = LivePlayer(self);
  if (!player) return;
  // The range check must come before the cast, because the cast itself checks nothing. Valid
  // numbers run from 0 to kEaseCount - 1, so -1 and kEaseCount both raise and leave the old curve
  // in place.
  if (value < 0 || value >= Engine::kEaseCount)
    return Velmora::ScriptApi::RaiseInScript("System.ArgumentOutOfRangeException", "not an easing curve");
  player->tweenEase = static_cast<Engine::Ease>(value);
}
MonoObject* Velmora_Support_AudioPlayer_get_clip(MonoObject* self) {
  auto* player = LivePlayer(self);
  return player ? HandAsset(player->clip) : nullptr;
}
void Velmora_Support_AudioPlayer_set_clip(MonoObject* self, MonoObject* value) {
  auto* player = LivePlayer(self);
  bool ok = false;
  // A missing player skips the conversion and leaves ok false, so the store below cannot reach a
  // null player. The store depends on the flag, not on the pointer.
  auto clip = player ? SharedAsset<Engine::AudioClip>(value, "AudioClip", ok) : nullptr;
  if (ok) player->clip = std::move(clip);
}
float Velmora_Support_AudioPlayer_get_volume(MonoObject* self) {
  auto* player = LivePlayer(self);
  return player ? player->volume() : 0;
}
bool Velmora_Support_AudioPlayer_get_isFading(MonoObject* self) {
  auto* player = LivePlayer(self);
  return player && player->fade().IsActive();
}
void Velmora_Support_AudioPlayer_Play(MonoObject* self) {
  if (auto* player = LivePlayer(self)) player->Play();
}
void Velmora_Support_AudioPlayer_PlayWith(MonoObject* self, MonoObject* newClip, float newVolume) {
  auto* player = LivePlayer(self);
  bool ok = false;
  auto clip = player ? SharedAsset<Engine::AudioClip>(newClip, "AudioClip", ok) : nullptr;
  // Runs only after the conversion succeeded, so a refused clip starts nothing and its volume is
  // dropped with it.
  if (ok) player->Play(std::move(clip), newVolume);
}
void Velmora_Support_AudioPlayer_Stop(MonoObject* self) {
  if (auto* player = LivePlayer(self)) player->Stop();
}

// --- VideoTrigger -----------------------------------------------------------------------

MonoObject* Velmora_Support_VideoTrigger_get_defaultObjectName() {
  return ScriptObject::NewString(VideoTrigger::defaultObjectName);
}
// The name belongs to the class, not to one trigger, so there is no handle to check and a change
// holds for later readers everywhere.
void Velmora_Support_VideoTrigger_set_defaultObjectName(MonoObject* value) {
  VideoTrigger::defaultObjectName = ScriptObject::ReadString(value);
}
void Velmora_Support_VideoTrigger_Play(MonoObject* name, float speed) {
  VideoTrigger::Play(ScriptObject::ReadString(name), speed);
}
void Velmora_Support_VideoTrigger_Stop() { VideoTrigger::Stop(); }
bool Velmora_Support_VideoTrigger_get_isPlaying(MonoObject* self) {
  auto* trigger = LiveOrRaise<VideoTrigger>(self, "VideoTrigger");
  return trigger && trigger->isPlaying();
}

}  // namespace Bindings
