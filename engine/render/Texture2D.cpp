/*
 * Keeps a texture's pixels as one byte array holding the mip levels back to back, and converts
 * between those bytes and colours. Public pixel calls first check readability, level and range,
 * then find the bytes through PixelAt and translate them with ReadColor32 and WriteColor32, the
 * two places that know each format's channel order. Level sizes and offsets are computed from
 * width_, height_ and format_, so these three and the array must change together, as Allocate
 * does. Edits stay in CPU memory; Apply rebuilds the smaller levels and raises the counter that
 * marks them for upload.
 */
#include "engine/render/Texture2D.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/assets/RenderTexture.h"
#include "engine/gpu/GraphicsContext.h"
#include "engine/render/Drawing.h"
#include "engine/scene/Log.h"

namespace Engine {
namespace {

uint8_t ToByte(float v) {
  if (!(v > 0.0f)) return 0;  // negative and NaN
  if (v >= 1.0f) return 255;
  // The cast truncates, so adding 0.5 first rounds to nearest: 0.5 gives 127.5 + 0.5 = 128. The
  // tests above keep the value within what a byte holds.
  return static_cast<uint8_t>(v * 255.0f + 0.5f);
}

float ToFloat(uint8_t b) { return static_cast<float>(b) / 255.0f; }

bool SizeInRange(int width, int height) {
  return width >= 1 && height >= 1 && width <= Texture2D::kMaxSize &&
         height <= Texture2D::kMaxSize;
}

// Counts halvings of the longer side until it reaches 1. A 5 x 3 texture goes 5, 2, 1 and so has
// three levels: 5 x 3, 2 x 1 and 1 x 1.
int LevelCount(int width, int height, bool mipChain) {
  if (!mipChain) return 1;
  int levels = 1;
  for (int size = std::max(width, height); size > 1; size >>= 1) ++levels;
  return levels;
}

}  // namespace

int Texture2D::BytesPerPixel(TextureFormat format) {
  switch (format) {
    case TextureFormat::Alpha8:
    case TextureFormat::R8:
      return 1;
    case TextureFormat::RGB24:
      return 3;
    case TextureFormat::RGBA32:
    case TextureFormat::ARGB32:
    case TextureFormat::BGRA32:
      return 4;
  }
  // Reached only by a value outside the enum, since the switch returns for each listed format.
  return 4;
}

std::shared_ptr<Texture2D> Texture2D::Create(int width, int height, TextureFormat format,
                                             bool mipChain) {
  if (!SizeInRange(width, height)) {
    Log::ErrorFormat("Texture2D: cannot create a {0} x {1} texture (sizes 1..{2})", width, height,
                     kMaxSize);
    return nullptr;
  }
  // The constructor is private, so std::make_shared could not call it. It does not check the size
  // itself, which is why the range test comes first.
  return std::shared_ptr<Texture2D>(new Texture2D(width, height, format, mipChain));
}

Texture2D::Texture2D(int width, int height, TextureFormat format, bool mipChain)
    : Object(IdSpace::Asset) {
  Allocate(width, height, format, mipChain);
}

void Texture2D::Allocate(int width, int height, TextureFormat format, bool mipChain) {
  width_ = width;
  height_ = height;
  format_ = format;
  mipmapCount_ = LevelCount(width, height, mipChain);
  // The total is the offset of the last level plus its size, both worked out from the fields set
  // just above, so those assignments must come first. A 4 x 4 RGBA32 texture with mips needs 64 +
  // 16 + 4 = 84 bytes.
  bytes_.assign(MipOffset(mipmapCount_ - 1) + MipByteCount(mipmapCount_ - 1), 0);
}

bool Texture2D::Reinitialize(int width, int height, TextureFormat format, bool mipChain) {
  if (!SizeInRange(width, height)) {
    Log::ErrorFormat("Texture2D: cannot reinitialize '{0}' to {1} x {2}", name, width, height);
    return false;
  }
  // Runs only after the size check, so a refused call leaves the old pixels intact. Neither
  // readable_ nor updateCount_ changes here, so the new content still needs an Apply to be marked
  // for upload.
  Allocate(width, height, format, mipChain);
  return true;
}

// The shorter side shifts down to 0 before the longer one reaches 1, hence the floor of 1: an 8 x
// 2 texture at level 2 is 2 x 1. The level must not be negative, because it is used as a shift
// count.
int Texture2D::MipWidth(int mipLevel) const { return std::max(1, width_ >> mipLevel); }
int Texture2D::MipHeight(int mipLevel) const { return std::max(1, height_ >> mipLevel); }

size_t Texture2D::MipByteCount(int mipLevel) const {
  return static_cast<size_t>(MipWidth(mipLevel)) * static_cast<size_t>(MipHeight(mipLevel)) *
         static_cast<size_t>(BytesPerPixel(format_));
}

// Sums the sizes of the larger levels before this one, so level 0 starts at 0. Passing
// mipmapCount_ would give the end of the array.
size_t Texture2D::MipOffset(int mipLevel) const {
  size_t offset = 0;
  for (int level = 0; level < mipLevel; ++level) offset += MipByteCount(level);
  return offset;
}

bool Texture2D::CheckReadable(const char* call) const {
  if (readable_) return true;
  Log::ErrorFormat("Texture2D.{0}: texture '{1}' is not readable", call, name);
  return false;
}

bool Texture2D::CheckLevel(int mipLevel, const char* call) const {
  if (mipLevel >= 0 && mipLevel < mipmapCount_) return true;
  Log::ErrorFormat("Texture2D.{0}: texture '{1}' has no mip level {2}", call, name, mipLevel);
  return false;
}

// Does no checking: the caller must pass a valid level and coordinates inside it. In a 4 x 4
// RGBA32 texture with mips, pixel (1, 1) of level 1 is at 64 + (1 * 2 + 1) * 4 = byte 76.
uint8_t* Texture2D::PixelAt(int x, int y, int mipLevel) {
  return bytes_.data() + MipOffset(mipLevel) +
         (static_cast<size_t>(y) * MipWidth(mipLevel) + x) * BytesPerPixel(format_);
}

const uint8_t* Texture2D::PixelAt(int x, int y, int mipLevel) const {
  // Shares the arithmetic of the other overload, which only computes an address and modifies
  // nothing; the result becomes const again on return.
  return const_cast<Texture2D*>(this)->PixelAt(x, y, mipLevel);
}

Color32 Texture2D::ReadColor32(const uint8_t* p) const {
  switch (format_) {
    case TextureFormat::Alpha8: return {255, 255, 255, p[0]};
    case TextureFormat::R8: return {p[0], 0, 0, 255};
    case TextureFormat::RGB24: return {p[0], p[1], p[2], 255};
    case TextureFormat::RGBA32: return {p[0], p[1], p[2], p[3]};
    case TextureFormat::ARGB32: return {p[1], p[2], p[3], p[0]};
    case TextureFormat::BGRA32: return {p[2], p[1], p[0], p[3]};
  }
  return {};
}

// Channels the format lacks are dropped, so a colour written to R8 reads back with green and blue
// 0 and alpha 255. In ARGB32, (10, 20, 30, 40) is stored as 40, 10, 20, 30.
void Texture2D::WriteColor32(uint8_t* p, Color32 c) const {
  switch (format_) {
    case TextureFormat::Alpha8: p[0] = c.a; break;
    case TextureFormat::R8: p[0] = c.r; break;
    case TextureFormat::RGB24: p[0] = c.r; p[1] = c.g; p[2] = c.b; break;
    case TextureFormat::RGBA32: p[0] = c.r; p[1] = c.g; p[2] = c.b; p[3] = c.a; break;
    case TextureFormat::ARGB32: p[0] = c.a; p[1] = c.r; p[2] = c.g; p[3] = c.b; break;
    case TextureFormat::BGRA32: p[0] = c.b; p[1] = c.g; p[2] = c.r; p[3] = c.a; break;
  }
}

Color Texture2D::ReadColor(const uint8_t* p) const {
  Color32 c = ReadColor32(p);
  return {ToFloat(c.r), ToFloat(c.g), ToFloat(c.b), ToFloat(c.a)};
}

void Texture2D::WriteColor(uint8_t* p, Color c) const {
  WriteColor32(p, {ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a)});
}

