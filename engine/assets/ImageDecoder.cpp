/*
 * Converts PNG and JPEG bytes to RGBA32 textures and writes textures back as PNG. LoadImage and
 * DecodeImage share Decode, which checks signature and size, decodes, and flips the rows into the
 * texture's order; the first refills an existing texture and the second creates one. EncodeToPNG
 * gathers level 0 as RGBA and lets the PNG writer undo the flip.
 */
#include "engine/assets/ImageDecoder.h"

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "engine/render/Texture2D.h"

namespace Engine {
namespace {

struct Decoded {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rows;  // RGBA32, bottom row first
};

std::optional<Decoded> Decode(std::span<const uint8_t> bytes, std::string& error) {
  // stb_image takes the length as an int, so a larger size must be refused before the cast.
  if (bytes.empty() || bytes.size() > INT_MAX) {
    error = bytes.empty() ? "no image bytes" : "image too large";
    return std::nullopt;
  }
  // stb_image reads many more formats; only PNG and JPEG are taken, which keeps
  // the decoders that damaged or hostile bytes can reach to those two.
  static constexpr uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  static constexpr uint8_t kJpeg[3] = {0xFF, 0xD8, 0xFF};
  // The length is tested before the comparison, so short input is never read past its end.
  const bool png = bytes.size() >= 8 && std::memcmp(bytes.data(), kPng, 8) == 0;
  const bool jpeg = bytes.size() >= 3 && std::memcmp(bytes.data(), kJpeg, 3) == 0;
  if (!png && !jpeg) {
    error = "not a PNG or JPEG image";
    return std::nullopt;
  }
  const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
  const int length = static_cast<int>(bytes.size());
  int width = 0, height = 0, channels = 0;
  // The size first, so that a damaged header cannot ask for a huge buffer.
  if (!stbi_info_from_memory(data, length, &width, &height, &channels)) {
    error = std::string("not a PNG or JPEG image (") + stbi_failure_reason() + ")";
    return std::nullopt;
  }
  // These limits also bound the stride and buffer sizes computed below.
  if (width < 1 || height < 1 || width > Texture2D::kMaxSize || height > Texture2D::kMaxSize) {
    error = "image size " + std::to_string(width) + " x " + std::to_string(height) + " is out of 1.." +
            std::to_string(Texture2D::kMaxSize);
    return std::nullopt;
  }
  // The final 4 asks for RGBA whatever the file holds, so grey or opaque images also come out with
  // four bytes per pixel. The channels variable still receives the file's own count and is not
  // used.
  stbi_uc* pixels = stbi_load_from_memory(data, length, &width, &height, &channels, 4);
  if (!pixels) {
    error = std::string("the image does not decode (") + stbi_failure_reason() + ")";
    return std::nullopt;
  }
  Decoded decoded;
  decoded.width = width;
  decoded.height = height;
  const size_t stride = static_cast<size_t>(width) * 4;
  decoded.rows.resize(stride * static_cast<size_t>(height));
  // Images are stored top row first, textures bottom row first.
  for (int y = 0; y < height; ++y)
    std::memcpy(decoded.rows.data() + static_cast<size_t>(y) * stride,
                pixels + static_cast<size_t>(height - 1 - y) * stride, stride);
  // The rows were copied above, so the decoder's buffer can go; it belongs to stb_image and needs
  // its own free function.
  stbi_image_free(pixels);
  return decoded;
}

// The PNG writer's callback: context is the output vector, and each block is added at its end, so
// the result does not depend on how many calls are made.
void AppendBytes(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(context);
  const auto* begin = static_cast<const uint8_t*>(data);
  out->insert(out->end(), begin, begin + size);
}

}  // namespace

// Decoding finishes before the texture is touched, which is why bad bytes leave it as it was. The
// error text is dropped, as callers get only a bool.
bool LoadImage(Texture2D& texture, std::span<const uint8_t> bytes) {
  std::string error;
  auto decoded = Decode(bytes, error);
  if (!decoded) return false;
  if (!texture.Reinitialize(decoded->width, decoded->height, TextureFormat::RGBA32, texture.mipmapCount() > 1))
    return false;
  // Only the decoded image's bytes are written, at the start of data(), where level 0 is expected.
  // Apply comes after the copy so that it works on the new pixels.
  std::memcpy(texture.data().data(), decoded->rows.data(), decoded->rows.size());
  texture.Apply(true, false);
  return true;
}

std::shared_ptr<Texture2D> DecodeImage(std::span<const uint8_t> bytes, std::string& error) {
  auto decoded = Decode(bytes, error);
  if (!decoded) return nullptr;
  auto texture = Texture2D::Create(decoded->width, decoded->height, TextureFormat::RGBA32);
  if (!texture) {
    error = "cannot create the texture";
    return nullptr;
  }
  std::memcpy(texture->data().data(), decoded->rows.data(), decoded->rows.size());
  texture->Apply(false, false);
  return texture;
}

std::vector<uint8_t> EncodeToPNG(const Texture2D& texture) {
  const int width = texture.width(), height = texture.height();
  const size_t stride = static_cast<size_t>(width) * 4;
  std::vector<uint8_t> rows(stride * static_cast<size_t>(height));
  if (texture.format() == TextureFormat::RGBA32) {
    auto level = texture.data().subspan(texture.MipOffset(0), texture.MipByteCount(0));
    std::memcpy(rows.data(), level.data(), rows.size());
  } else {
    // Other formats are converted by GetPixels32, whose result must hold four bytes per pixel to
    // fill rows. An unreadable texture gives an empty result instead.
    if (!texture.isReadable()) return {};
    auto pixels = texture.GetPixels32();
    std::memcpy(rows.data(), pixels.data(), rows.size());
  }
  std::vector<uint8_t> png;
  // Bottom row first in the texture: a negative stride from the last row writes the image top down.
  const uint8_t* top = rows.data() + stride * static_cast<size_t>(height - 1);
  // A failed write returns a fresh empty vector, so partial output in png never reaches the
  // caller.
  if (!stbi_write_png_to_func(AppendBytes, &png, width, height, 4, top, -static_cast<int>(stride))) return {};
  return png;
}

}  // namespace Engine
