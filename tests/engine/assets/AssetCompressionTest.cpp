// Compressed assets: each is one zstd frame of its own, unpacked when taken,
// so a bundle keeps its random access and its old readers.
#include "engine/assets/AssetCompression.h"

#include <random>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetBundleWriter.h"
#include "engine/assets/TextAsset.h"
#include "engine/render/Texture2D.h"
#include "tests/engine/assets/AssetTest.h"

namespace Engine::Testing {
namespace {

using AssetCompressionTest = AssetTest;

// A JSON table of the kind a game's configs hold: repetitive keys, varied numbers.
std::string LevelTable(int rows) {
  // The rewards vary without randomness: (i * 7919) % 1000 gives 0, 919, 838 for the first rows,
  // so the same row count yields the same text.
  std::string json = "[";
  for (int i = 0; i < rows; ++i)
    json += (i ? "," : "") + std::string("{\"id\": ") + std::to_string(i) + ", \"name\": \"level_" +
            std::to_string(i) + "\", \"reward\": " + std::to_string((i * 7919) % 1000) + ", \"unlocked\": false}";
  return json + "]";
}

// The fixed seed makes calls with the same size return the same bytes, so a test can call this
// again for its expected value.
std::vector<uint8_t> Noise(size_t size) {
  std::mt19937 random(7);
  std::vector<uint8_t> bytes(size);
  for (auto& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

std::string Text(AssetBundle& bundle, const char* asset) {
  auto text = bundle.LoadAsset<TextAsset>(asset);
  return text ? text->text() : "<none>";
}

TEST_F(AssetCompressionTest, CompressedAssetsReadBackAsWrittenAndIncompressibleOnesStayStored) {
  const std::string levels = LevelTable(4000);
  AssetBundleWriter writer("app/configs");
  writer.Add("levels", AssetType::Text, levels, AssetEncoding::Zstd)
      .Add("noise", AssetType::Text, Noise(64 << 10), AssetEncoding::Zstd)
      .Add("plain", AssetType::Text, "kept as it is");
  const std::vector<uint8_t> bytes = writer.Write();
  EXPECT_EQ(bytes[4], AssetBundle::kCompressedFormatVersion);
  EXPECT_EQ(writer.compression().assets, 1u);  // the noise would not shrink
  EXPECT_EQ(writer.compression().unpackedBytes, levels.size());
  // Compares without integer division: the packed table may take at most a third of its original
  // length.
  EXPECT_LE(writer.compression().storedBytes * 3, levels.size());

  // The table's positions were written before the 29 junk bytes went in front, so reads work only
  // if the reader adds the offset to them.
  const size_t prefix = 29;
  AssetBundle* bundle = AssetBundle::LoadFromFile(WriteAtOffset("configs.dat", bytes, prefix), 0, prefix);
  ASSERT_NE(bundle, nullptr) << log.Text();
  const auto& entries = bundle->entries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].encoding, AssetEncoding::Zstd);
  EXPECT_EQ(entries[0].unpackedLength, levels.size());
  EXPECT_EQ(entries[1].encoding, AssetEncoding::Stored);
  EXPECT_EQ(Text(*bundle, "levels"), levels);
  EXPECT_EQ(bundle->ReadBytes(entries[1]), Noise(64 << 10));
  EXPECT_EQ(Text(*bundle, "plain"), "kept as it is");
  EXPECT_EQ(log.Count(LogLevel::Error), 0) << log.Text();
}

TEST_F(AssetCompressionTest, ABundleWithoutCompressedAssetsKeepsTheFirstFormat) {
  // Stored files and older hosts read version 1; asking for compression that
  // gains nothing must not change the format under them.
  auto bytes = AssetBundleWriter("app/arts")
                   .Add("bg", AssetType::Texture, MakePng(4, 4), AssetEncoding::Zstd)
                   .Add("note", AssetType::Text, "x")
                   .Write();
  EXPECT_EQ(bytes[4], AssetBundle::kFormatVersion);
  AssetBundle* bundle = AssetBundle::LoadFromMemory(bytes);
  ASSERT_NE(bundle, nullptr) << log.Text();
  EXPECT_NE(bundle->LoadAsset<Texture2D>("bg"), nullptr);
}

// Offsets into a bundle of one compressed text asset named "t" in bundle "b".
struct Layout {
  // These sums hold only while the bundle and asset names are one letter each: kEntry is 27,
  // kEncoding 47 and kUnpackedLength 48. A longer name shifts what follows it.
  static constexpr size_t kEntry = 20 + 2 + 1 + 4;      // the asset's table entry
  static constexpr size_t kEncoding = kEntry + 2 + 1 + 1 + 8 + 8;
  static constexpr size_t kUnpackedLength = kEncoding + 1;
};

// One way to spoil a sound bundle. The name ends up in the test's name, so it must suit an
// identifier; apply is a plain function pointer, so its lambdas cannot capture; message must occur
// in the one error logged.
struct Damage {
  const char* name;
  void (*apply)(std::vector<uint8_t>&, size_t dataOffset);
  bool refusedAtOpen;  // else the bundle opens and only the asset fails
  const char* message;
};

// Lowest byte first: 10 becomes 0A and seven zeros. The range is not checked, so the caller must
// leave eight bytes from `at`.
void PutU64(std::vector<uint8_t>& bytes, size_t at, uint64_t value) {
  for (int i = 0; i < 8; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

class DamagedCompressedAssetTest : public AssetTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedCompressedAssetTest, IsOneErrorLineAndNeverAReadPastWhatIsDeclared) {
  const std::string text = LevelTable(200);
  std::vector<uint8_t> bytes = AssetBundleWriter("b").Add("t", AssetType::Text, text, AssetEncoding::Zstd).Write();
  // Stops here if Layout no longer matches the writer's output, since the damage would then land
  // on unrelated bytes.
  ASSERT_EQ(bytes[Layout::kEncoding], static_cast<uint8_t>(AssetEncoding::Zstd));
  uint64_t dataOffset = 0;
  // Runs from the last byte to the first to rebuild the little-endian offset held in bytes 31 to
  // 38.
  for (int i = 7; i >= 0; --i) dataOffset = (dataOffset << 8) | bytes[Layout::kEntry + 2 + 1 + 1 + i];
  GetParam().apply(bytes, dataOffset);

  AssetBundle* bundle = AssetBundle::LoadFromMemory(bytes);
  if (GetParam().refusedAtOpen) {
    EXPECT_EQ(bundle, nullptr);
  } else {
    ASSERT_NE(bundle, nullptr) << log.Text();
    EXPECT_EQ(bundle->LoadAsset<TextAsset>("t"), nullptr);
  }
  // This counts every error and the next line only those with the expected text, so the single
  // line logged must be the right one.
  EXPECT_EQ(log.Count(LogLevel::Error), 1) << log.Text();
  EXPECT_EQ(log.Count(LogLevel::Error, GetParam().message), 1) << log.Text();
}

// The first two cases must fail on opening; the limit plus 1 is the smallest length above it. A
// length of 10 is within the limit, so it only shows up against the frame when the asset is taken.
// XOR with a nonzero value is sure to change a byte, whatever it held.
INSTANTIATE_TEST_SUITE_P(
    Table, DamagedCompressedAssetTest,
    ::testing::Values(
        Damage{"UnknownEncoding", [](auto& b, size_t) { b[Layout::kEncoding] = 7; }, true, "unknown encoding 7"},
        Damage{"UnpackedLengthPastTheLimit",
               [](auto& b, size_t) { PutU64(b, Layout::kUnpackedLength, kMaxUnpackedAssetLength + 1); }, true,
               "exceeds the limit"},
        Damage{"TableDisagreesWithTheFrame", [](auto& b, size_t) { PutU64(b, Layout::kUnpackedLength, 10); }, false,
               "the table says 10"},
        Damage{"NotAFrame", [](auto& b, size_t at) { b[at] ^= 0xFF; }, false, "not a zstd frame"},
        Damage{"FrameBodyDamaged", [](auto& b, size_t at) { b[at + 20] ^= 0x55; b[at + 21] ^= 0x55; }, false,
               "asset 't'"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace Engine::Testing