int Texture2D::Wrap(int i, int size) const {
  if (wrapMode == TextureWrapMode::Clamp) return std::clamp(i, 0, size - 1);
  // The remainder takes the sign of i, so a negative one is moved up by one size: with size 4, -1
  // gives -1 and then 3, the last pixel.
  int m = i % size;
  return m < 0 ? m + size : m;
}

Color Texture2D::GetPixel(int x, int y, int mipLevel) const {
  // The level must be known to be valid before MipWidth and PixelAt use it. A refusal answers the
  // zero colour, which has alpha 0 too.
  if (!CheckReadable("GetPixel") || !CheckLevel(mipLevel, "GetPixel")) return {};
  return ReadColor(PixelAt(Wrap(x, MipWidth(mipLevel)), Wrap(y, MipHeight(mipLevel)), mipLevel));
}

void Texture2D::SetPixel(int x, int y, Color color, int mipLevel) {
  if (!CheckReadable("SetPixel") || !CheckLevel(mipLevel, "SetPixel")) return;
  // Unlike GetPixel, writes do not wrap: a position outside the level is dropped without an error
  // line.
  if (x < 0 || y < 0 || x >= MipWidth(mipLevel) || y >= MipHeight(mipLevel)) return;
  WriteColor(PixelAt(x, y, mipLevel), color);
}

