/*
 * Packs glyph bitmaps into rows, called shelves, of one growing image. Add asks Place for a spot
 * and calls Grow until one is found or the image is at its largest, then copies the pixels in.
 * Shelves are stacked downwards and filled from left to right, and space is given back only by
 * Clear.
 */
#include "engine/text/GlyphAtlas.h"

#include <algorithm>
#include <cstring>

namespace Engine {
namespace {
constexpr int kBorder = 1;  // empty pixels kept right of and below every glyph (and at the image's edges)
}

GlyphAtlas::GlyphAtlas() { Clear(); }

void GlyphAtlas::Clear() {
  width_ = height_ = kInitialSize;
  pixels_.assign(static_cast<size_t>(width_) * height_, 0);
  shelves_.clear();
  ++version_;
  ++epoch_;
}

std::optional<GlyphAtlas::Region> GlyphAtlas::Place(int width, int height) {
  const int w = width + kBorder, h = height + kBorder;
  // The lowest shelf that fits without wasting more than a third of its height.
  Shelf* best = nullptr;
  for (Shelf& shelf : shelves_) {
    // A glyph 10 pixels high needs h = 11 and accepts shelves 11 to 16 high (11 + 3 + 2).
    if (shelf.height < h || shelf.height > h + h / 3 + 2 || shelf.used + w > width_) continue;
    if (!best || shelf.height < best->height) best = &shelf;
  }
  if (!best) {
    const int top = shelves_.empty() ? kBorder : shelves_.back().y + shelves_.back().height;
    if (top + h > height_ || kBorder + w > width_) return std::nullopt;
    shelves_.push_back({top, h, kBorder});
    best = &shelves_.back();
  }
  Region region{best->used, best->y, width, height};
  best->used += w;
  return region;
}

bool GlyphAtlas::Grow() {
  if (width_ >= kMaxSize && height_ >= kMaxSize) return false;
  // A square image doubles its width, a wide one its height: 512×512, 1024×512, 1024×1024.
  const int newWidth = width_ <= height_ ? width_ * 2 : width_;
  const int newHeight = width_ <= height_ ? height_ : height_ * 2;
  std::vector<uint8_t> grown(static_cast<size_t>(newWidth) * newHeight, 0);
  // Rows are copied one by one because their stride changes. Pixel positions stay the same, so the
  // shelves remain valid and gain room on the right.
  for (int row = 0; row < height_; ++row)
    std::memcpy(grown.data() + static_cast<size_t>(row) * newWidth, pixels_.data() + static_cast<size_t>(row) * width_,
                static_cast<size_t>(width_));
  pixels_ = std::move(grown);
  width_ = newWidth;
  height_ = newHeight;
  ++version_;
  ++epoch_;
  return true;
}

std::optional<GlyphAtlas::Region> GlyphAtlas::Add(int width, int height, const uint8_t* rows, int pitch) {
  // Whatever passes this test would fit an empty image of the largest size, border included.
  if (width < 0 || height < 0 || width + 2 * kBorder > kMaxSize || height + 2 * kBorder > kMaxSize) return std::nullopt;
  std::optional<Region> region;
  while (!(region = Place(width, height)))
    if (!Grow()) return std::nullopt;
  for (int row = 0; row < height; ++row)
    std::memcpy(pixels_.data() + static_cast<size_t>(region->y + row) * width_ + region->x,
                rows + static_cast<ptrdiff_t>(row) * pitch, static_cast<size_t>(width));
  // An empty bitmap, such as a space, changes no pixel and so needs no new upload.
  if (width > 0 && height > 0) ++version_;
  return region;
}

}  // namespace Engine
