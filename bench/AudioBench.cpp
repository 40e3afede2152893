// Cost of the engine's mixer (run from a Release build).
//
//   BM_Mix32Voices   32 playing voices (mono and stereo clips at 44.1 and 48 kHz,
//                    pitches from 0.75 to 1.5, looping, one streamed Ogg-free
//                    mix of decoded clips) mixed in device-sized pieces of 1024
//                    frames. "core_share" is the mix time per second of audio
//                    as a share of one core; the aim is 2 % or less.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "engine/assets/AudioClip.h"
#include "engine/audio/AudioMixer.h"

namespace {

using Engine::AudioClip;
using Engine::AudioMixer;

std::shared_ptr<AudioClip> Tone(double frequency, int channels, int rate) {
  const int frames = 3 * rate + 17;  // a length that does not divide the pieces
  auto clip = AudioClip::Create("tone", frames, channels, rate);
  std::vector<float> data(static_cast<size_t>(frames) * channels);
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      data[static_cast<size_t>(i) * channels + c] =
          0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * frequency * (c + 1) * i / rate));
  clip->SetData(data, 0);
  return clip;
}

void BM_Mix32Voices(benchmark::State& state) {
  AudioMixer mixer;
  for (int v = 0; v < 32; ++v) {
    const AudioMixer::VoiceId voice = mixer.AddVoice();
    mixer.SetClip(voice, Tone(220.0 + 20 * v, 1 + v % 2, v % 3 ? 44100 : 48000));
    mixer.SetSettings(voice, {1.0f / 32, 0.75f + 0.025f * v, true, false});
    std::string error;
    mixer.Play(voice, error);
  }
  constexpr int kPiece = 1024;
  std::vector<float> out(kPiece * AudioMixer::kChannels);
  int64_t frames = 0;
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    mixer.Mix(out);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(out.data());
    frames += kPiece;
  }
  const double audioSeconds = static_cast<double>(frames) / AudioMixer::kSampleRate;
  state.counters["core_share"] = seconds / audioSeconds;
  state.counters["voices"] = mixer.playingVoices();
  state.SetLabel(seconds / audioSeconds <= 0.02 ? "within 2 % of a core" : "ABOVE 2 % of a core");
}
BENCHMARK(BM_Mix32Voices)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