std::vector<Color> Texture2D::GetPixels(int mipLevel) const {
  // The level is checked here because MipWidth and MipHeight need a valid one; the block overload
  // then checks readability and the block.
  if (!CheckLevel(mipLevel, "GetPixels")) return {};
  return GetPixels(0, 0, MipWidth(mipLevel), MipHeight(mipLevel), mipLevel);
}

std::vector<Color> Texture2D::GetPixels(int x, int y, int blockWidth, int blockHeight,
                                        int mipLevel) const {
  if (!CheckReadable("GetPixels") || !CheckLevel(mipLevel, "GetPixels")) return {};
  // A block of zero width or height that lies inside the level passes and gives an empty result
  // without an error line.
  if (x < 0 || y < 0 || blockWidth < 0 || blockHeight < 0 ||
      x + blockWidth > MipWidth(mipLevel) || y + blockHeight > MipHeight(mipLevel)) {
    Log::ErrorFormat("Texture2D.GetPixels: block {0},{1} {2} x {3} is outside texture '{4}'", x, y,
                     blockWidth, blockHeight, name);
    return {};
  }
  std::vector<Color> colors;
  colors.reserve(static_cast<size_t>(blockWidth) * blockHeight);
  for (int row = y; row < y + blockHeight; ++row)
    for (int col = x; col < x + blockWidth; ++col)
      colors.push_back(ReadColor(PixelAt(col, row, mipLevel)));
  return colors;
}

void Texture2D::SetPixels(std::span<const Color> colors, int mipLevel) {
  if (!CheckLevel(mipLevel, "SetPixels")) return;
  SetPixels(0, 0, MipWidth(mipLevel), MipHeight(mipLevel), colors, mipLevel);
}

void Texture2D::SetPixels(int x, int y, int blockWidth, int blockHeight,
                          std::span<const Color> colors, int mipLevel) {
  if (!CheckReadable("SetPixels") || !CheckLevel(mipLevel, "SetPixels")) return;
  // The colour count is compared along with the block's bounds before anything is written, so a
  // refused call changes no pixel and the running index below cannot pass the end of the span.
  if (x < 0 || y < 0 || blockWidth < 0 || blockHeight < 0 ||
      x + blockWidth > MipWidth(mipLevel) || y + blockHeight > MipHeight(mipLevel) ||
      colors.size() != static_cast<size_t>(blockWidth) * blockHeight) {
    Log::ErrorFormat(
        "Texture2D.SetPixels: {0} colours do not fill block {1},{2} {3} x {4} of texture '{5}'",
        colors.size(), x, y, blockWidth, blockHeight, name);
    return;
  }
  size_t i = 0;
  for (int row = y; row < y + blockHeight; ++row)
    for (int col = x; col < x + blockWidth; ++col) WriteColor(PixelAt(col, row, mipLevel), colors[i++]);
}

