#pragma once
// The engine's sound output: the mixer (AudioMixer.h) and where its mix goes.
//
// - The capture output (the default, and what headless runs and tests use)
//   mixes on the main thread at the start of each frame, up to the engine
//   time of that frame: the mix holds exactly round(time x 48000) frames, so
//   what a frame changes (a Play, a volume) is heard from that frame's time,
//   and a run stepped by a SteppingClock captures the same samples every
//   time. The last kCaptureSeconds are kept, addressed by engine time.
// - The device output plays the mix in real time through SDL2's audio device
//   (48 kHz float stereo, converted by SDL if the device wants otherwise),
//   mixed on SDL's audio thread. A device that cannot open leaves the capture
//   output in use, with one warning.
//
// Main thread only, apart from the mixing itself.

#include <cstdint>
#include <vector>

#include "engine/audio/AudioMixer.h"

namespace Engine {

enum class AudioOutput { Capture, Device };

class AudioSystem {
 public:
  static constexpr int kSampleRate = AudioMixer::kSampleRate;
  static constexpr int kChannels = AudioMixer::kChannels;
  static constexpr double kCaptureSeconds = 30;

  // The one system, made on first use and never destroyed (the device's thread may still be mixing at exit).
  static AudioSystem& Get();

  AudioMixer& mixer() { return mixer_; }
  AudioOutput output() const { return output_; }
  // Opens the default audio device; what is in use afterwards.
  AudioOutput OpenDevice();
  // Back to the capture output, which starts at the current engine time.
  void CloseDevice();

  // --- The capture output ---
  // Interleaved stereo of engine seconds [from, from + seconds); zeros where nothing was captured.
  std::vector<float> Captured(double from, double seconds) const;
  // Engine seconds up to which the mix has been captured.
  double capturedUntil() const;

  // Joins the current world's frame (done by Get; again after World::Reset).
  void EnsureHooked();

 private:
  AudioSystem() = default;
  struct HookToken;
  void BeforeFrame();
  void RestartCapture();

  AudioMixer mixer_;
  AudioOutput output_ = AudioOutput::Capture;
  uint32_t device_ = 0;
  bool hooked_ = false;
  int64_t mixedFrames_ = 0;   // frames mixed since engine time 0
  int64_t keptFrom_ = 0;      // the frame number of captured_[0]
  std::vector<float> captured_;
};

}  // namespace Engine
