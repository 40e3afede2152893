/*
 * Drives the mixer from one of two places: SDL's audio callback while a device is open, or
 * BeforeFrame on the main thread otherwise. Get hooks BeforeFrame into the current world, where it
 * logs the mixer's failures and, in capture mode, mixes the frames between mixedFrames_ and the
 * engine time into captured_. OpenDevice and CloseDevice switch output_, and closing restarts the
 * capture at the current time.
 */
#include "engine/audio/AudioSystem.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "engine/scene/Log.h"
#include "engine/scene/Time.h"
#include "engine/scene/World.h"

namespace Engine {

namespace {
// Frames of one device callback: about 21 ms at 48 kHz.
constexpr int kDeviceFrames = 1024;

// SDL gives the length in bytes: 1024 stereo float frames are 8192 bytes, so the mixer gets 2048
// values.
void MixForDevice(void* system, Uint8* stream, int bytes) {
  static_cast<AudioMixer*>(system)->Mix({reinterpret_cast<float*>(stream), static_cast<size_t>(bytes) / sizeof(float)});
}

int64_t FrameAt(double seconds) { return std::llround(seconds * AudioSystem::kSampleRate); }
}  // namespace

// Lives inside the world's hook; when the world drops the hook (World::Reset)
// the system joins the next world on its next use.
struct AudioSystem::HookToken {
  AudioSystem* system;
  ~HookToken() { system->hooked_ = false; }
};

AudioSystem& AudioSystem::Get() {
  static AudioSystem* system = new AudioSystem();  // never destroyed, see the header
  system->EnsureHooked();
  return *system;
}

void AudioSystem::EnsureHooked() {
  if (hooked_) return;
  hooked_ = true;
  RestartCapture();
  // The hook's lambda shares this token, so hooked_ turns false again only when the last copy of
  // the lambda is destroyed.
  std::shared_ptr<HookToken> token(new HookToken{this});
  World::Get().AddFrameHook(FramePhase::BeforeUpdate, [this, token] { BeforeFrame(); });
}

void AudioSystem::RestartCapture() {
  mixedFrames_ = keptFrom_ = FrameAt(Time::timeAsDouble());
  captured_.clear();
}

AudioOutput AudioSystem::OpenDevice() {
  if (output_ == AudioOutput::Device) return output_;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    Log::Warning(std::string("Audio: no audio device (") + SDL_GetError() + "); the mix goes to the capture output");
    return output_;
  }
  SDL_AudioSpec wanted{};
  wanted.freq = kSampleRate;
  wanted.format = AUDIO_F32SYS;
  wanted.channels = kChannels;
  wanted.samples = kDeviceFrames;
  wanted.callback = MixForDevice;
  wanted.userdata = &mixer_;
  SDL_AudioSpec got{};
  device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &got, 0);  // no changes allowed: SDL converts for the device
  if (device_ == 0) {
    Log::Warning(std::string("Audio: the audio device cannot open (") + SDL_GetError() +
                 "); the mix goes to the capture output");
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return output_;
  }
  output_ = AudioOutput::Device;
  // SDL opens a device paused, so the callback first runs after this call.
  SDL_PauseAudioDevice(device_, 0);
  return output_;
}

void AudioSystem::CloseDevice() {
  if (output_ != AudioOutput::Device) return;
  SDL_CloseAudioDevice(device_);  // waits for the callback to return
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  device_ = 0;
  output_ = AudioOutput::Capture;
  RestartCapture();
}

void AudioSystem::BeforeFrame() {
  for (auto& [voice, line] : mixer_.TakeFailures()) Log::Error("Audio: " + line);
  if (output_ != AudioOutput::Capture) return;
  const int64_t until = FrameAt(Time::timeAsDouble());
  // A clock that stood still or went back adds nothing; mixedFrames_ never moves backwards here.
  if (until <= mixedFrames_) return;
  const size_t before = captured_.size();
  captured_.resize(before + static_cast<size_t>(until - mixedFrames_) * kChannels);
  mixer_.Mix({captured_.data() + before, captured_.size() - before});
  mixedFrames_ = until;
  // Frames older than the capture keeps go in one move every five seconds.
  const auto keep = static_cast<size_t>(kCaptureSeconds * kSampleRate) * kChannels;
  // The limits count values, not frames: 2,880,000 are kept, and trimming waits until there are
  // more than 3,360,000. This saves moving the whole buffer every frame.
  if (captured_.size() > keep + 5 * kSampleRate * kChannels) {
    const size_t drop = captured_.size() - keep;
    captured_.erase(captured_.begin(), captured_.begin() + static_cast<ptrdiff_t>(drop));
    keptFrom_ += static_cast<int64_t>(drop / kChannels);
  }
  // Reports failures of the mix just made in this frame instead of the next.
  for (auto& [voice, line] : mixer_.TakeFailures()) Log::Error("Audio: " + line);
}

std::vector<float> AudioSystem::Captured(double from, double seconds) const {
  const int64_t first = FrameAt(from);
  // Both ends are rounded separately, so adjoining ranges meet without a gap or an overlap.
  const int64_t count = std::max<int64_t>(0, FrameAt(from + seconds) - first);
  std::vector<float> out(static_cast<size_t>(count) * kChannels, 0.0f);
  const int64_t held = static_cast<int64_t>(captured_.size() / kChannels);
  for (int64_t k = 0; k < count; ++k) {
    // With keptFrom_ at 48000, a request from 0.5 s starts at frame 24000, so its first 24000
    // frames stay zero.
    const int64_t at = first + k - keptFrom_;
    if (at < 0 || at >= held) continue;
    out[2 * k] = captured_[2 * at];
    out[2 * k + 1] = captured_[2 * at + 1];
  }
  return out;
}

double AudioSystem::capturedUntil() const { return static_cast<double>(mixedFrames_) / kSampleRate; }

}  // namespace Engine
