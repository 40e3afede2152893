/*
 * Turns WAV or Ogg Vorbis bytes into clips of interleaved float samples, and lets callers read or
 * overwrite those samples. FromBytes picks the reader by the first four bytes; each reader checks
 * channels, rate and length before it sizes data_, and reports failure through error and a null
 * result. A decoded clip fills data_, while a streamed one keeps only encoded_, so GetData and
 * SetData take an empty data_ to mean there is nothing to access.
 */
#include "engine/assets/AudioClip.h"

#include <cmath>
#include <cstring>

#include "engine/audio/VorbisReader.h"
#include "engine/scene/Log.h"

namespace Engine {
namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;
// Interleaved samples a clip may hold (one gibibyte of floats).
constexpr uint64_t kMaxValues = 1ull << 28;

// WAV numbers are little-endian: the bytes 0x44 0xAC give 0xAC44, which is 44100.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

// Converts one stored sample, dividing integers by half their range so that the lowest value
// becomes exactly -1. The caller guarantees that bits / 8 bytes can be read at p.
float Sample(const uint8_t* p, uint16_t format, int bits) {
  if (format == kFormatFloat) {
    float value;
    std::memcpy(&value, p, 4);  // little-endian host
    // NaN and infinity become silence, so they cannot spread through later arithmetic on the
    // samples.
    return std::isfinite(value) ? value : 0.0f;
  }
  switch (bits) {
    // Eight-bit PCM is unsigned with silence at 128: 0 gives -1, 128 gives 0 and 255 gives
    // 0.9921875.
    case 8:
      return (static_cast<int>(p[0]) - 128) / 128.0f;
    case 16:
      return static_cast<int16_t>(U16(p)) / 32768.0f;
    case 24: {
      // The three bytes go into the top of the word so that its sign bit is the sample's, and the
      // shift back by 8 extends the sign. Bytes 00 00 80 become 0x80000000, then -8388608, then
      // -1.
      int32_t v = static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 8 | static_cast<uint32_t>(p[1]) << 16 |
                                       static_cast<uint32_t>(p[2]) << 24) >> 8;
      return v / 8388608.0f;
    }
    // Only 32-bit PCM gets here, because FromWav refuses other widths. Values next to the maximum
    // round up to 1.0 as floats.
    default:
      return static_cast<float>(static_cast<int32_t>(U32(p)) / 2147483648.0);
  }
}

}  // namespace

std::shared_ptr<AudioClip> AudioClip::Create(std::string name, int samples, int channels, int frequency) {
  // The sign tests come first, so a negative count never reaches the cast to unsigned. The product
  // is taken in 64 bits, where it cannot overflow.
  if (samples < 1 || channels < 1 || channels > kMaxChannels || frequency < 1 ||
      static_cast<uint64_t>(samples) * static_cast<uint64_t>(channels) > kMaxValues) {
    Log::Error("AudioClip '" + name + "': cannot create " + std::to_string(samples) + " samples of " +
               std::to_string(channels) + " channels at " + std::to_string(frequency) + " Hz");
    return nullptr;
  }
  std::shared_ptr<AudioClip> clip(new AudioClip());
  clip->name = std::move(name);
  clip->samples_ = samples;
  clip->channels_ = channels;
  clip->frequency_ = frequency;
  clip->data_.assign(static_cast<size_t>(samples) * static_cast<size_t>(channels), 0.0f);
  return clip;
}

