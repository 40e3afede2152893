#include "core/utils/TextureUtil.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/scene/Log.h"

namespace Velmora::Utils {
namespace {

using Engine::Color32;
using Engine::LogCapture;
using Engine::LogLevel;
using Engine::Texture2D;
using Engine::TextureFormat;

// A 2 x 2 source whose red channel is 0, 100 (bottom row) and 200, 60 (top row).
std::shared_ptr<Texture2D> Source(TextureFormat format) {
  auto texture = Texture2D::Create(2, 2, format);
  texture->SetPixels32(std::vector<Color32>{{0, 0, 0, 255}, {100, 0, 0, 255}, {200, 0, 0, 255}, {60, 0, 0, 255}});
  return texture;
}

std::vector<int> Reds(const Texture2D& texture) {
  std::vector<int> reds;
  for (const auto& c : texture.GetPixels32()) reds.push_back(c.r);
  return reds;
}

// Pixel (x, y) samples u = x/4, v = y/4: the centres of the source pixels lie at
// 0.25 and 0.75, so columns 1 and 3 hit them, column 2 falls halfway, and
// column 0 falls halfway across the repeating edge. Rows go the same way.
TEST(TextureUtilScale, SamplesTheSourceBilinearlyAtXOverWidth) {
  auto source = Source(TextureFormat::RGB24);
  auto scaled = TextureUtil::ScaleTexture(source, 4, 4);
  ASSERT_TRUE(scaled);
  EXPECT_NE(source, scaled);
  EXPECT_EQ(4, scaled->width());
  EXPECT_EQ(4, scaled->height());
  EXPECT_EQ(TextureFormat::RGB24, scaled->format());
  EXPECT_EQ(1, scaled->mipmapCount());
  EXPECT_EQ(1, scaled->updateCount());
  EXPECT_TRUE(scaled->isReadable());
  EXPECT_EQ((std::vector<int>{90, 100, 90, 80,     // halfway between the rows, across the edge
                              50, 0, 50, 100,      // on the bottom row
                              90, 100, 90, 80,     // halfway between the rows
                              130, 200, 130, 60}),  // on the top row
            Reds(*scaled));
  EXPECT_EQ((std::vector<int>{0, 100, 200, 60}), Reds(*source));  // untouched
}

TEST(TextureUtilScale, FollowsTheSourcesWrapMode) {
  auto source = Source(TextureFormat::RGBA32);
  source->wrapMode = Engine::TextureWrapMode::Clamp;
  auto scaled = TextureUtil::ScaleTexture(source, 4, 1);
  ASSERT_TRUE(scaled);
  EXPECT_EQ((std::vector<int>{0, 0, 50, 100}), Reds(*scaled));
}

TEST(TextureUtilScale, UnusableSourcesOrSizesLogAndGiveNull) {
  LogCapture log;
  EXPECT_EQ(nullptr, TextureUtil::ScaleTexture(nullptr, 4, 4));

  auto locked = Source(TextureFormat::RGBA32);
  locked->name = "locked";
  locked->Apply(false, true);
  EXPECT_EQ(nullptr, TextureUtil::ScaleTexture(locked, 4, 4));

  auto destroyed = Source(TextureFormat::RGBA32);
  Engine::Destroy(destroyed.get());
  EXPECT_EQ(nullptr, TextureUtil::ScaleTexture(destroyed, 4, 4));

  EXPECT_EQ(nullptr, TextureUtil::ScaleTexture(Source(TextureFormat::RGBA32), 0, 4));

  EXPECT_EQ(2, log.Count(LogLevel::Error, "source texture is null")) << log.Text();
  EXPECT_EQ(1, log.Count(LogLevel::Error, "'locked' is not readable")) << log.Text();
  EXPECT_EQ(4, log.Count(LogLevel::Error)) << log.Text();
}

}  // namespace
}  // namespace Velmora::Utils
