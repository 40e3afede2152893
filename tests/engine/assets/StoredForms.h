#pragma once
// Small stored forms built in memory for the asset tests and the fuzzer's
// seeds: PNG images, WAV files and a TrueType font with only a name table.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/assets/ImageDecoder.h"
#include "engine/render/Texture2D.h"

namespace Engine::Testing {

// A PNG of `width` x `height`; pixel (x, y) counted from the image's top row is colour(x, y).
template <class F>
std::vector<uint8_t> MakePng(int width, int height, F colour) {
  auto texture = Texture2D::Create(width, height, TextureFormat::RGBA32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      Color32 c = colour(x, y);
      uint8_t* p = texture->data().data() + (static_cast<size_t>(height - 1 - y) * width + x) * 4;
      p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
    }
  return EncodeToPNG(*texture);
}
inline std::vector<uint8_t> MakePng(int width, int height, Color32 colour = {255, 255, 255, 255}) {
  return MakePng(width, height, [colour](int, int) { return colour; });
}

inline void PutLE(std::vector<uint8_t>& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A WAV file: `format` 1 (PCM) or 3 (float), the sample bytes as given.
inline std::vector<uint8_t> MakeWav(uint16_t format, int channels, int frequency, int bits,
                                    const std::vector<uint8_t>& samples, bool extensible = false) {
  std::vector<uint8_t> fmt;
  PutLE(fmt, extensible ? 0xFFFE : format, 2);
  PutLE(fmt, channels, 2);
  PutLE(fmt, frequency, 4);
  PutLE(fmt, static_cast<uint64_t>(frequency) * channels * bits / 8, 4);
  PutLE(fmt, channels * bits / 8, 2);
  PutLE(fmt, bits, 2);
  if (extensible) {
    PutLE(fmt, 22, 2);
    PutLE(fmt, bits, 2);
    PutLE(fmt, 0, 4);
    PutLE(fmt, format, 2);  // the sub-format GUID starts with the format code
    const uint8_t rest[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    fmt.insert(fmt.end(), rest, rest + 14);
  }
  std::vector<uint8_t> wav{'R', 'I', 'F', 'F'};
  PutLE(wav, 4 + 8 + fmt.size() + 8 + samples.size(), 4);
  wav.insert(wav.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  PutLE(wav, fmt.size(), 4);
  wav.insert(wav.end(), fmt.begin(), fmt.end());
  wav.insert(wav.end(), {'d', 'a', 't', 'a'});
  PutLE(wav, samples.size(), 4);
  wav.insert(wav.end(), samples.begin(), samples.end());
  return wav;
}

// A TrueType file holding only a 'name' table with one family record (Windows, English, UTF-16BE).
inline std::vector<uint8_t> MakeFont(const std::u16string& family) {
  auto be16 = [](std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
  };
  auto be32 = [&](std::vector<uint8_t>& out, uint32_t v) {
    be16(out, v >> 16);
    be16(out, v & 0xFFFF);
  };
  std::vector<uint8_t> names;
  be16(names, 0);   // format
  be16(names, 1);   // count
  be16(names, 18);  // string storage offset
  for (uint32_t v : {3u, 1u, 0x409u, 1u, static_cast<uint32_t>(family.size() * 2), 0u}) be16(names, v);
  for (char16_t c : family) be16(names, c);

  std::vector<uint8_t> font;
  be32(font, 0x00010000);
  be16(font, 1);  // one table
  be16(font, 16);
  be16(font, 0);
  be16(font, 0);
  font.insert(font.end(), {'n', 'a', 'm', 'e'});
  be32(font, 0);   // checksum (not checked)
  be32(font, 28);  // offset
  be32(font, static_cast<uint32_t>(names.size()));
  font.insert(font.end(), names.begin(), names.end());
  return font;
}

}  // namespace Engine::Testing
