#pragma once
// An audio source: plays a clip (or a pushed AudioStream, such as a video's
// sound track) on the engine's mixer (AudioSystem.h).
//
// Play starts the clip from its beginning; Pause holds it where it is and
// UnPause goes on from there; Stop ends it and rewinds. A clip that is not
// looping stops by itself at its end, and `time` reads 0 again. `time` is in
// seconds of the clip (at pitch 2 it runs twice as fast as engine time); with
// the capture output it moves at the start of each frame, when the mix
// catches up with engine time. Volume is clamped to 0..1, pitch to 0..3; a
// muted source goes on playing silently. Setting the clip stops the source.
//
// PlayOneShot plays a clip once on a voice of its own, beside the source's
// clip and other one-shots, so overlapping sounds never cut each other off
// (a button's clicks). It takes the source's volume (times its scale), pitch
// and mute as they are at that moment; Stop and disabling end every one-shot.
//
// Disabling the source (or its object) stops it; destroying it removes its
// voice from the mix at once. A streamed clip that cannot be decoded is one
// error line naming it, and the source stays stopped.
//
// Scene fields: "clip" (an audio clip asset: {"bundle": ..., "asset": ...}),
// "volume", "pitch", "loop", "mute", "playOnAwake" (plays when first enabled).
// Main thread only.

#include <memory>
#include <vector>

#include "engine/audio/AudioMixer.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/TypeRegistry.h"

namespace Engine {

class AudioClip;
class AudioStream;

class AudioSource : public Behaviour {
 public:
  static constexpr const char* kTypeName = "Engine.AudioSource";
  static void Bind(TypeBinder<AudioSource>& type);

  const std::shared_ptr<AudioClip>& clip() const { return clip_; }
  void SetClip(std::shared_ptr<AudioClip> clip);
  float volume() const { return settings_.volume; }
  void SetVolume(float volume);
  float pitch() const { return settings_.pitch; }
  void SetPitch(float pitch);
  bool loop() const { return settings_.loop; }
  void SetLoop(bool loop);
  bool mute() const { return settings_.mute; }
  void SetMute(bool mute);
  bool playOnAwake = true;

  void Play();
  void Pause();
  void UnPause();
  void Stop();
  void PlayOneShot(std::shared_ptr<AudioClip> clip, float volumeScale = 1);
  // Playing and not paused.
  bool isPlaying() const;
  bool isPaused() const;
  // Seconds into the clip; setting it moves a playing clip there (clamped to the clip).
  float time() const;
  void SetTime(float seconds);
  // Frames into the clip.
  int timeSamples() const;

  // Plays `stream` instead of a clip, from its frame 0 (nullptr: back to nothing).
  void PlayStream(std::shared_ptr<AudioStream> stream);

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  AudioMixer& mixer() const { return *mixer_; }  // set once awake (voice_ != 0)
  void PushSettings();
  void EndOneShots();

  std::shared_ptr<AudioClip> clip_;
  // The scene's values, taken into settings_ when the source wakes.
  float volumeField_ = 1;
  float pitchField_ = 1;
  bool loopField_ = false;
  bool muteField_ = false;
  AudioMixer::VoiceSettings settings_;
  AudioMixer* mixer_ = nullptr;
  AudioMixer::VoiceId voice_ = 0;
  std::vector<AudioMixer::VoiceId> oneShots_;  // finished ones are given back at the next PlayOneShot
  bool playedOnAwake_ = false;
};

}  // namespace Engine
