// Sound and video in the script API (managed/Engine/Audio.cs, managed/Engine/Video.cs,
// the AudioClip members of managed/Engine/Assets.cs). Clips and textures are
// shared with the asset store, as the UI elements' assets are.
#include <algorithm>
#include <memory>

#include "ScriptBindings.g.h"
#include "base/Chief.h"
#include "bridge/ScriptApi.h"
#include "bridge/ScriptCallback.h"
#include "bridge/bindings/ScriptListeners.h"
#include "bridge/bindings/SharedAssets.h"
#include "engine/assets/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/render/Texture2D.h"
#include "engine/ui/RawImage.h"
#include "engine/video/VideoPlayer.h"

using Engine::ScriptObject;
using Velmora::ScriptApi::HandAsset;
using Velmora::ScriptApi::LiveOrRaise;
using Velmora::ScriptApi::OptionalLiveOrRaise;
using Velmora::ScriptApi::SharedAsset;
using Velmora::ScriptApi::ScriptListeners;
using Velmora::ScriptApi::WrapRaw;

namespace {

// The events of a video player as the script numbers them (Video.cs).
enum VideoEventKind { kPrepared = 0, kStarted = 1, kLoopPoint = 2, kEnded = 3, kError = 4 };
// Validates a kind that comes unchecked from the script and gives the name under which
// ScriptListeners files its records. The array follows the enum's numbering and kError must stay
// the last value, as it is the upper bound: 2 gives "loopPointReached", while -1 and 5 give
// nullptr.
const char* VideoEventName(int32_t kind) {
  static const char* const names[] = {"prepareCompleted", "started", "loopPointReached", "ended", "errorReceived"};
  return kind >= 0 && kind <= kError ? names[kind] : nullptr;
}
// kError falls to the default and gives nullptr, because error listeners take a message and are
// kept by AddErrorListener instead of an Engine::Event. Callers must have ruled out kError and
// unknown kinds before they dereference the result.
Engine::Event* VideoEvent(Engine::VideoPlayer& player, int32_t kind) {
  switch (kind) {
    case kPrepared: return &player.prepareCompleted;
    case kStarted: return &player.started;
    case kLoopPoint: return &player.loopPointReached;
    case kEnded: return &player.ended;
    default: return nullptr;
  }
}

}  // namespace

