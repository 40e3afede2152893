#pragma once
// What a test hears: windows of the capture output measured as a listener
// would (loudness, pitch), clips made in memory or by the ffmpeg tool, and a
// fresh world whose capture starts at engine time 0.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "engine/assets/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/scene/SceneObject.h"
#include "tests/support/EngineTest.h"

namespace Engine::Testing {

// One side (0 left, 1 right) of interleaved stereo.
inline std::vector<float> Side(const std::vector<float>& stereo, int side = 0) {
  std::vector<float> out;
  for (size_t i = static_cast<size_t>(side); i < stereo.size(); i += 2) out.push_back(stereo[i]);
  return out;
}

inline double Rms(const std::vector<float>& samples) {
  if (samples.empty()) return 0;
  double sum = 0;
  for (float s : samples) sum += static_cast<double>(s) * s;
  return std::sqrt(sum / static_cast<double>(samples.size()));
}

inline float Peak(const std::vector<float>& samples) {
  float peak = 0;
  for (float s : samples) peak = std::max(peak, std::fabs(s));
  return peak;
}

// Frequency from the rising zero crossings: the periods between the first and the last.
inline double Frequency(const std::vector<float>& samples, int rate = AudioSystem::kSampleRate) {
  double first = -1, last = -1;
  int crossings = 0;
  for (size_t i = 1; i < samples.size(); ++i)
    if (samples[i - 1] < 0 && samples[i] >= 0) {
      const double at = static_cast<double>(i - 1) + samples[i - 1] / (samples[i - 1] - samples[i]);
      if (first < 0) first = at;
      last = at;
      ++crossings;
    }
  return crossings < 2 ? 0 : (crossings - 1) * rate / (last - first);
}

// What the left side of the capture output holds over engine seconds [from, from + seconds).
inline std::vector<float> Heard(double from, double seconds) {
  return Side(AudioSystem::Get().Captured(from, seconds));
}

// A mono sine clip.
inline std::shared_ptr<AudioClip> SineClip(double frequency, double seconds, float amplitude = 0.8f,
                                           int rate = AudioSystem::kSampleRate, std::string name = "sine") {
  const int frames = static_cast<int>(std::lround(seconds * rate));
  auto clip = AudioClip::Create(std::move(name), frames, 1, rate);
  std::vector<float> data(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i)
    data[static_cast<size_t>(i)] = amplitude * static_cast<float>(std::sin(2 * std::numbers::pi * frequency * i / rate));
  clip->SetData(data, 0);
  return clip;
}

inline std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A temporary folder where media files are made with Debian's ffmpeg.
class MediaFolder {
 public:
  MediaFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velmora-media-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~MediaFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }
  // Runs `ffmpeg -y <arguments> <file>` quietly; the file's path, or "" when ffmpeg failed.
  std::filesystem::path Make(const std::string& arguments, const std::string& file) const {
    const auto out = path_ / file;
    const std::string command =
        "ffmpeg -hide_banner -loglevel error -nostdin -y " + arguments + " '" + out.string() + "' 2>&1";
    if (std::system(command.c_str()) != 0 || !std::filesystem::exists(out)) return {};
    return out;
  }

 private:
  std::filesystem::path path_;
};

class AudioTest : public EngineTest {
 protected:
  AudioTest() {
    RegisterEngineTypes();
    AudioSystem::Get();  // joins this world: the capture starts at engine time 0
  }

  AudioSource& NewSource(std::shared_ptr<AudioClip> clip, std::string name = "Speaker") {
    auto& source = SceneObject::Create(std::move(name)).AddBehaviour<AudioSource>();
    source.playOnAwake = false;
    source.SetClip(std::move(clip));
    return source;
  }
  // Steps until engine time `seconds` (a whole number of frames).
  static void StepTo(double seconds) {
    while (Time::timeAsDouble() + 1e-9 < seconds) Step();
  }
};

}  // namespace Engine::Testing
