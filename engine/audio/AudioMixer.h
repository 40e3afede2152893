#pragma once
// The mixer: every voice of the engine summed into 48 kHz float stereo.
//
// A voice plays a clip (decoded, or streamed through its own decoder) or an
// AudioStream, at a volume, a pitch (a rate factor: 2 plays an octave up in
// half the time) and with or without looping; a muted voice advances silently.
// A clip at another rate is resampled by linear interpolation; a mono clip is
// heard on both sides, a clip of more channels by its first two.
//
// Clipping policy: voices are summed as they are, never scaled down, and each
// output sample is then clamped to [-1, 1]. Quiet voices therefore add up
// exactly (32 voices at volume 1/32 are as loud as one at volume 1), and a sum
// past full scale is cut flat at full scale rather than wrapping or being
// compressed. A game that plays many loud voices lowers their volumes.
//
// Thread safe: the main thread changes voices while the device's thread (or,
// with the capture output, the main thread itself) mixes. A streamed clip
// that fails to decode while it plays stops its voice; the failure waits in
// TakeFailures for the main thread to report it.

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace Engine {

class AudioClip;
class AudioStream;

class AudioMixer {
 public:
  static constexpr int kSampleRate = 48000;
  static constexpr int kChannels = 2;

  using VoiceId = uint32_t;
  enum class VoiceState { Stopped, Playing, Paused };
  struct VoiceSettings {
    float volume = 1;  // 0..1
    float pitch = 1;   // 0..3; 0 holds the voice where it is
    bool loop = false;
    bool mute = false;
  };

  AudioMixer();
  ~AudioMixer();
  AudioMixer(const AudioMixer&) = delete;
  AudioMixer& operator=(const AudioMixer&) = delete;

  VoiceId AddVoice();
  void RemoveVoice(VoiceId voice);
  // What the voice plays; either stops it and rewinds. nullptr: nothing.
  void SetClip(VoiceId voice, std::shared_ptr<AudioClip> clip);
  void SetStream(VoiceId voice, std::shared_ptr<AudioStream> stream);
  void SetSettings(VoiceId voice, const VoiceSettings& settings);

  // From the start. False when the voice has nothing to play (no clip or
  // stream) or its streamed clip cannot be decoded (`error` says why).
  bool Play(VoiceId voice, std::string& error);
  void Pause(VoiceId voice);    // a playing voice holds its place
  void UnPause(VoiceId voice);  // a paused voice goes on
  void Stop(VoiceId voice);     // and rewinds
  VoiceState State(VoiceId voice) const;
  // Position in frames of what the voice plays (clip frames, or stream frames).
  double Position(VoiceId voice) const;
  // Moves a clip voice to a frame in [0, length); a stream voice to any frame from 0.
  void SetPosition(VoiceId voice, double frame);

  // Voices whose streamed clip stopped decoding since the last call, with a line naming the clip.
  std::vector<std::pair<VoiceId, std::string>> TakeFailures();

  // Overwrites `out` (interleaved stereo, whole frames) with the next frames of the mix.
  void Mix(std::span<float> out);
  int playingVoices() const;

 private:
  struct Voice;
  Voice* Find(VoiceId voice) const;
  void MixVoice(Voice& voice, float* out, int frames);
  bool Fetch(Voice& voice, int64_t from, int count, float* stereo);

  mutable std::mutex lock_;
  std::vector<std::unique_ptr<Voice>> voices_;  // in the order added, so sums round the same way each run
  std::vector<float> scratch_;
  std::vector<float> decoded_;
  std::vector<std::pair<VoiceId, std::string>> failures_;
  VoiceId nextId_ = 1;
};

}  // namespace Engine