std::shared_ptr<AudioClip> AudioClip::FromWav(std::span<const uint8_t> bytes, std::string name, std::string& error) {
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
    error = "not a WAV file (no RIFF WAVE header)";
    return nullptr;
  }
  const uint8_t* fmt = nullptr;
  size_t fmtSize = 0;
  const uint8_t* data = nullptr;
  size_t dataSize = 0;
  // The RIFF size is often wrong in files written while recording; the chunks are walked to the real end.
  size_t at = 12;
  // The offset never passes the end, so this unsigned subtraction cannot wrap: the header check
  // ensures 12 bytes, and each step moves only over bytes known to be there.
  while (bytes.size() - at >= 8) {
    const uint8_t* chunk = bytes.data() + at;
    const uint64_t size = U32(chunk + 4);
    const size_t left = bytes.size() - at - 8;
    // The first fmt chunk and the first data chunk count; later ones are skipped like unknown
    // chunks. They may come in either order, since nothing is interpreted until the walk ends.
    if (std::memcmp(chunk, "fmt ", 4) == 0 && !fmt) {
      if (size > left) {
        error = "the fmt chunk runs past the end of the file";
        return nullptr;
      }
      fmt = chunk + 8;
      fmtSize = size;
    } else if (std::memcmp(chunk, "data", 4) == 0 && !data) {
      if (size > left) {
        error = "the data chunk claims " + std::to_string(size) + " bytes, the file has " + std::to_string(left);
        return nullptr;
      }
      data = chunk + 8;
      dataSize = size;
    }
    // Chunks are padded to an even length: a size of 5 advances by 8 + 6 bytes. If a final 5-byte
    // data chunk lacks its padding byte, the walk stops below, but the data was already accepted.
    const uint64_t padded = size + (size & 1);
    if (padded > left) break;  // a last chunk cut short that we do not need
    at += 8 + padded;
  }
  if (!fmt) {
    error = "no fmt chunk";
    return nullptr;
  }
  if (!data) {
    error = "no data chunk";
    return nullptr;
  }
  if (fmtSize < 16) {
    error = "the fmt chunk is too short";
    return nullptr;
  }
  uint16_t format = U16(fmt);
  const int channels = U16(fmt + 2);
  const uint32_t frequency = U32(fmt + 4);
  const int bits = U16(fmt + 14);
  // The real format replaces the extensible tag before the format check, which would otherwise
  // refuse it.
  if (format == kFormatExtensible) {
    if (fmtSize < 40) {
      error = "the extensible fmt chunk is too short";
      return nullptr;
    }
    format = U16(fmt + 24);  // the first two bytes of the sub-format GUID
  }
  if (format != kFormatPcm && format != kFormatFloat) {
    error = "sample format " + std::to_string(format) + " is not PCM or float";
    return nullptr;
  }
  const bool bitsOk = format == kFormatFloat ? bits == 32 : (bits == 8 || bits == 16 || bits == 24 || bits == 32);
  if (!bitsOk) {
    error = std::to_string(bits) + "-bit " + (format == kFormatFloat ? "float" : "PCM") + " samples are not supported";
    return nullptr;
  }
  if (channels < 1 || channels > kMaxChannels) {
    error = std::to_string(channels) + " channels (1.." + std::to_string(kMaxChannels) + " supported)";
    return nullptr;
  }
  if (frequency < 1 || frequency > 1000000) {
    error = "sample rate " + std::to_string(frequency) + " Hz is out of range";
    return nullptr;
  }
  // One frame is a sample for every channel: 16-bit stereo takes 4 bytes, so 400 data bytes make
  // 100 frames and 200 values. Both factors were checked above, so the divisor is not zero.
  const size_t frameSize = static_cast<size_t>(channels) * static_cast<size_t>(bits / 8);
  if (dataSize % frameSize != 0) {
    error = "the data chunk ends inside a sample frame";
    return nullptr;
  }
  const uint64_t frames = dataSize / frameSize;
  // This limit also keeps the frame count within int for the cast below. An empty data chunk
  // passes and gives a clip of zero samples.
  if (frames * static_cast<uint64_t>(channels) > kMaxValues) {
    error = "the clip is too long";
    return nullptr;
  }

  std::shared_ptr<AudioClip> clip(new AudioClip());
  clip->name = std::move(name);
  clip->channels_ = channels;
  clip->frequency_ = static_cast<int>(frequency);
  clip->samples_ = static_cast<int>(frames);
  const size_t values = static_cast<size_t>(frames) * static_cast<size_t>(channels);
  const size_t step = static_cast<size_t>(bits / 8);
  clip->data_.resize(values);
  for (size_t i = 0; i < values; ++i) clip->data_[i] = Sample(data + i * step, format, bits);
  return clip;
}