namespace Bindings {

// --- AudioClip ----------------------------------------------------------------------

float Velmora_Engine_AudioClip_get_length(MonoObject* self) {
  // For a clip that is no longer live the error is raised in the script and the 0 below merely
  // fills the return value. The other clip properties work the same way.
  auto* clip = LiveOrRaise<Engine::AudioClip>(self, "AudioClip");
  return clip ? clip->length() : 0;
}
int32_t Velmora_Engine_AudioClip_get_samples(MonoObject* self) {
  auto* clip = LiveOrRaise<Engine::AudioClip>(self, "AudioClip");
  return clip ? clip->samples() : 0;
}
int32_t Velmora_Engine_AudioClip_get_channels(MonoObject* self) {
  auto* clip = LiveOrRaise<Engine::AudioClip>(self, "AudioClip");
  return clip ? clip->channels() : 0;
}
int32_t Velmora_Engine_AudioClip_get_frequency(MonoObject* self) {
  auto* clip = LiveOrRaise<Engine::AudioClip>(self, "AudioClip");
  return clip ? clip->frequency() : 0;
}

// --- AudioSource --------------------------------------------------------------------

#define VELMORA_SOURCE(result) \
  auto* source = LiveOrRaise<Engine::AudioSource>(self, "AudioSource"); \
  if (!source) return result

MonoObject* Velmora_Engine_AudioSource_get_clip(MonoObject* self) {
  // The macro declares `source` and leaves the binding if the object is not live, so it has to be
  // the first statement of each binding that uses it. Its argument is the value returned in that
  // case; void bindings pass nothing, which expands to a plain `return`.
  VELMORA_SOURCE(nullptr);
  return HandAsset(source->clip());
}
void Velmora_Engine_AudioSource_set_clip(MonoObject* self, MonoObject* value) {
  VELMORA_SOURCE();
  bool ok = false;
  auto clip = SharedAsset<Engine::AudioClip>(value, "AudioClip", ok);
  // The test is on `ok`, not on `clip`: an empty clip with `ok` set is still passed on, which lets
  // the script clear the clip, while a failed lookup leaves the current one in place.
  if (ok) source->SetClip(std::move(clip));
}
float Velmora_Engine_AudioSource_get_volume(MonoObject* self) {
  VELMORA_SOURCE(0);
  return source->volume();
}
void Velmora_Engine_AudioSource_set_volume(MonoObject* self, float value) {
  VELMORA_SOURCE();
  // Passed on as the script gave it; any limiting of volume, and likewise of pitch and time below,
  // is up to the source's setters.
  source->SetVolume(value);
}
float Velmora_Engine_AudioSource_get_pitch(MonoObject* self) {
  VELMORA_SOURCE(0);
  return source->pitch();
}
void Velmora_Engine_AudioSource_set_pitch(MonoObject* self, float value) {
  VELMORA_SOURCE();
  source->SetPitch(value);
}
bool Velmora_Engine_AudioSource_get_loop(MonoObject* self) {
  VELMORA_SOURCE(false);
  return source->loop();
}
void Velmora_Engine_AudioSource_set_loop(MonoObject* self, bool value) {
  VELMORA_SOURCE();
  source->SetLoop(value);
}
bool Velmora_Engine_AudioSource_get_mute(MonoObject* self) {
  VELMORA_SOURCE(false);
  return source->mute();
}
void Velmora_Engine_AudioSource_set_mute(MonoObject* self, bool value) {
  VELMORA_SOURCE();
  source->SetMute(value);
}
bool Velmora_Engine_AudioSource_get_playOnAwake(MonoObject* self) {
  VELMORA_SOURCE(false);
  return source->playOnAwake;
}
void Velmora_Engine_AudioSource_set_playOnAwake(MonoObject* self, bool value) {
  VELMORA_SOURCE();
  // A plain field, unlike volume or loop: writing it only stores the flag and does not start or
  // stop playback here.
  source->playOnAwake = value;
}
void Velmora_Engine_AudioSource_Play(MonoObject* self) {
  VELMORA_SOURCE();
  source->Play();
}
void Velmora_Engine_AudioSource_Pause(MonoObject* self) {
  VELMORA_SOURCE();
  source->Pause();
}
void Velmora_Engine_AudioSource_UnPause(MonoObject* self) {
  VELMORA_SOURCE();
  source->UnPause();
}
void Velmora_Engine_AudioSource_Stop(MonoObject* self) {
  VELMORA_SOURCE();
  source->Stop();
}
bool Velmora_Engine_AudioSource_get_isPlaying(MonoObject* self) {
  VELMORA_SOURCE(false);
  return source->isPlaying();
}
float Velmora_Engine_AudioSource_get_time(MonoObject* self) {
  VELMORA_SOURCE(0);
  return source->time();
}
void Velmora_Engine_AudioSource_set_time(MonoObject* self, float value) {
  VELMORA_SOURCE();
  source->SetTime(value);
}
int32_t Velmora_Engine_AudioSource_get_timeSamples(MonoObject* self) {
  VELMORA_SOURCE(0);
  return source->timeSamples();
}

#undef VELMORA_SOURCE

// --- VideoPlayer --------------------------------------------------------------------

#define VELMORA_PLAYER(result) \
  auto* player = LiveOrRaise<Engine::VideoPlayer>(self, "VideoPlayer"); \
  if (!player) return result

MonoObject* Velmora_Engine_VideoPlayer_get_url(MonoObject* self) {
  // Works as VELMORA_SOURCE does, but declares `player`. The argument again is what the script
  // gets after the error for a player that is not live.
  VELMORA_PLAYER(nullptr);
  return ScriptObject::NewString(player->url);
}
void Velmora_Engine_VideoPlayer_set_url(MonoObject* self, MonoObject* value) {
  VELMORA_PLAYER();
  // Only stores the address. Neither Prepare nor Play is called here, so the script has to do that
  // itself.
  player->url = ScriptObject::ReadString(value);
}
bool Velmora_Engine_VideoPlayer_get_playOnAwake(MonoObject* self) {
  VELMORA_PLAYER(false);
  return player->playOnAwake;
}
void Velmora_Engine_VideoPlayer_set_playOnAwake(MonoObject* self, bool value) {
  VELMORA_PLAYER();
  player->playOnAwake = value;
}
bool Velmora_Engine_VideoPlayer_get_isLooping(MonoObject* self) {
  VELMORA_PLAYER(false);
  return player->isLooping;
}
void Velmora_Engine_VideoPlayer_set_isLooping(MonoObject* self, bool value) {
  VELMORA_PLAYER();
  player->isLooping = value;
}
float Velmora_Engine_VideoPlayer_get_playbackSpeed(MonoObject* self) {
  VELMORA_PLAYER(0);
  return player->playbackSpeed;
}
void Velmora_Engine_VideoPlayer_set_playbackSpeed(MonoObject* self, float value) {
  VELMORA_PLAYER();
  // NaN is the one value that differs from itself, and std::clamp would let it through, since all
  // its comparisons are false; it becomes normal speed instead. Other values are limited to 0 to
  // 10: -2 gives 0, 1.5 stays, 12 gives 10. The getter returns the limited value.
  player->playbackSpeed = value == value ? std::clamp(value, 0.0f, 10.0f) : 1.0f;
}
MonoObject* Velmora_Engine_VideoPlayer_get_targetImage(MonoObject* self) {
  VELMORA_PLAYER(nullptr);
  return WrapRaw(player->targetImage.get());
}
void Velmora_Engine_VideoPlayer_set_targetImage(MonoObject* self, MonoObject* value) {
  VELMORA_PLAYER();
  bool ok = false;
  auto* image = OptionalLiveOrRaise<Engine::RawImage>(value, "RawImage", ok);
  // A wrapper of a destroyed image must not count as "no image", so the present target is kept in
  // that case. A null argument passes with `ok` set and clears the target.
  if (!ok) return;
  player->targetImage = image;
  // If the player already has a texture, a newly set image gets it at once. Without one the image
  // keeps what it shows. The previous target image is not changed here.
  if (image && player->texture()) image->texture = player->texture();
}
MonoObject* Velmora_Engine_VideoPlayer_get_texture(MonoObject* self) {
  VELMORA_PLAYER(nullptr);
  // Goes through HandAsset, not WrapRaw as the target image does, because the texture is a shared
  // asset whose wrapper may outlive the player's own use of it.
  return HandAsset(player->texture());
}
void Velmora_Engine_VideoPlayer_Prepare(MonoObject* self) {
  VELMORA_PLAYER();
  player->Prepare();
}
void Velmora_Engine_VideoPlayer_Play(MonoObject* self) {
  VELMORA_PLAYER();
  player->Play();
}
void Velmora_Engine_VideoPlayer_Pause(MonoObject* self) {
  VELMORA_PLAYER();
  player->Pause();
}
void Velmora_Engine_VideoPlayer_Stop(MonoObject* self) {
  VELMORA_PLAYER();
  player->Stop();
}
bool Velmora_Engine_VideoPlayer_get_isPrepared(MonoObject* self) {
  VELMORA_PLAYER(false);
  return player->isPrepared();
}
bool Velmora_Engine_VideoPlayer_get_isPlaying(MonoObject* self) {
  VELMORA_PLAYER(false);
  return player->isPlaying();
}
bool Velmora_Engine_VideoPlayer_get_isPaused(MonoObject* self) {
  VELMORA_PLAYER(false);
  return player->isPaused();
}
double Velmora_Engine_VideoPlayer_get_time(MonoObject* self) {
  VELMORA_PLAYER(0);
  return player->time();
}
int64_t Velmora_Engine_VideoPlayer_get_frame(MonoObject* self) {
  // -1 and not 0, since 0 is a valid frame number; frameCount below can use 0 for "nothing".
  VELMORA_PLAYER(-1);
  return player->frame();
}
int64_t Velmora_Engine_VideoPlayer_get_frameCount(MonoObject* self) {
  VELMORA_PLAYER(0);
  return player->frameCount();
}
double Velmora_Engine_VideoPlayer_get_length(MonoObject* self) {
  VELMORA_PLAYER(0);
  return player->length();
}
int32_t Velmora_Engine_VideoPlayer_get_width(MonoObject* self) {
  VELMORA_PLAYER(0);
  return player->width();
}
int32_t Velmora_Engine_VideoPlayer_get_height(MonoObject* self) {
  VELMORA_PLAYER(0);
  return player->height();
}
double Velmora_Engine_VideoPlayer_get_frameRate(MonoObject* self) {
  VELMORA_PLAYER(0);
  return player->frameRate();
}
void Velmora_Engine_VideoPlayer_EnableAudioTrack(MonoObject* self, int32_t trackIndex, bool enabled) {
  VELMORA_PLAYER();
  player->EnableAudioTrack(trackIndex, enabled);
}
bool Velmora_Engine_VideoPlayer_IsAudioTrackEnabled(MonoObject* self, int32_t trackIndex) {
  VELMORA_PLAYER(false);
  return player->IsAudioTrackEnabled(trackIndex);
}
void Velmora_Engine_VideoPlayer_SetTargetAudioSource(MonoObject* self, int32_t trackIndex, MonoObject* source) {
  VELMORA_PLAYER();
  bool ok = false;
  // Null is a permitted argument and reaches the player as a null target; only a destroyed source
  // stops the call, with `ok` false. The track index is handed over without a check here.
  auto* target = OptionalLiveOrRaise<Engine::AudioSource>(source, "AudioSource", ok);
  if (ok) player->SetTargetAudioSource(trackIndex, target);
}

// Subscribes a script delegate in two places: a record in ScriptListeners, found by player id and
// event name, and a function attached to the player's event. The record's id links the two, so
// that RemoveVideoListenerAt can get from a position in the list to the attached function.
void Velmora_Engine_VideoPlayer_AddVideoListener(MonoObject* self, int32_t kind, MonoObject* call) {
  VELMORA_PLAYER();
  const char* name = VideoEventName(kind);
  // Must precede Subscribe, so that an unknown kind leaves no record behind, and it also limits
  // what VideoEvent is asked for below.
  if (!name) return;
  auto listener = ScriptListeners::Subscribe(player->GetInstanceID(), name, call);
  // The listener function owns the record: both go when the player does.
  if (kind == kError) {
    // Errors carry a message, so both the callback type and the way of adding differ from the
    // other four events.
    auto callback = Velmora::ScriptCallback<void(const std::string&)>(call);
    // The id exists only once the listener has been added, so it is written into the record
    // afterwards; the closure shares that record and sees the value too. Chief::Invoke keeps an
    // error raised by the script from reaching the player.
    listener->id = player->AddErrorListener(
        [listener, callback](const std::string& message) { Velmora::Chief::Invoke(callback, message); });
  } else {
    auto callback = Velmora::ScriptCallback<void()>(call);
    // The dereference relies on the checks above: the name test leaves 0 to 4 and the branch
    // removes kError, so VideoEvent gets 0 to 3 and returns an event.
    listener->id = VideoEvent(*player, kind)->AddListener([listener, callback] { Velmora::Chief::Invoke(callback); });
  }
}
MonoObject* Velmora_Engine_VideoPlayer_VideoListeners(MonoObject* self, int32_t kind) {
  VELMORA_PLAYER(nullptr);
  const char* name = VideoEventName(kind);
  // An unknown kind is looked up under an empty name instead of returning early. AddVideoListener
  // files nothing under that name.
  return ScriptListeners::Delegates(player->GetInstanceID(), name ? name : "");
}
// `index` is a position among the records for this player and event, so it has to come from a
// current list of that same kind.
void Velmora_Engine_VideoPlayer_RemoveVideoListenerAt(MonoObject* self, int32_t kind, int32_t index) {
  VELMORA_PLAYER();
  const char* name = VideoEventName(kind);
  if (!name) return;
  auto id = ScriptListeners::IdAt(player->GetInstanceID(), name, index);
  // No id means that the index does not lead to a record; the call then does nothing and raises no
  // error.
  if (!id) return;
  // Errors need their own branch as in AddVideoListener, since VideoEvent returns nullptr for
  // kError. Removing the attached function also drops its share of the record.
  if (kind == kError) player->RemoveErrorListener(*id);
  else VideoEvent(*player, kind)->RemoveListener(*id);
}

#undef VELMORA_PLAYER

}  // namespace Bindings
