/*
 * Checks the CPU side of a texture: how colours become bytes in each format, how pixels are read,
 * written and sampled, and how mip levels are stored and rebuilt. Most tests write through one
 * call and read back through another or through the raw bytes, so the layout is pinned as well as
 * the values. Pixels run row by row from the bottom, with the mip levels one after another behind
 * level 0. Writes change the bytes at once, while Apply counts an upload and can rebuild the
 * smaller levels. Refused calls log an error and leave the bytes as they were.
 */
#include "engine/render/Texture2D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/scene/Log.h"

namespace Engine {
namespace {

// The default tolerance is half of one 8-bit step, the most that rounding a channel to a byte can
// change it.
void ExpectColorNear(Color expected, Color actual, float tolerance = 0.5f / 255) {
  EXPECT_NEAR(expected.r, actual.r, tolerance);
  EXPECT_NEAR(expected.g, actual.g, tolerance);
  EXPECT_NEAR(expected.b, actual.b, tolerance);
  EXPECT_NEAR(expected.a, actual.a, tolerance);
}

Color Gray(float v) { return {v, v, v, 1}; }

TEST(Texture2DCreate, HasSizeFormatZeroBytesAndAnAssetId) {
  auto texture = Texture2D::Create(3, 2, TextureFormat::RGB24);
  ASSERT_TRUE(texture);
  EXPECT_EQ(3, texture->width());
  EXPECT_EQ(2, texture->height());
  EXPECT_EQ(TextureFormat::RGB24, texture->format());
  EXPECT_EQ(1, texture->mipmapCount());
  EXPECT_TRUE(texture->isReadable());
  EXPECT_EQ(0, texture->updateCount());
  // 3 x 2 pixels of 3 bytes make 18, so rows carry no padding.
  EXPECT_EQ(std::vector<uint8_t>(18, 0),
            std::vector<uint8_t>(texture->data().begin(), texture->data().end()));
  EXPECT_GT(texture->GetInstanceID(), 0);
  // The texture is registered under its id, so a lookup by id leads back to the same object.
  EXPECT_EQ(texture.get(), Object::FindById(texture->GetInstanceID()));
}

TEST(Texture2DCreate, SizeOutOfRangeLogsAndGivesNull) {
  LogCapture log;
  EXPECT_FALSE(Texture2D::Create(0, 4, TextureFormat::RGBA32));
  EXPECT_FALSE(Texture2D::Create(4, -1, TextureFormat::RGBA32));
  // One above the limit in a single dimension is enough to be refused, even though the texture
  // would be only one pixel high.
  EXPECT_FALSE(Texture2D::Create(Texture2D::kMaxSize + 1, 1, TextureFormat::RGBA32));
  EXPECT_EQ(3, log.Count(LogLevel::Error, "Texture2D")) << log.Text();
}

TEST(Texture2DCreate, MipChainHoldsEveryLevelDownToOnePixel) {
  auto texture = Texture2D::Create(8, 2, TextureFormat::RGBA32, true);
  ASSERT_TRUE(texture);
  ASSERT_EQ(4, texture->mipmapCount());  // 8x2, 4x1, 2x1, 1x1
  EXPECT_EQ(2, texture->MipWidth(2));
  EXPECT_EQ(1, texture->MipHeight(2));
  // Each level halves both sides but never goes below 1, so the 8 x 2 texture has 16, 4, 2 and 1
  // pixels: 23 pixels, 92 bytes. Level 2 starts after the first two, at byte 80.
  EXPECT_EQ(size_t{(16 + 4 + 2 + 1) * 4}, texture->data().size());
  EXPECT_EQ(size_t{(16 + 4) * 4}, texture->MipOffset(2));
}

// How each format stores a colour and what it reads back.
struct FormatCase {
  TextureFormat format;
  std::vector<uint8_t> bytes;  // of Color{0.2, 0.4, 0.6, 0.8}
  // Channels the format does not store come back as fixed values, so this can differ from the
  // colour written.
  Color readBack;
};

class Texture2DFormat : public testing::TestWithParam<FormatCase> {};

TEST_P(Texture2DFormat, StoresTheFormatsBytesAndReadsBackItsChannels) {
  const auto& param = GetParam();
  auto texture = Texture2D::Create(2, 1, param.format);
  // The second pixel is written, not the first, so a wrong pixel stride shows up as well as a
  // wrong byte order.
  texture->SetPixel(1, 0, {0.2f, 0.4f, 0.6f, 0.8f});

  const size_t size = param.bytes.size();
  ASSERT_EQ(size, static_cast<size_t>(Texture2D::BytesPerPixel(param.format)));
  // In a 2 x 1 texture the last pixel's bytes are the second half of the data.
  EXPECT_EQ(param.bytes, std::vector<uint8_t>(texture->data().begin() + size, texture->data().end()));
  ExpectColorNear(param.readBack, texture->GetPixel(1, 0));

  Color32 stored = texture->GetPixels32()[1];
  EXPECT_EQ(std::lround(param.readBack.r * 255), stored.r);
  EXPECT_EQ(std::lround(param.readBack.a * 255), stored.a);
}

// The colour's channels times 255 are 51, 102, 153 and 204, so each byte shows which channel it
// holds. Alpha8 reads back as white with the stored alpha; R8 reads back with green and blue 0 and
// alpha 1.
INSTANTIATE_TEST_SUITE_P(
    All, Texture2DFormat,
    testing::Values(FormatCase{TextureFormat::RGBA32, {51, 102, 153, 204}, {0.2f, 0.4f, 0.6f, 0.8f}},
                    FormatCase{TextureFormat::ARGB32, {204, 51, 102, 153}, {0.2f, 0.4f, 0.6f, 0.8f}},
                    FormatCase{TextureFormat::BGRA32, {153, 102, 51, 204}, {0.2f, 0.4f, 0.6f, 0.8f}},
                    FormatCase{TextureFormat::RGB24, {51, 102, 153}, {0.2f, 0.4f, 0.6f, 1}},
                    FormatCase{TextureFormat::Alpha8, {204}, {1, 1, 1, 0.8f}},
                    FormatCase{TextureFormat::R8, {51}, {0.2f, 0, 0, 1}}));

TEST(Texture2DPixels, ChannelsAreClampedAndRoundedToTheNearestStep) {
  auto texture = Texture2D::Create(1, 1, TextureFormat::RGBA32);
  // Scaled by 255 the last two channels are 0.755 and 0.245, on either side of the rounding point,
  // and become 1 and 0. The first two lie outside 0 to 1 and are clamped.
  texture->SetPixel(0, 0, {-0.5f, 1.5f, 0.5f / 255 + 0.001f, 0.5f / 255 - 0.001f});
  EXPECT_EQ((Color32{0, 255, 1, 0}), texture->GetPixels32()[0]);
}

TEST(Texture2DPixels, OutOfRangeReadsWrapAndWritesAreIgnored) {
  auto texture = Texture2D::Create(2, 2, TextureFormat::R8);
  texture->SetPixels32(std::vector<Color32>{{10, 0, 0, 0}, {20, 0, 0, 0}, {30, 0, 0, 0}, {40, 0, 0, 0}});
  // With repeat, x -1 wraps to column 1, which holds 20. Below, (4, 3) wraps to (0, 1), which
  // holds 30.
  EXPECT_EQ(20.0f / 255, texture->GetPixel(-1, 0).r);  // repeat
  EXPECT_EQ(30.0f / 255, texture->GetPixel(4, 3).r);
  texture->wrapMode = TextureWrapMode::Clamp;
  // With clamp the nearest edge pixel answers: (0, 0) here and (1, 1) for (9, 9).
  EXPECT_EQ(10.0f / 255, texture->GetPixel(-1, -5).r);
  EXPECT_EQ(40.0f / 255, texture->GetPixel(9, 9).r);

  // Writes do not follow the wrap mode: a position outside is dropped, not moved to the edge
  // pixel.
  const std::vector<uint8_t> before(texture->data().begin(), texture->data().end());
  texture->SetPixel(2, 0, Color::White());
  texture->SetPixel(0, -1, Color::White());
  EXPECT_EQ(before, std::vector<uint8_t>(texture->data().begin(), texture->data().end()));
}

TEST(Texture2DPixels, WholeAndBlockCopiesGoRowByRowFromTheBottom) {
  auto texture = Texture2D::Create(3, 2, TextureFormat::RGBA32);
  std::vector<Color> colors;
  for (int i = 0; i < 6; ++i) colors.push_back(Gray(i / 5.0f));
  texture->SetPixels(colors);
  ExpectColorNear(colors[4], texture->GetPixel(1, 1));  // row 1 starts at index 3

  // The block starts at x 1 and is two wide, so it clears pixels 1 and 2 of the bottom row and
  // leaves the upper row alone.
  texture->SetPixels(1, 0, 2, 1, std::vector<Color>{Color::Clear(), Color::Clear()});
  // The 2 x 2 block skips the third column, so its second row comes from indices 3 and 4 of the
  // whole picture, not 2 and 3.
  auto block = texture->GetPixels(0, 0, 2, 2);
  ASSERT_EQ(4u, block.size());
  ExpectColorNear(colors[0], block[0]);
  ExpectColorNear(Color::Clear(), block[1]);
  ExpectColorNear(colors[3], block[2]);
  ExpectColorNear(colors[4], block[3]);
}

TEST(Texture2DPixels, MismatchedSizesLogAndChangeNothing) {
  LogCapture log;
  auto texture = Texture2D::Create(2, 2, TextureFormat::RGBA32);
  texture->SetPixels(std::vector<Color>(3, Color::White()));
  texture->SetPixels32(std::vector<Color32>(5, Color32{1, 2, 3, 4}));
  // Here the number of colours fits the block, but x 1 plus width 2 reaches column 3 of a texture
  // 2 wide. The whole write is refused, not just the part outside.
  texture->SetPixels(1, 1, 2, 1, std::vector<Color>(2, Color::White()));  // past the right edge
  EXPECT_TRUE(texture->GetPixels(1, 0, 2, 2).empty());
  EXPECT_EQ(std::vector<uint8_t>(16, 0),
            std::vector<uint8_t>(texture->data().begin(), texture->data().end()));
  EXPECT_EQ(4, log.Count(LogLevel::Error)) << log.Text();
}

TEST(Texture2DPixels, Pixels32CopyWithoutRounding) {
  auto texture = Texture2D::Create(2, 1, TextureFormat::ARGB32);
  const std::vector<Color32> colors{{1, 2, 3, 4}, {250, 251, 252, 253}};
  texture->SetPixels32(colors);
  EXPECT_EQ(colors, texture->GetPixels32());
  EXPECT_EQ(4, texture->data()[0]);  // alpha first
}

// A 2 x 2 texture: bottom row 0, 0.4; top row 0.8, 1 (red channel).
class Texture2DBilinear : public testing::Test {
 protected:
  void SetUp() override {
    texture = Texture2D::Create(2, 2, TextureFormat::RGBA32);
    texture->SetPixels(std::vector<Color>{Gray(0), Gray(0.4f), Gray(0.8f), Gray(1)});
  }
  // Reads red alone, which is enough because the pixels are grey.
  float Sample(float u, float v) const { return texture->GetPixelBilinear(u, v).r; }
  std::shared_ptr<Texture2D> texture;
};

// Pixel centres lie at 0.25 and 0.75 in a texture 2 wide. For u 0.375 the position is 0.375 * 2 -
// 0.5 = 0.25, a quarter of the way from 0 to 0.4, which gives 0.1.
TEST_F(Texture2DBilinear, PixelCentresGiveThePixelAndMidpointsTheAverage) {
  constexpr float step = 1.0f / 255;
  EXPECT_NEAR(0.0f, Sample(0.25f, 0.25f), step);
  EXPECT_NEAR(0.4f, Sample(0.75f, 0.25f), step);
  EXPECT_NEAR(1.0f, Sample(0.75f, 0.75f), step);
  EXPECT_NEAR(0.2f, Sample(0.5f, 0.25f), step);
  // In the middle of the texture all four pixels weigh the same: (0 + 0.4 + 0.8 + 1) / 4 = 0.55.
  EXPECT_NEAR(0.55f, Sample(0.5f, 0.5f), step);
  EXPECT_NEAR(0.1f, Sample(0.375f, 0.25f), step);  // a quarter of the way to the right
}

TEST_F(Texture2DBilinear, RepeatBlendsAcrossTheEdgeAndClampHoldsTheEdge) {
  constexpr float step = 1.0f / 255;
  EXPECT_NEAR(0.2f, Sample(0.0f, 0.25f), step);   // half last column, half first
  EXPECT_NEAR(0.0f, Sample(1.25f, 0.25f), step);  // one whole turn on
  // Repeat turns -0.25 into 0.75, the centre of the second column.
  EXPECT_NEAR(0.4f, Sample(-0.25f, 0.25f), step);
  texture->wrapMode = TextureWrapMode::Clamp;
  EXPECT_NEAR(0.0f, Sample(0.0f, 0.25f), step);
  EXPECT_NEAR(1.0f, Sample(7.0f, 3.0f), step);
}

TEST_F(Texture2DBilinear, HugeAndNonFiniteCoordinatesStayInside) {
  // Converting such values straight to an integer index is undefined in C++. A NaN result would
  // fail both comparisons below, so these also check that the sample is a real number.
  for (float u : {1e30f, -1e30f, std::numeric_limits<float>::infinity(), std::nanf("")}) {
    const float r = Sample(u, 0.25f);
    EXPECT_GE(r, 0.0f) << u;
    EXPECT_LE(r, 1.0f) << u;
  }
}

TEST(Texture2DApply, CountsUploadsAndRebuildsMipLevels) {
  auto texture = Texture2D::Create(2, 2, TextureFormat::RGBA32, true);
  texture->SetPixels32(std::vector<Color32>{{0, 0, 0, 255}, {100, 0, 0, 255}, {200, 0, 0, 255}, {255, 1, 0, 255}});
  // Passing false counts the upload but leaves level 1 at its initial zeros.
  texture->Apply(false);
  EXPECT_EQ(1, texture->updateCount());
  EXPECT_EQ((Color32{}), texture->GetPixels32(1)[0]);
  texture->Apply();
  EXPECT_EQ(2, texture->updateCount());
  EXPECT_EQ((Color32{139, 0, 0, 255}), texture->GetPixels32(1)[0]);  // (555 + 2) / 4, (1 + 2) / 4
}

TEST(Texture2DApply, NoLongerReadableRefusesPixelCallsButKeepsTheBytes) {
  auto texture = Texture2D::Create(1, 1, TextureFormat::RGBA32);
  texture->name = "hud";
  texture->SetPixel(0, 0, Color::White());
  // The second argument gives up pixel access from here on.
  texture->Apply(true, true);
  EXPECT_FALSE(texture->isReadable());

  LogCapture log;
  EXPECT_EQ(Color{}, texture->GetPixel(0, 0));
  EXPECT_EQ(Color{}, texture->GetPixelBilinear(0.5f, 0.5f));
  EXPECT_TRUE(texture->GetPixels().empty());
  EXPECT_TRUE(texture->GetPixels32().empty());
  texture->SetPixel(0, 0, Color::Clear());
  // Four reads and one write were refused, with one error for each.
  EXPECT_EQ(5, log.Count(LogLevel::Error, "'hud' is not readable")) << log.Text();
  EXPECT_EQ(255, texture->data()[0]);
}

TEST(Texture2DRawData, TakesTheWholeChainOrLevelZeroAndRefusesOtherSizes) {
  auto texture = Texture2D::Create(2, 2, TextureFormat::R8, true);  // 4 + 1 bytes
  EXPECT_TRUE(texture->LoadRawTextureData(std::vector<uint8_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(5, texture->data()[4]);
  // Four bytes fit level 0 alone, so the fifth byte, level 1, keeps its old value.
  EXPECT_TRUE(texture->LoadRawTextureData(std::vector<uint8_t>{9, 9, 9, 9}));
  EXPECT_EQ(5, texture->data()[4]);  // until the next Apply
  texture->Apply();
  EXPECT_EQ(9, texture->data()[4]);

  LogCapture log;
  // Three bytes match neither the whole chain of 5 nor level 0 of 4, so nothing is copied.
  EXPECT_FALSE(texture->LoadRawTextureData(std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(1, log.Count(LogLevel::Error, "LoadRawTextureData")) << log.Text();
  EXPECT_EQ(9, texture->data()[0]);
}

TEST(Texture2DRawData, ReinitializeChangesShapeAndClears) {
  auto texture = Texture2D::Create(1, 1, TextureFormat::RGBA32);
  texture->SetPixel(0, 0, Color::White());
  ASSERT_TRUE(texture->Reinitialize(4, 2, TextureFormat::RGB24));
  EXPECT_EQ(4, texture->width());
  EXPECT_EQ(TextureFormat::RGB24, texture->format());
  EXPECT_EQ(std::vector<uint8_t>(24, 0),
            std::vector<uint8_t>(texture->data().begin(), texture->data().end()));
  LogCapture log;
  // A refused shape must leave the current one in place.
  EXPECT_FALSE(texture->Reinitialize(0, 2, TextureFormat::RGB24));
  EXPECT_EQ(4, texture->width());
}

}  // namespace
}  // namespace Engine