std::vector<Color32> Texture2D::GetPixels32(int mipLevel) const {
  if (!CheckReadable("GetPixels32") || !CheckLevel(mipLevel, "GetPixels32")) return {};
  const size_t count = static_cast<size_t>(MipWidth(mipLevel)) * MipHeight(mipLevel);
  const size_t step = BytesPerPixel(format_);
  // Rows have no padding between them, so one pointer stepping a pixel at a time walks the whole
  // level from its bottom row up.
  const uint8_t* p = bytes_.data() + MipOffset(mipLevel);
  std::vector<Color32> colors(count);
  for (size_t i = 0; i < count; ++i, p += step) colors[i] = ReadColor32(p);
  return colors;
}

void Texture2D::SetPixels32(std::span<const Color32> colors, int mipLevel) {
  if (!CheckReadable("SetPixels32") || !CheckLevel(mipLevel, "SetPixels32")) return;
  const size_t count = static_cast<size_t>(MipWidth(mipLevel)) * MipHeight(mipLevel);
  // The count must match exactly: a shorter span would be read past its end by the loop below.
  if (colors.size() != count) {
    Log::ErrorFormat("Texture2D.SetPixels32: {0} colours for {1} pixels of texture '{2}'",
                     colors.size(), count, name);
    return;
  }
  const size_t step = BytesPerPixel(format_);
  uint8_t* p = bytes_.data() + MipOffset(mipLevel);
  for (size_t i = 0; i < count; ++i, p += step) WriteColor32(p, colors[i]);
}

Color Texture2D::GetPixelBilinear(float u, float v) const {
  if (!CheckReadable("GetPixelBilinear")) return {};
  // Infinity or NaN would turn into NaN in the steps below, and converting that to an int is
  // undefined, so such a coordinate samples at 0.
  if (!std::isfinite(u)) u = 0.0f;
  if (!std::isfinite(v)) v = 0.0f;
  // Pixel i covers [i, i + 1) in texel units, so its centre is at i + 0.5.
  const double x = static_cast<double>(u) * width_ - 0.5;
  const double y = static_cast<double>(v) * height_ - 0.5;
  const double left = std::floor(x);
  const double bottom = std::floor(y);
  // The fraction is the weight of the right neighbour. With width 4, u = 0.5 gives x = 1.5, an
  // even blend of pixels 1 and 2. u = 0 gives x = -0.5, so left is -1: Repeat blends pixels 3 and
  // 0, Clamp takes pixel 0 twice.
  const float tx = static_cast<float>(x - left);
  const float ty = static_cast<float>(y - bottom);

  // Wrap in double first: a huge coordinate must not overflow an int.
  auto index = [this](double i, int size) {
    if (wrapMode == TextureWrapMode::Clamp) return static_cast<int>(std::clamp(i, 0.0, size - 1.0));
    double m = std::fmod(i, static_cast<double>(size));
    if (m < 0) m += size;
    return std::min(static_cast<int>(m), size - 1);
  };
  const int x0 = index(left, width_), x1 = index(left + 1, width_);
  const int y0 = index(bottom, height_), y1 = index(bottom + 1, height_);

  // Blends along x in the lower and the upper row, then blends the two results along y.
  const Color below = Color::Lerp(ReadColor(PixelAt(x0, y0, 0)), ReadColor(PixelAt(x1, y0, 0)), tx);
  const Color above = Color::Lerp(ReadColor(PixelAt(x0, y1, 0)), ReadColor(PixelAt(x1, y1, 0)), tx);
  return Color::Lerp(below, above, ty);
}

bool Texture2D::LoadRawTextureData(std::span<const uint8_t> bytes) {
  // Two lengths are accepted, for example 84 or 64 bytes for a 4 x 4 RGBA32 texture with mips.
  // With the shorter one the smaller levels keep their old bytes until they are rebuilt.
  if (bytes.size() == bytes_.size() || bytes.size() == MipByteCount(0)) {
    if (!bytes.empty()) std::memcpy(bytes_.data(), bytes.data(), bytes.size());
    return true;
  }
  Log::ErrorFormat("Texture2D.LoadRawTextureData: {0} bytes for texture '{1}', which needs {2}",
                   bytes.size(), name, bytes_.size());
  return false;
}

