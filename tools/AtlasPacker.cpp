/*
 * Decodes each given image, sorts by size, lays the images out in shelves on trial pages of
 * doubling width and keeps the page with the least area. The placements of the winning trial drive
 * the copy into one RGBA32 page, which is encoded as PNG and returned with a rect per image.
 * Sorting works on an index list, so textures, placements and sprites keep the caller's order. A
 * failure fills the error text and returns no atlas.
 */
#include "tools/AtlasPacker.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <numeric>

#include "engine/assets/ImageDecoder.h"
#include "engine/render/Texture2D.h"

namespace Velmora::Tools {
namespace {

struct Placement {
  int x = 0, top = 0;  // from the page's top-left corner
};

int NextPowerOfTwo(int value) {
  // The result is at least 1; 14 gives 16, and an exact power such as 16 stays 16.
  int p = 1;
  while (p < value) p *= 2;
  return p;
}

// Shelves across a page `width` wide; the height the shelves need, or -1 when an image is too wide.
int PlaceOnShelves(const std::vector<std::shared_ptr<Engine::Texture2D>>& images, const std::vector<size_t>& order,
                   int width, int padding, std::vector<Placement>& placements) {
  int x = padding, top = padding, shelfHeight = 0;
  for (size_t index : order) {
    const int w = images[index]->width(), h = images[index]->height();
    if (w + 2 * padding > width) return -1;
    // With padding 2 and width 16, a 10 x 8 image lands at 2, 2 and moves x to 14; a 6 x 5 one
    // would then need 22, so it opens a shelf at top 12 and the height needed is 19.
    if (x + w + padding > width) {
      top += shelfHeight + padding;
      x = padding;
      shelfHeight = 0;
    }
    placements[index] = {x, top};
    x += w + padding;
    shelfHeight = std::max(shelfHeight, h);
  }
  return top + shelfHeight + padding;
}

}  // namespace

std::optional<PackedAtlas> PackAtlas(const std::vector<AtlasImage>& images, int padding, std::string& error) {
  if (images.empty()) {
    error = "no images to pack";
    return std::nullopt;
  }
  std::vector<std::shared_ptr<Engine::Texture2D>> decoded;
  for (const auto& image : images) {
    std::string why;
    auto texture = Engine::DecodeImage(image.bytes, why);
    if (!texture) {
      error = "image \"" + image.name + "\" does not decode: " + why;
      return std::nullopt;
    }
    decoded.push_back(std::move(texture));
  }

  // Tallest first keeps the shelves full; names break ties so a pack is repeatable.
  std::vector<size_t> order(images.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    if (decoded[a]->height() != decoded[b]->height()) return decoded[a]->height() > decoded[b]->height();
    if (decoded[a]->width() != decoded[b]->width()) return decoded[a]->width() > decoded[b]->width();
    return images[a].name < images[b].name;
  });

  int widest = 0;
  for (const auto& texture : decoded) widest = std::max(widest, texture->width());
  int bestWidth = 0, bestHeight = 0;
  std::vector<Placement> best(images.size()), trial(images.size());
  // Starts at the narrowest page that holds the widest image with padding on both sides. A start
  // above kMaxSize skips the loop and leaves bestWidth 0, which means no fit.
  for (int width = NextPowerOfTwo(widest + 2 * padding); width <= Engine::Texture2D::kMaxSize; width *= 2) {
    const int needed = PlaceOnShelves(decoded, order, width, padding, trial);
    if (needed < 0) continue;
    const int height = NextPowerOfTwo(needed);
    if (height > Engine::Texture2D::kMaxSize) continue;
    const int64_t area = int64_t(width) * height, bestArea = int64_t(bestWidth) * bestHeight;
    // Equal areas go to the page with the shorter long side; when that ties too, as 16 x 32 and 32
    // x 16 do, the narrower one found first stays.
    if (bestWidth == 0 || area < bestArea || (area == bestArea && std::max(width, height) < std::max(bestWidth, bestHeight))) {
      bestWidth = width;
      bestHeight = height;
      best = trial;
    }
  }
  if (bestWidth == 0) {
    error = "the images do not fit one " + std::to_string(Engine::Texture2D::kMaxSize) + " x " +
            std::to_string(Engine::Texture2D::kMaxSize) + " page";
    return std::nullopt;
  }

  auto page = Engine::Texture2D::Create(bestWidth, bestHeight, Engine::TextureFormat::RGBA32);
  if (!page) {
    error = "cannot make the atlas page";
    return std::nullopt;
  }
  PackedAtlas atlas;
  atlas.width = bestWidth;
  atlas.height = bestHeight;
  const std::span<uint8_t> pixels = page->data();
  for (size_t i = 0; i < images.size(); ++i) {
    const Engine::Texture2D& image = *decoded[i];
    const int w = image.width(), h = image.height();
    // In a page 32 high, an image 5 high at top 12 gets bottom 15.
    const int bottom = bestHeight - best[i].top - h;  // both the page and the image store rows from the bottom
    // The copy counts 4 bytes a pixel and no gap between rows, in the page and the decoded image
    // alike.
    const std::span<const uint8_t> source = image.data();
    for (int row = 0; row < h; ++row)
      std::memcpy(pixels.data() + (size_t(bottom + row) * bestWidth + best[i].x) * 4,
                  source.data() + size_t(row) * w * 4, size_t(w) * 4);
    atlas.sprites.push_back({images[i].name, Engine::Rect{float(best[i].x), float(bottom), float(w), float(h)}});
  }
  page->Apply(false);
  atlas.png = Engine::EncodeToPNG(*page);
  if (atlas.png.empty()) {
    error = "cannot encode the atlas page as PNG";
    return std::nullopt;
  }
  return atlas;
}

}  // namespace Velmora::Tools
