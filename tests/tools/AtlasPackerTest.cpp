/*
 * Packs generated single-colour PNGs into an atlas, decodes the resulting page and checks it pixel
 * by pixel against the colours that went in. Because each image has a colour of its own, a
 * misplaced or overwritten sprite shows up as a wrong pixel. Inputs that cannot be packed must
 * give no atlas and an error text that tells why.
 */
#include "tools/AtlasPacker.h"

#include <gtest/gtest.h>

#include <random>

#include "engine/assets/ImageDecoder.h"
#include "engine/render/Texture2D.h"

namespace Velmora::Tools {
namespace {

std::vector<uint8_t> SolidPng(int width, int height, Engine::Color32 colour) {
  auto texture = Engine::Texture2D::Create(width, height, Engine::TextureFormat::RGBA32);
  texture->SetPixels32(std::vector<Engine::Color32>(size_t(width) * height, colour));
  return Engine::EncodeToPNG(*texture);
}

// Strict comparisons, so rectangles that only touch do not overlap: with a at x 0, width 4 and b
// at x 4, the test 4 < 0 + 4 fails.
bool Overlap(const Engine::Rect& a, const Engine::Rect& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

TEST(AtlasPackerTest, EverySpriteGetsItsOwnPixelsOnOnePage) {
  // The fixed seed gives the same image sizes on every run, so a failure can be repeated.
  std::mt19937 random(7);
  std::vector<AtlasImage> images;
  std::vector<Engine::Color32> colours;
  for (int i = 0; i < 40; ++i) {
    const int w = 1 + int(random() % 40), h = 1 + int(random() % 25);
    // Distinct for every i and without wrapping: the last image, i = 39, gets red 234, green 21
    // and blue 39.
    colours.push_back({uint8_t(i * 6), uint8_t(255 - i * 6), uint8_t(i), 255});
    images.push_back({"s" + std::to_string(i), SolidPng(w, h, colours.back())});
  }
  std::string error;
  auto atlas = PackAtlas(images, 2, error);
  ASSERT_TRUE(atlas) << error;
  auto page = Engine::DecodeImage(atlas->png, error);
  ASSERT_NE(page, nullptr) << error;
  EXPECT_EQ(page->width(), atlas->width);
  // A power of two shares no bit with the number below it: 64 & 63 is 0, while 96 & 95 is 64.
  EXPECT_EQ(page->width() & (page->width() - 1), 0) << "power-of-two width";
  EXPECT_EQ(page->height() & (page->height() - 1), 0) << "power-of-two height";

  const auto pixels = page->GetPixels32();
  ASSERT_EQ(atlas->sprites.size(), images.size());
  for (size_t i = 0; i < atlas->sprites.size(); ++i) {
    const AtlasSprite& sprite = atlas->sprites[i];
    SCOPED_TRACE(sprite.name);
    EXPECT_EQ(sprite.name, images[i].name);
    const Engine::Rect r = sprite.rect;
    // Asserted before the pixel loop, which would otherwise index outside the page.
    ASSERT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.width <= page->width() && r.y + r.height <= page->height());
    // Comparing with earlier sprites alone covers each pair once.
    for (size_t j = 0; j < i; ++j) EXPECT_FALSE(Overlap(r, atlas->sprites[j].rect)) << atlas->sprites[j].name;
    for (int y = int(r.y); y < int(r.y + r.height); ++y)
      for (int x = int(r.x); x < int(r.x + r.width); ++x)
        ASSERT_EQ(pixels[size_t(y) * page->width() + x], colours[i]) << "at " << x << ", " << y;
  }
}

TEST(AtlasPackerTest, ImagesThatCannotBePackedNameTheReason) {
  struct Case {
    std::vector<AtlasImage> images;
    std::string message;
  } cases[] = {
      {{{"ok", SolidPng(2, 2, {1, 2, 3, 255})}, {"broken", {1, 2, 3}}}, "image \"broken\" does not decode"},
      {{{"wide", SolidPng(Engine::Texture2D::kMaxSize - 1, 1, {1, 2, 3, 255})}}, "do not fit one 16384 x 16384 page"},
      {{}, "no images"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(PackAtlas(c.images, 2, error));
    // Looks for the message as a part of the error, so the packer may add text around it.
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace Velmora::Tools
