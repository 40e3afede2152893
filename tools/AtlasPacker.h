#pragma once
// Packs the images of one atlas folder into one texture: a shelf packer.
//
// Images are placed tallest first, left to right in rows ("shelves") with
// `padding` transparent pixels between them and around the edge; the page is
// the smallest power-of-two square-ish size that holds them (at most
// Texture2D::kMaxSize a side). Pixels are copied exactly (RGBA32). Rects are
// in the texture's own convention: pixels measured from the bottom row.
// Good enough for UI atlases of a few hundred sprites; it does not rotate or
// trim images.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/scene/Math.h"

namespace Velmora::Tools {

struct AtlasImage {
  std::string name;            // the sprite name
  std::vector<uint8_t> bytes;  // PNG or JPEG
};

struct AtlasSprite {
  std::string name;
  Engine::Rect rect;  // pixels, y from the bottom of the page
};

struct PackedAtlas {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> png;          // the page
  std::vector<AtlasSprite> sprites;  // in the order of the images given
};

// nullopt with `error` set (naming the image) when an image does not decode or
// the images do not fit one page.
std::optional<PackedAtlas> PackAtlas(const std::vector<AtlasImage>& images, int padding, std::string& error);

}  // namespace Velmora::Tools
