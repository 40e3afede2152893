/*
 * Lets a scene object play sound through the mixer. Awake takes a voice and hands it the settings
 * and clip read from the fields; after that the methods pass their work to that voice, and
 * OnDestroy gives it back. One-shots get voices of their own, listed in oneShots_, so they can
 * overlap the main sound. A zero voice_ means there is no voice, and the playback calls then do
 * nothing.
 */
#include "engine/audio/AudioSource.h"

#include <algorithm>
#include <cmath>

#include "engine/assets/AssetFields.h"
#include "engine/audio/AudioStream.h"
#include "engine/audio/AudioSystem.h"
#include "engine/scene/Log.h"

namespace Engine {

void AudioSource::Bind(TypeBinder<AudioSource>& type) {
  type.Field("clip", &AudioSource::clip_)
      .Field("playOnAwake", &AudioSource::playOnAwake)
      .Method("Play", &AudioSource::Play)
      .Method("Pause", &AudioSource::Pause)
      .Method("UnPause", &AudioSource::UnPause)
      .Method("Stop", &AudioSource::Stop);
  // The settings are read into the record the mixer gets.
  type.Field("volume", &AudioSource::volumeField_)
      .Field("pitch", &AudioSource::pitchField_)
      .Field("loop", &AudioSource::loopField_)
      .Field("mute", &AudioSource::muteField_);
}


void AudioSource::Awake() {
  mixer_ = &AudioSystem::Get().mixer();  // joins the frame, so the capture output mixes this world's time
  voice_ = mixer().AddVoice();
  settings_ = {std::clamp(volumeField_, 0.0f, 1.0f), std::clamp(pitchField_, 0.0f, 3.0f), loopField_, muteField_};
  mixer().SetSettings(voice_, settings_);
  mixer().SetClip(voice_, clip_);
}

// Only the first enable can start the clip. The flag is set even when nothing was played, so a
// clip assigned later does not start on a later enable.
void AudioSource::OnEnable() {
  if (playOnAwake && !playedOnAwake_ && clip_) Play();
  playedOnAwake_ = true;
}

// This rewinds as well, so enabling the source again does not resume the sound.
void AudioSource::OnDisable() { Stop(); }

void AudioSource::OnDestroy() {
  EndOneShots();
  if (voice_) mixer().RemoveVoice(voice_);
  voice_ = 0;
}

// The fields are written back too, so they agree with settings_ and Awake, which rebuilds
// settings_ from them, keeps values set earlier.
void AudioSource::PushSettings() {
  volumeField_ = settings_.volume;
  pitchField_ = settings_.pitch;
  loopField_ = settings_.loop;
  muteField_ = settings_.mute;
  if (voice_) mixer().SetSettings(voice_, settings_);
}

void AudioSource::SetClip(std::shared_ptr<AudioClip> clip) {
  clip_ = std::move(clip);
  if (voice_) mixer().SetClip(voice_, clip_);
}

void AudioSource::SetVolume(float volume) {
  // NaN is tested first because std::clamp would let it through, and it would then spoil the mixed
  // samples.
  settings_.volume = std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f);
  PushSettings();
}

void AudioSource::SetPitch(float pitch) {
  settings_.pitch = std::isnan(pitch) ? 1.0f : std::clamp(pitch, 0.0f, 3.0f);
  PushSettings();
}

void AudioSource::SetLoop(bool loop) {
  settings_.loop = loop;
  PushSettings();
}

void AudioSource::SetMute(bool mute) {
  settings_.mute = mute;
  PushSettings();
}

void AudioSource::Play() {
  if (!voice_ || !isActiveAndEnabled()) return;  // a source plays only while it is enabled on an active object
  std::string error;
  // Without a clip a failure stays unlogged: playing an empty source is not an error.
  if (!mixer().Play(voice_, error) && clip_)
    Log::Error("AudioSource '" + sceneObject().name + "': the clip '" + clip_->name + "' cannot be played: " + error);
}

void AudioSource::PlayStream(std::shared_ptr<AudioStream> stream) {
  if (!voice_) return;
  // With no clip, time() counts at the mixer's rate, which is the rate streams are played at.
  clip_ = nullptr;
  mixer().SetStream(voice_, std::move(stream));
  Play();
}

void AudioSource::Pause() {
  if (voice_) mixer().Pause(voice_);
}

void AudioSource::UnPause() {
  if (voice_) mixer().UnPause(voice_);
}

void AudioSource::Stop() {
  EndOneShots();
  if (voice_) mixer().Stop(voice_);
}

void AudioSource::PlayOneShot(std::shared_ptr<AudioClip> clip, float volumeScale) {
  if (!voice_ || !clip || !isActiveAndEnabled()) return;
  // Finished one-shots are cleared away here, when the next one starts. The test itself removes
  // the voice from the mixer before its id leaves the list.
  std::erase_if(oneShots_, [this](AudioMixer::VoiceId shot) {
    if (mixer().State(shot) != AudioMixer::VoiceState::Stopped) return false;
    mixer().RemoveVoice(shot);
    return true;
  });
  // A copy of the current settings: later volume or pitch changes do not reach a running one-shot.
  // At source volume 0.5 and scale 0.5 it plays at 0.25.
  AudioMixer::VoiceSettings settings = settings_;
  // A looping one-shot would never reach Stopped, so the clearing above would never remove it.
  settings.loop = false;
  settings.volume *= std::isnan(volumeScale) ? 0.0f : std::clamp(volumeScale, 0.0f, 1.0f);
  const AudioMixer::VoiceId shot = mixer().AddVoice();
  mixer().SetSettings(shot, settings);
  mixer().SetClip(shot, clip);
  std::string error;
  if (!mixer().Play(shot, error)) {
    Log::Error("AudioSource '" + sceneObject().name + "': the clip '" + clip->name + "' cannot be played: " + error);
    mixer().RemoveVoice(shot);
    return;
  }
  oneShots_.push_back(shot);
}

void AudioSource::EndOneShots() {
  for (AudioMixer::VoiceId shot : oneShots_) mixer().RemoveVoice(shot);
  oneShots_.clear();
}

// Only the main voice is asked; running one-shots do not count.
bool AudioSource::isPlaying() const { return voice_ && mixer().State(voice_) == AudioMixer::VoiceState::Playing; }
bool AudioSource::isPaused() const { return voice_ && mixer().State(voice_) == AudioMixer::VoiceState::Paused; }

// Position 22050 in a 44100 Hz clip gives 0.5 seconds.
float AudioSource::time() const {
  if (!voice_) return 0;
  const double rate = clip_ ? clip_->frequency() : AudioMixer::kSampleRate;
  return static_cast<float>(mixer().Position(voice_) / rate);
}

void AudioSource::SetTime(float seconds) {
  if (!voice_ || !clip_ || !std::isfinite(seconds)) return;
  // SetPosition clamps the frame, so a negative time goes to the start and one past the end to the
  // last frame.
  mixer().SetPosition(voice_, static_cast<double>(seconds) * clip_->frequency());
}

// The position can lie between two frames; the fraction is cut off.
int AudioSource::timeSamples() const { return voice_ ? static_cast<int>(mixer().Position(voice_)) : 0; }

}  // namespace Engine