std::shared_ptr<AudioClip> AudioClip::FromOgg(std::vector<uint8_t> bytes, std::string name, std::string& error,
                                              AudioClipLoadType loadType) {
  // The bytes move into shared, constant storage so that the reader and a streamed clip can use
  // the same buffer without copying it.
  auto encoded = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
  auto reader = VorbisReader::Open(encoded, error);
  if (!reader) return nullptr;
  if (reader->channels() > kMaxChannels) {
    error = std::to_string(reader->channels()) + " channels (1.." + std::to_string(kMaxChannels) + " supported)";
    return nullptr;
  }
  if (reader->frequency() > 1000000) {
    error = "sample rate " + std::to_string(reader->frequency()) + " Hz is out of range";
    return nullptr;
  }
  const uint64_t frames = static_cast<uint64_t>(reader->frames());
  if (frames * static_cast<uint64_t>(reader->channels()) > kMaxValues) {
    error = "the clip is too long";
    return nullptr;
  }
  std::shared_ptr<AudioClip> clip(new AudioClip());
  clip->name = std::move(name);
  clip->channels_ = reader->channels();
  clip->frequency_ = reader->frequency();
  clip->samples_ = static_cast<int>(frames);
  // The reader served only to check the header and count frames. Setting encoded_ is what makes
  // loadType() report streaming, and data_ stays empty.
  if (loadType == AudioClipLoadType::Streaming) {
    clip->encoded_ = std::move(encoded);
    return clip;
  }
  clip->data_.resize(frames * static_cast<size_t>(clip->channels_));
  int64_t at = 0;
  while (at < static_cast<int64_t>(frames)) {
    // Read may return fewer frames than asked, so the loop continues from where it stopped.
    // Positions count frames, hence the factor of channels in the buffer offset.
    const int64_t read = reader->Read(clip->data_.data() + at * clip->channels_, static_cast<int64_t>(frames) - at, error);
    if (read < 0) return nullptr;
    if (read == 0) break;  // fewer frames than the header said: the rest stays silent
    at += read;
  }
  return clip;
}

std::shared_ptr<AudioClip> AudioClip::FromBytes(std::vector<uint8_t> bytes, std::string name, std::string& error) {
  if (bytes.size() >= 4 && std::memcmp(bytes.data(), "OggS", 4) == 0) {
    // This reader only measures the length. It gets its own copy because bytes is moved into
    // FromOgg afterwards.
    auto encoded = std::make_shared<const std::vector<uint8_t>>(bytes);
    auto reader = VorbisReader::Open(encoded, error);
    if (!reader) return nullptr;
    // Exactly ten seconds is still decoded: at 44100 Hz, 441000 frames are decoded and 441001 are
    // streamed.
    const bool isLong = static_cast<double>(reader->frames()) / reader->frequency() > kStreamAboveSeconds;
    return FromOgg(std::move(bytes), std::move(name), error,
                   isLong ? AudioClipLoadType::Streaming : AudioClipLoadType::DecompressOnLoad);
  }
  return FromWav(bytes, std::move(name), error);
}

bool AudioClip::GetData(std::span<float> out, int offsetSamples) const {
  if (offsetSamples < 0 || offsetSamples >= samples_ || data_.empty()) return false;
  size_t at = static_cast<size_t>(offsetSamples) * static_cast<size_t>(channels_);
  // The position counts single values, not frames. In a stereo clip of 100 frames, offset 99 reads
  // values 198 and 199, then continues at 0; an output longer than the clip repeats it.
  for (float& value : out) {
    value = data_[at];
    if (++at == data_.size()) at = 0;
  }
  return true;
}

bool AudioClip::SetData(std::span<const float> in, int offsetSamples) {
  if (offsetSamples < 0 || offsetSamples >= samples_ || data_.empty()) return false;
  size_t at = static_cast<size_t>(offsetSamples) * static_cast<size_t>(channels_);
  // Input longer than the clip wraps too, so its later values overwrite the earlier ones.
  for (float value : in) {
    data_[at] = value;
    if (++at == data_.size()) at = 0;
  }
  return true;
}

}  // namespace Engine