void Texture2D::BuildMipmaps() {
  // Levels must be built in ascending order, since each is averaged from the one just before it
  // rather than from level 0.
  for (int level = 1; level < mipmapCount_; ++level) {
    const int sourceWidth = MipWidth(level - 1), sourceHeight = MipHeight(level - 1);
    for (int y = 0; y < MipHeight(level); ++y) {
      for (int x = 0; x < MipWidth(level); ++x) {
        // A source side of 1 pixel is reused for both halves of the box.
        const int x0 = std::min(2 * x, sourceWidth - 1), x1 = std::min(2 * x + 1, sourceWidth - 1);
        const int y0 = std::min(2 * y, sourceHeight - 1), y1 = std::min(2 * y + 1, sourceHeight - 1);
        const Color32 a = ReadColor32(PixelAt(x0, y0, level - 1));
        const Color32 b = ReadColor32(PixelAt(x1, y0, level - 1));
        const Color32 c = ReadColor32(PixelAt(x0, y1, level - 1));
        const Color32 d = ReadColor32(PixelAt(x1, y1, level - 1));
        // The sum is taken in int so that four bytes cannot wrap, and the added 2 rounds to
        // nearest: 0, 0, 255, 255 gives 512 / 4 = 128.
        auto average = [](int p, int q, int r, int s) { return static_cast<uint8_t>((p + q + r + s + 2) / 4); };
        WriteColor32(PixelAt(x, y, level), {average(a.r, b.r, c.r, d.r), average(a.g, b.g, c.g, d.g),
                                            average(a.b, b.b, c.b, d.b), average(a.a, b.a, c.a, d.a)});
      }
    }
  }
}

void Texture2D::Apply(bool updateMipmaps, bool makeNoLongerReadable) {
  // Passing false keeps smaller levels that were filled by hand, which a rebuild would overwrite.
  if (updateMipmaps) BuildMipmaps();
  ++updateCount_;
  // One way: nothing in this class sets readable_ back to true, not even Reinitialize.
  if (makeNoLongerReadable) readable_ = false;
}

void Texture2D::ReadPixels(Rect source, int destX, int destY) {
  GraphicsContext* context = GraphicsContext::Current();
  if (!context) {
    Log::Error("Texture2D.ReadPixels: no graphics context to read from");
    return;
  }
  RenderTexture* from = RenderTexture::active();
  const GLuint framebuffer = from ? from->framebuffer() : context->screenFramebuffer();
  if (!framebuffer) return;
  const int fromWidth = from ? from->width() : context->screenWidth();
  const int fromHeight = from ? from->height() : context->screenHeight();
  // The block that lies inside both the source and this texture.
  int x = static_cast<int>(source.x), y = static_cast<int>(source.y);
  int w = static_cast<int>(source.width), h = static_cast<int>(source.height);
  // Cutting the source's left edge moves the destination by the same amount, so the remaining
  // pixels keep their place: x = -3, w = 10, destX = 0 becomes x = 0, w = 7, destX = 3. A negative
  // destination is then cut likewise, which only moves x up.
  if (x < 0) w += x, destX -= x, x = 0;
  if (y < 0) h += y, destY -= y, y = 0;
  if (destX < 0) w += destX, x -= destX, destX = 0;
  if (destY < 0) h += destY, y -= destY, destY = 0;
  // With the lower edges settled, the size is limited by what remains in both images. A width of 7
  // at destX = 3 in a texture 8 wide becomes 5.
  w = std::min({w, fromWidth - x, width_ - destX});
  h = std::min({h, fromHeight - y, height_ - destY});
  if (w <= 0 || h <= 0) return;
  // Flushing has to come before glReadPixels, so that drawing still held back is part of what is
  // read.
  Drawing::Get().Flush();
  std::vector<Color32> block(static_cast<size_t>(w) * static_cast<size_t>(h));
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  // Asks for rows without padding, which the index row * w + column below relies on.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, block.data());
  // Both sides start at the bottom row, so no flip is needed; WriteColor32 converts the RGBA block
  // to this texture's format.
  for (int row = 0; row < h; ++row)
    for (int column = 0; column < w; ++column)
      WriteColor32(PixelAt(destX + column, destY + row, 0), block[static_cast<size_t>(row * w + column)]);
}

}  // namespace Engine
