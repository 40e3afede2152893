#pragma once
// A two-dimensional texture asset with a CPU copy of its pixels.
//
// Pixels are stored in the texture's format, row after row from the bottom row
// (y = 0) up, mip levels one after the other (largest first). The colour calls
// convert between those bytes and float Color; the 32-bit calls copy Color32
// without rounding. Apply() marks the pixels for upload (updateCount) and
// regenerates the smaller mip levels: the renderer sends a texture to the GPU
// the first time it is drawn and again only after an Apply, so pixels set
// without an Apply are not seen on the GPU.
//
// A texture that is not readable refuses the script-facing pixel calls with an
// error line and a zero colour (fail softly); the engine itself still reads the
// uploaded bytes through data(). Main thread only.
//
// Channel rules when a format has fewer than four channels:
//   RGB24 reads alpha 1;  Alpha8 reads (1, 1, 1, a);  R8 reads (r, 0, 0, 1).
// Float channels are clamped to [0, 1] and rounded to the nearest 1/255.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/assets/AssetType.h"
#include "engine/scene/Math.h"
#include "engine/scene/Object.h"

namespace Engine {

// Pixel layouts, byte order as listed. The values are not a file format.
enum class TextureFormat {
  Alpha8,  // a
  R8,      // r
  RGB24,   // r g b
  RGBA32,  // r g b a
  ARGB32,  // a r g b
  BGRA32,  // b g r a
};

// How coordinates outside the texture are brought back inside.
enum class TextureWrapMode { Repeat, Clamp };

// How the GPU samples between pixels: the nearest one, or a blend of the four nearest.
enum class FilterMode { Point, Bilinear };

class Texture2D : public Object {
 public:
  static constexpr AssetType kAssetType = AssetType::Texture;
  // Largest width or height accepted.
  static constexpr int kMaxSize = 16384;

  // A texture filled with zero bytes; nullptr with an error line for a size out
  // of 1..kMaxSize. mipChain adds the levels down to 1 x 1.
  static std::shared_ptr<Texture2D> Create(int width, int height, TextureFormat format,
                                           bool mipChain = false);

  // Bytes per pixel of a format.
  static int BytesPerPixel(TextureFormat format);

  int width() const { return width_; }
  int height() const { return height_; }
  TextureFormat format() const { return format_; }
  int mipmapCount() const { return mipmapCount_; }
  bool isReadable() const { return readable_; }
  // How many times Apply() uploaded the pixels.
  int updateCount() const { return updateCount_; }

  // Used by GetPixel out of range and by GetPixelBilinear; Repeat by default.
  TextureWrapMode wrapMode = TextureWrapMode::Repeat;
  // How the GPU samples it; sent with the pixels (a change needs an Apply).
  FilterMode filterMode = FilterMode::Bilinear;

  // --- Pixels (need isReadable) ---
  // The pixel at (x, y) of a level; coordinates outside are wrapped by wrapMode.
  Color GetPixel(int x, int y, int mipLevel = 0) const;
  // Coordinates outside the level are ignored.
  void SetPixel(int x, int y, Color color, int mipLevel = 0);

  // The whole level, row after row from y = 0.
  std::vector<Color> GetPixels(int mipLevel = 0) const;
  // A block of the level; an empty result with an error line if it does not fit.
  std::vector<Color> GetPixels(int x, int y, int blockWidth, int blockHeight,
                               int mipLevel = 0) const;
  // Exactly width x height of the level, else an error line and no change.
  void SetPixels(std::span<const Color> colors, int mipLevel = 0);
  void SetPixels(int x, int y, int blockWidth, int blockHeight, std::span<const Color> colors,
                 int mipLevel = 0);

  std::vector<Color32> GetPixels32(int mipLevel = 0) const;
  void SetPixels32(std::span<const Color32> colors, int mipLevel = 0);

  // Bilinear sample at normalised coordinates: the centre of pixel i lies at
  // (i + 0.5) / width. Level 0; neighbours outside are found by wrapMode.
  Color GetPixelBilinear(float u, float v) const;

  // Replaces all bytes: either the whole chain or level 0 only (the smaller
  // levels are then made by the next Apply). Wrong size: error line, false.
  bool LoadRawTextureData(std::span<const uint8_t> bytes);

  // Changes size and format; the content becomes zero bytes. False with an
  // error line for a size out of range.
  bool Reinitialize(int width, int height, TextureFormat format, bool mipChain = false);

  // Uploads the pixels. updateMipmaps rebuilds every smaller level from level 0
  // (2 x 2 box average); makeNoLongerReadable ends script access to the pixels.
  void Apply(bool updateMipmaps = true, bool makeNoLongerReadable = false);

  // Copies the pixels of `source` (in pixels, lower-left origin) of the active
  // render texture (RenderTexture::active(), else the screen) into level 0 at
  // (destX, destY); what falls outside either is left out. Needs a graphics
  // context (else an error line) and Apply() to reach the GPU.
  void ReadPixels(Rect source, int destX, int destY);

  // --- Raw bytes (engine side; available even when not readable) ---
  std::span<uint8_t> data() { return bytes_; }
  std::span<const uint8_t> data() const { return bytes_; }
  // Offset and size in bytes of a level inside data(), and its dimensions.
  size_t MipOffset(int mipLevel) const;
  size_t MipByteCount(int mipLevel) const;
  int MipWidth(int mipLevel) const;
  int MipHeight(int mipLevel) const;

 private:
  Texture2D(int width, int height, TextureFormat format, bool mipChain);
  void Allocate(int width, int height, TextureFormat format, bool mipChain);

  bool CheckReadable(const char* call) const;
  bool CheckLevel(int mipLevel, const char* call) const;
  uint8_t* PixelAt(int x, int y, int mipLevel);
  const uint8_t* PixelAt(int x, int y, int mipLevel) const;
  Color ReadColor(const uint8_t* pixel) const;
  void WriteColor(uint8_t* pixel, Color color) const;
  Color32 ReadColor32(const uint8_t* pixel) const;
  void WriteColor32(uint8_t* pixel, Color32 color) const;
  int Wrap(int i, int size) const;
  void BuildMipmaps();

  int width_ = 0;
  int height_ = 0;
  TextureFormat format_ = TextureFormat::RGBA32;
  int mipmapCount_ = 1;
  bool readable_ = true;
  int updateCount_ = 0;
  std::vector<uint8_t> bytes_;
};

}  // namespace Engine
