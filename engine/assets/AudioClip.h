#pragma once
// An audio clip: interleaved samples as floats in [-1, 1].
//
// Stored forms:
// - a RIFF WAVE file with PCM samples of 8, 16, 24 or 32 bits (format 1) or
//   32-bit floats (format 3), or the extensible format naming one of those.
//   Chunks other than "fmt " and "data" are skipped; a data chunk that claims
//   more bytes than the file has is refused, as is a partial frame.
// - an Ogg Vorbis file. One that plays longer than kStreamAboveSeconds is
//   streamed: the clip keeps the encoded bytes and every voice that plays it
//   decodes its own way through them (long music costs its file size, not
//   its length in floats); a shorter one is decoded once, at load.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/assets/AssetType.h"
#include "engine/scene/Object.h"

namespace Engine {

// Whether a clip holds its samples or decodes them while it plays.
enum class AudioClipLoadType { DecompressOnLoad, Streaming };

class AudioClip final : public Object {
 public:
  static constexpr AssetType kAssetType = AssetType::AudioClip;
  static constexpr int kMaxChannels = 16;

  // A silent clip of `samples` frames; nullptr with an error line for counts out of range.
  static std::shared_ptr<AudioClip> Create(std::string name, int samples, int channels, int frequency);
  // Reads a WAV file; nullptr with `error` set when it is not one.
  static std::shared_ptr<AudioClip> FromWav(std::span<const uint8_t> bytes, std::string name, std::string& error);
  // Reads an Ogg Vorbis file, decoded at once or kept for streaming; nullptr with `error` set when it is not one.
  static std::shared_ptr<AudioClip> FromOgg(std::vector<uint8_t> bytes, std::string name, std::string& error,
                                            AudioClipLoadType loadType);
  // A WAV or Ogg Vorbis file, told apart by its first bytes; Ogg streams when longer than kStreamAboveSeconds.
  static std::shared_ptr<AudioClip> FromBytes(std::vector<uint8_t> bytes, std::string name, std::string& error);
  static constexpr float kStreamAboveSeconds = 10.0f;

  int channels() const { return channels_; }
  int frequency() const { return frequency_; }  // samples per second per channel
  int samples() const { return samples_; }      // per channel
  float length() const { return frequency_ > 0 ? static_cast<float>(samples_) / frequency_ : 0.0f; }  // seconds

  AudioClipLoadType loadType() const { return encoded_ ? AudioClipLoadType::Streaming : AudioClipLoadType::DecompressOnLoad; }
  // The encoded bytes of a streamed clip (nullptr for a decoded one).
  const std::shared_ptr<const std::vector<uint8_t>>& encoded() const { return encoded_; }

  // Fills `data` with interleaved samples starting at frame `offsetSamples`;
  // past the end it reads from the start again. False (data untouched) for an
  // offset out of range, and for a streamed clip, which holds no samples.
  bool GetData(std::span<float> data, int offsetSamples) const;
  // Writes interleaved samples from frame `offsetSamples`, wrapping like GetData.
  bool SetData(std::span<const float> data, int offsetSamples);
  // All samples, interleaved.
  const std::vector<float>& data() const { return data_; }

 private:
  AudioClip() : Object(IdSpace::Asset) {}
  int channels_ = 1;
  int frequency_ = 44100;
  int samples_ = 0;
  std::vector<float> data_;
  std::shared_ptr<const std::vector<uint8_t>> encoded_;
};

}  // namespace Engine
