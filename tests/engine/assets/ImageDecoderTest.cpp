/*
 * Checks turning stored image bytes into textures, and the shared white texture. The tests build
 * PNG, JPEG or BMP bytes in memory, pass them to LoadImage, which refills an existing texture, or
 * to DecodeImage, which returns a new one or null with a reason, and then compare size and pixels.
 * Refusals must leave the target texture as it was.
 */
#include "engine/assets/ImageDecoder.h"

#include <stb/stb_image_write.h>

#include "engine/assets/BuiltIn.h"
#include "tests/engine/assets/AssetTest.h"

namespace Engine::Testing {
namespace {

// Gives each pixel of a small image its own colour, so a flipped or shifted row shows. The
// products fit a byte up to x = 6 and y = 4; the 5 x 3 image here reaches 160 and 120.
Color32 Pattern(int x, int y) { return {static_cast<uint8_t>(x * 40), static_cast<uint8_t>(y * 60), 7, 200}; }

TEST(ImageDecoderTest, LoadImageReplacesSizeAndContentWithTheImageTopRowUppermost) {
  auto png = MakePng(5, 3, Pattern);
  auto texture = Texture2D::Create(2, 2, TextureFormat::RGB24);
  ASSERT_TRUE(LoadImage(*texture, png));
  EXPECT_EQ(texture->width(), 5);
  EXPECT_EQ(texture->height(), 3);
  EXPECT_EQ(texture->format(), TextureFormat::RGBA32);
  EXPECT_TRUE(texture->isReadable());
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) {
      Color32 expected = Pattern(x, 2 - y);  // texture row 0 is the image's bottom row
      EXPECT_EQ(texture->GetPixels32()[y * 5 + x], expected) << x << "," << y;
    }
}

TEST(ImageDecoderTest, LoadImageOfDamagedBytesLeavesTheTextureUnchanged) {
  auto texture = Texture2D::Create(2, 2, TextureFormat::RGBA32);
  texture->SetPixels32(std::vector<Color32>(4, Color32{1, 2, 3, 4}));
  auto png = MakePng(4, 4);
  // Three kinds of damage: no bytes, a PNG cut at byte 30 inside its 33 bytes of signature and
  // header chunk, and bytes that match only the first byte of the PNG signature.
  for (auto bytes : {std::vector<uint8_t>{}, std::vector<uint8_t>(png.begin(), png.begin() + 30),
                     std::vector<uint8_t>(100, 0x89)}) {
    EXPECT_FALSE(LoadImage(*texture, bytes));
    EXPECT_EQ(texture->width(), 2);
    EXPECT_EQ(texture->GetPixels32(), std::vector<Color32>(4, Color32{1, 2, 3, 4}));
  }
}

TEST(ImageDecoderTest, OnlyPngAndJpegAreTaken) {
  // stb_image could read a BMP; the engine's textures come only as PNG or JPEG.
  std::vector<uint8_t> pixels(4 * 4 * 3, 128), bmp;
  // stb may hand over the file in several pieces, so the callback appends each one.
  stbi_write_bmp_to_func(
      [](void* context, void* data, int size) {
        auto* out = static_cast<std::vector<uint8_t>*>(context);
        out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
      },
      &bmp, 4, 4, 3, pixels.data());
  ASSERT_FALSE(bmp.empty());
  std::string error;
  EXPECT_EQ(DecodeImage(bmp, error), nullptr);
  EXPECT_EQ(error, "not a PNG or JPEG image");
}

TEST(ImageDecoderTest, DecodesJpeg) {
  std::vector<uint8_t> rgb(16 * 16 * 3, 0);
  for (size_t i = 0; i < rgb.size(); i += 3) rgb[i] = 250;  // red
  std::vector<uint8_t> jpeg;
  stbi_write_jpg_to_func(
      [](void* context, void* data, int size) {
        auto* out = static_cast<std::vector<uint8_t>*>(context);
        out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
      },
      &jpeg, 16, 16, 3, rgb.data(), 95);
  std::string error;
  auto texture = DecodeImage(jpeg, error);
  ASSERT_NE(texture, nullptr) << error;
  // JPEG is lossy, so red and green are checked against bounds. It stores no alpha, which must
  // come out as 255.
  Color32 centre = texture->GetPixels32()[8 * 16 + 8];
  EXPECT_GT(centre.r, 230);
  EXPECT_LT(centre.g, 20);
  EXPECT_EQ(centre.a, 255);
}

TEST(ImageDecoderTest, RefusesImagesLargerThanATextureMayBe) {
  // A PNG header claiming 20000 x 1: refused before any pixel buffer is made.
  auto png = MakePng(1, 1);
  // Bytes 16 to 19 hold the PNG width, high byte first: 0x4E20 is 20000. The height stays 1.
  png[16] = 0, png[17] = 0, png[18] = 0x4E, png[19] = 0x20;
  std::string error;
  EXPECT_EQ(DecodeImage(png, error), nullptr);
  EXPECT_NE(error.find("20000 x 1"), std::string::npos) << error;
}

TEST(ImageDecoderTest, TheBuiltInWhiteTextureIsSharedAndMadeAgainWhenDestroyed) {
  auto white = BuiltIn::WhiteTexture();
  EXPECT_EQ(white->width(), 4);
  EXPECT_EQ(white->height(), 4);
  EXPECT_EQ(white->GetPixels32(), std::vector<Color32>(16, Color32{255, 255, 255, 255}));
  EXPECT_EQ(BuiltIn::WhiteTexture(), white);
  // `white` still holds the destroyed texture, so its address cannot be reused and the next
  // comparison really tells two objects apart.
  Destroy(*white);
  EXPECT_NE(BuiltIn::WhiteTexture(), white);
  EXPECT_FALSE(BuiltIn::WhiteTexture()->IsDestroyed());
}

}  // namespace
}  // namespace Engine::Testing
