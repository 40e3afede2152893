/*
 * Checks how AudioClip turns WAV bytes into float samples and hands them out again. Most tests
 * build a file in memory with MakeWav, sometimes edit its bytes, and pass it to FromWav, which
 * gives either a clip or null with a reason in the error string. The last test skips WAV and fills
 * a created clip directly.
 */
#include "engine/assets/AudioClip.h"

#include <cstring>

#include "tests/engine/assets/AssetTest.h"

namespace Engine::Testing {
namespace {

// Taking ints lets the tables list values such as 0x80 without a cast; each is cut to its low
// eight bits.
std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<uint8_t> bytes;
  for (int v : values) bytes.push_back(static_cast<uint8_t>(v));
  return bytes;
}

// Copies the floats in the host's byte order, which matches WAV's little-endian samples on a
// little-endian host.
std::vector<uint8_t> Floats(std::initializer_list<float> values) {
  std::vector<uint8_t> bytes(values.size() * 4);
  std::memcpy(bytes.data(), values.begin(), bytes.size());
  return bytes;
}

// The expected samples are interleaved, so their number must be a multiple of channels.
struct Format {
  const char* name;
  std::vector<uint8_t> wav;
  int channels;
  std::vector<float> samples;
};

class AudioClipFormatTest : public ::testing::TestWithParam<Format> {};

TEST_P(AudioClipFormatTest, ReadsSamplesAsFloats) {
  std::string error;
  auto clip = AudioClip::FromWav(GetParam().wav, "clip", error);
  ASSERT_NE(clip, nullptr) << error;
  EXPECT_EQ(clip->channels(), GetParam().channels);
  EXPECT_EQ(clip->frequency(), 8000);
  // The clip counts samples per channel: the stereo cases list two values and expect 1.
  EXPECT_EQ(clip->samples(), static_cast<int>(GetParam().samples.size()) / GetParam().channels);
  // Exact comparison works because the expected values are fractions over powers of two, which a
  // float holds without rounding.
  EXPECT_EQ(clip->data(), GetParam().samples);
}

// 8-bit samples are unsigned around 128, so 192 gives 64 / 128 = 0.5. Wider PCM is signed and
// little-endian: 00 80 is -32768, which over 32768 gives -1.
INSTANTIATE_TEST_SUITE_P(
    Wav, AudioClipFormatTest,
    ::testing::Values(
        Format{"Pcm8", MakeWav(1, 1, 8000, 8, Bytes({128, 0, 255, 192})), 1, {0, -1, 127 / 128.0f, 0.5f}},
        Format{"Pcm16Stereo", MakeWav(1, 2, 8000, 16, Bytes({0x00, 0x80, 0xFF, 0x7F})), 2, {-1, 32767 / 32768.0f}},
        Format{"Pcm24", MakeWav(1, 1, 8000, 24, Bytes({0x00, 0x00, 0x80, 0x00, 0x00, 0x40})), 1, {-1, 0.5f}},
        Format{"Pcm32", MakeWav(1, 1, 8000, 32, Bytes({0, 0, 0, 0xC0})), 1, {-0.5f}},
        Format{"Float32", MakeWav(3, 2, 8000, 32, Floats({0.25f, -0.75f})), 2, {0.25f, -0.75f}},
        Format{"Extensible", MakeWav(1, 1, 8000, 16, Bytes({0x00, 0x40}), true), 1, {0.5f}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AudioClipTest, ChunksBeforeTheDataAreSkippedAndLengthIsInSeconds) {
  auto wav = MakeWav(1, 1, 8000, 16, std::vector<uint8_t>(16000 * 2, 0));
  // A "LIST" chunk of odd size (padded) between fmt and data.
  std::vector<uint8_t> list{'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
  // Byte 36 is where the data chunk begins: 12 bytes of RIFF header, 8 of chunk header and 16 of
  // fmt. A reader that ignored the padding byte would look for the next chunk one byte early.
  wav.insert(wav.begin() + 36, list.begin(), list.end());
  std::string error;
  auto clip = AudioClip::FromWav(wav, "clip", error);
  ASSERT_NE(clip, nullptr) << error;
  EXPECT_EQ(clip->samples(), 16000);
  EXPECT_FLOAT_EQ(clip->length(), 2.0f);
}

TEST(AudioClipTest, DamagedFilesAreRefusedWithAReason) {
  auto good = MakeWav(1, 2, 8000, 16, Bytes({1, 2, 3, 4}));
  auto cut = good;
  cut.pop_back();  // the data chunk now claims one byte more than there is
  // A stereo 16-bit frame takes 4 bytes, so 3 bytes end in the middle of one.
  auto partialFrame = MakeWav(1, 2, 8000, 16, Bytes({1, 2, 3}));
  auto adpcm = MakeWav(2, 1, 8000, 4, Bytes({1, 2}));
  auto floats64 = MakeWav(3, 1, 8000, 64, Bytes({0, 0, 0, 0, 0, 0, 0, 0}));
  auto noChannels = MakeWav(1, 0, 8000, 16, {});
  // Keeps the 12-byte RIFF header and resumes at byte 36, which drops just the fmt chunk.
  auto noFmt = std::vector<uint8_t>(good.begin(), good.begin() + 12);
  noFmt.insert(noFmt.end(), good.begin() + 36, good.end());
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* reason;
  } cases[] = {
      {"empty", {}, "not a WAV"},
      {"cut", cut, "the data chunk claims 4 bytes"},
      {"partial frame", partialFrame, "inside a sample frame"},
      {"adpcm", adpcm, "not PCM or float"},
      {"64-bit floats", floats64, "64-bit float"},
      {"no channels", noChannels, "0 channels"},
      {"no fmt", noFmt, "no fmt chunk"},
      {"no data", std::vector<uint8_t>(good.begin(), good.begin() + 36), "no data chunk"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(AudioClip::FromWav(c.bytes, "clip", error), nullptr) << c.name;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
  }
}

TEST(AudioClipTest, GetDataReadsFromAnOffsetAndWrapsAround) {
  auto clip = AudioClip::Create("tone", 3, 2, 8000);
  ASSERT_NE(clip, nullptr);
  const float values[] = {1, 2, 3, 4, 5, 6};
  ASSERT_TRUE(clip->SetData(values, 0));
  std::vector<float> out(4);
  // The offset counts frames, not floats: frame 2 starts at index 4, giving 5 and 6, then reading
  // wraps to 1 and 2.
  ASSERT_TRUE(clip->GetData(out, 2));
  EXPECT_EQ(out, (std::vector<float>{5, 6, 1, 2}));
  // With three frames the last valid offset is 2, so the length itself is refused rather than
  // wrapped to 0.
  EXPECT_FALSE(clip->GetData(out, 3));
  EXPECT_FALSE(clip->GetData(out, -1));
}

}  // namespace
}  // namespace Engine::Testing
