#pragma once
// A font opened for text: its FreeType face (rasterising) and HarfBuzz font
// (shaping) over the same bytes, and the chain of fonts a text's characters
// are looked up in. A Font asset is opened once and its face kept in the
// asset (`Font::textFace`), so it is closed with it; the fallback fonts stay
// open until exit. Used by the text layout; main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

namespace Engine {

class Font;

class FontFace {
 public:
  // nullptr with `error` set when FreeType or HarfBuzz refuses the bytes.
  // `bytes` must outlive the face.
  static std::unique_ptr<FontFace> Open(const std::vector<uint8_t>& bytes, std::string& error);
  ~FontFace();
  FontFace(const FontFace&) = delete;
  FontFace& operator=(const FontFace&) = delete;

  uint64_t serial() const { return serial_; }  // never reused, unlike addresses
  hb_font_t* shaper() const { return hbFont_; }  // scaled to font units
  float unitsPerEm() const { return unitsPerEm_; }
  // In font units; descender below the baseline is negative.
  float ascender() const { return ascender_; }
  float descender() const { return descender_; }
  float lineGap() const { return lineGap_; }
  bool HasGlyph(uint32_t codepoint) const;

  // The glyph rendered at `pixelSize` into the face's glyph slot; false when
  // FreeType cannot render it.
  bool Render(uint32_t glyph, int pixelSize, FT_Bitmap& bitmap, int& left, int& top);

 private:
  FontFace() = default;
  uint64_t serial_ = 0;
  FT_Face face_ = nullptr;
  hb_blob_t* blob_ = nullptr;
  hb_face_t* hbFace_ = nullptr;
  hb_font_t* hbFont_ = nullptr;
  float unitsPerEm_ = 1000, ascender_ = 0, descender_ = 0, lineGap_ = 0;
  int pixelSize_ = 0;
};

// The faces that lay out text in `font` (nullptr: the default font), in the
// order characters are looked up: the font's own (when it opens), DejaVu Sans,
// then the CJK fallback (opened on first need). Logs one error the first time
// a font or a fallback file cannot be opened.
class FontChain {
 public:
  static FontChain For(const std::shared_ptr<Font>& font);

  FontFace* primary() const { return primary_; }  // the metrics of lines; nullptr only without any font
  // The first face that has `codepoint`, else the primary.
  FontFace* FaceFor(uint32_t codepoint) const;

 private:
  FontFace* primary_ = nullptr;
  FontFace* own_ = nullptr;
};

// Paths of the fallback fonts (Debian's packages).
inline constexpr const char* kDefaultFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline constexpr const char* kCjkFontPath = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

}  // namespace Engine
