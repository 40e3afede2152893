// Audio players and video triggers in the script API (managed/Support/AudioPlayer.cs,
// managed/Support/VideoTrigger.cs).
#include <memory>

#include "ScriptBindings.g.h"
#include "bridge/ScriptApi.h"
#include "engine/anim/Ease.h"
#include "engine/assets/AssetStore.h"
#include "engine/assets/AudioClip.h"
#include "engine/script/ScriptObject.h"
#include "views/AudioPlayer.h"
#include "views/VideoTrigger.h"

using Engine::ScriptObject;
using Velmora::ScriptApi::LiveOrRaise;
using Velmora::ScriptApi::WrapRaw;
using Velmora::Support::AudioPlayer;
using Velmora::Support::VideoTrigger;

namespace {

AudioPlayer* LivePlayer(MonoObject* self) { return LiveOrRaise<AudioPlayer>(self, "AudioPlayer"); }

// The clip a wrapper holds, shared with the store: nullptr for null; raises for a destroyed one (`ok` false).
std::shared_ptr<Engine::AudioClip> SharedClip(MonoObject* wrapper, bool& ok) {
  ok = true;
  if (!wrapper) return nullptr;
  auto* clip = Velmora::ScriptApi::Unwrap<Engine::AudioClip>(wrapper);
  std::shared_ptr<Engine::Object> owner = clip ? Engine::AssetStore::Find(*clip) : nullptr;
  if (!owner) {
    Velmora::ScriptApi::RaiseDestroyed("AudioClip");
    ok = false;
    return nullptr;
  }
  return std::static_pointer_cast<Engine::AudioClip>(owner);
}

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
  if (value < 0 || value >= Engine::kEaseCount)
    return Velmora::ScriptApi::RaiseInScript("System.ArgumentOutOfRangeException", "not an easing curve");
  player->tweenEase = static_cast<Engine::Ease>(value);
}
MonoObject* Velmora_Support_AudioPlayer_get_clip(MonoObject* self) {
  auto* player = LivePlayer(self);
  if (!player || !player->clip) return nullptr;
  Engine::AssetStore::Register(player->clip);
  return WrapRaw(player->clip.get());
}
void Velmora_Support_AudioPlayer_set_clip(MonoObject* self, MonoObject* value) {
  auto* player = LivePlayer(self);
  bool ok = false;
  auto clip = player ? SharedClip(value, ok) : nullptr;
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
  auto clip = player ? SharedClip(newClip, ok) : nullptr;
  if (ok) player->Play(std::move(clip), newVolume);
}
void Velmora_Support_AudioPlayer_Stop(MonoObject* self) {
  if (auto* player = LivePlayer(self)) player->Stop();
}

// --- VideoTrigger -----------------------------------------------------------------------

MonoObject* Velmora_Support_VideoTrigger_get_defaultObjectName() {
  return ScriptObject::NewString(VideoTrigger::defaultObjectName);
}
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
