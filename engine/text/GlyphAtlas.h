#pragma once
// A glyph atlas: one 8-bit coverage image that rasterised glyphs are packed
// into, shelf by shelf, for a renderer to upload as a single texture.
//
// Row 0 of `pixels()` is the top row. `version()` changes whenever a pixel
// changes (a glyph added, the image grown or cleared), so a renderer uploads
// again only then. The image starts small and doubles (width and height in
// turn) up to kMaxSize square; `layoutEpoch()` changes when it grows or is
// cleared, because then the texture coordinates of glyphs placed earlier
// change too. Every glyph keeps one pixel of empty border so that filtering
// never bleeds a neighbour in. Main thread only.

#include <cstdint>
#include <optional>
#include <vector>

namespace Engine {

class GlyphAtlas {
 public:
  static constexpr int kInitialSize = 512;
  static constexpr int kMaxSize = 4096;

  GlyphAtlas();
  GlyphAtlas(const GlyphAtlas&) = delete;
  GlyphAtlas& operator=(const GlyphAtlas&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }
  const uint8_t* pixels() const { return pixels_.data(); }
  uint64_t version() const { return version_; }
  uint64_t layoutEpoch() const { return epoch_; }

  // Where a glyph's pixels were put, in pixels from the top-left corner.
  struct Region {
    int x = 0, y = 0, width = 0, height = 0;
  };
  // Copies a width × height coverage bitmap (rows `pitch` bytes apart, top
  // row first) into free space, growing the image when needed; nullopt when
  // even the largest image has no room left.
  std::optional<Region> Add(int width, int height, const uint8_t* rows, int pitch);
  // Empties the image back to its initial size.
  void Clear();

 private:
  struct Shelf {
    int y = 0, height = 0, used = 0;
  };
  std::optional<Region> Place(int width, int height);
  bool Grow();

  int width_ = 0, height_ = 0;
  std::vector<uint8_t> pixels_;
  std::vector<Shelf> shelves_;
  uint64_t version_ = 1;
  uint64_t epoch_ = 1;
};

}  // namespace Engine
