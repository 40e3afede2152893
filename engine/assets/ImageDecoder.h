#pragma once
// PNG and JPEG images to textures and back (stb_image, stb_image_write).
//
// Decoded textures are readable RGBA32 without a mip chain unless the target
// had one. The image's top row becomes the texture's top row (rows are stored
// from the bottom, see Texture2D.h). Images larger than Texture2D::kMaxSize on
// a side are refused.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace Engine {

class Texture2D;

// Replaces the size and content of `texture` with the decoded image and applies
// it; false, texture unchanged, when the bytes are not a PNG or JPEG.
bool LoadImage(Texture2D& texture, std::span<const uint8_t> bytes);

// A new texture from image bytes; nullptr with `error` set when they do not decode.
std::shared_ptr<Texture2D> DecodeImage(std::span<const uint8_t> bytes, std::string& error);

// PNG of level 0 (RGBA; any format is converted through its colours). Empty on failure.
std::vector<uint8_t> EncodeToPNG(const Texture2D& texture);

}  // namespace Engine
