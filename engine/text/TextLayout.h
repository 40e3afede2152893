#pragma once
// Text layout: UTF-8 text in a rectangle, shaped by HarfBuzz, rasterised by
// FreeType into the shared glyph atlas, and handed to a renderer as one quad
// per glyph.
//
//   Engine::TextStyle style;
//   style.size = 24;
//   style.alignment = Engine::TextAnchor::MiddleCenter;
//   Engine::TextMesh mesh = Engine::LayoutText(style, "Hello, мир", {0, 0, 200, 50});
//   // upload mesh.atlas->pixels() when mesh.atlas->version() changed, then draw mesh.quads
//
// Fonts. `style.font` is a Font asset (TrueType or OpenType bytes); nullptr
// is the default font, DejaVu Sans (Debian's fonts-dejavu-core). A character
// the font lacks is taken from the next font of the fallback chain: the style's
// font, DejaVu Sans, then WenQuanYi Micro Hei (fonts-wqy-microhei) for CJK;
// a character no font has is the style's font's missing-glyph box. A font
// whose bytes FreeType refuses is one error naming it; its text is laid out
// with the fallback chain alone.
//
// Scripts and direction. Each run of one script, font and direction is shaped
// with its own script and direction, so Arabic letters take their joining
// forms and Hebrew and Arabic read right to left. Mixed lines come out in
// visual order by a reduced form of the Unicode bidirectional algorithm: the
// paragraph's direction is its first strong letter's; neutral characters
// between two runs of one direction take that direction, others the
// paragraph's; digits read left to right. Explicit embeddings and isolates
// are not interpreted.
//
// Lines. "\n" (and "\r\n") starts a new line. With HorizontalWrapMode::Wrap
// lines break at the last space that fits, and between CJK characters (not
// before closing or after opening punctuation); a word wider than the whole
// rectangle is broken between characters. Spaces at a wrapped line's end take
// no width. With VerticalWrapMode::Truncate a line that does not fit whole
// below the rectangle's top is dropped with the lines after it. A tab is one
// space; other control characters show nothing.
//
// Best fit. With `bestFit`, the size is the largest from `bestFitMinSize` to
// `bestFitMaxSize` at which the text fits the rectangle (every line, no word
// broken, no line wider than the rectangle); `size` is then ignored, and
// when nothing fits the minimum is used. `TextMesh::size` tells what was used.
//
// Coordinates. Quads and line extents are in the rectangle's local
// coordinates: origin at its lower-left corner, y up, one unit a pixel of
// the atlas at size `size`. Only the rectangle's width and height matter.
//
// Cost. Results are cached: the same text, style and rectangle size give the
// stored mesh without shaping again (`TextLayoutStats` counts both). A glyph
// is rasterised once per font and size, on its first use.
//
// A mesh's texture coordinates hold until the atlas grows or is cleared
// (its `layoutEpoch()` changes; cached text is then laid out again on its
// next request). A renderer therefore lays out the frame's texts, and when
// the epoch changed meanwhile asks for them once more before drawing (all
// but the earlier ones are cache hits). An atlas full at its largest size is
// cleared for the text being laid out. Main thread only.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/scene/Math.h"
#include "engine/text/GlyphAtlas.h"

namespace Engine {

class Font;

// Where the text block sits in its rectangle: vertical part first.
enum class TextAnchor : int32_t {
  UpperLeft = 0,
  UpperCenter = 1,
  UpperRight = 2,
  MiddleLeft = 3,
  MiddleCenter = 4,
  MiddleRight = 5,
  LowerLeft = 6,
  LowerCenter = 7,
  LowerRight = 8,
};

// Lines wider than the rectangle: wrapped, or left to run past its sides.
enum class HorizontalWrapMode : int32_t { Wrap = 0, Overflow = 1 };
// Lines below the rectangle: dropped, or left to run past its bottom.
enum class VerticalWrapMode : int32_t { Truncate = 0, Overflow = 1 };

struct TextStyle {
  std::shared_ptr<Font> font;  // nullptr: the default font
  int size = 14;               // pixels per em; clamped to 1..kMaxTextSize
  TextAnchor alignment = TextAnchor::UpperLeft;
  HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
  VerticalWrapMode verticalOverflow = VerticalWrapMode::Truncate;
  bool bestFit = false;
  int bestFitMinSize = 10;
  int bestFitMaxSize = 40;
  float lineSpacing = 1;  // times the font's line height

  friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

inline constexpr int kMaxTextSize = 1024;

// One glyph's rectangle and where its coverage lies in the atlas.
// (u0, v0) is the atlas coordinate at the corner (x0, y0), (u1, v1) at
// (x1, y1); u and v run 0 to 1 from the atlas's first column and row 0 (its
// top row), so v0 > v1 for an upright glyph.
struct GlyphQuad {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
};

// One laid-out line: its horizontal extent, baseline and vertical extent
// (ascender to descender), and the bytes of the text it shows.
struct TextLine {
  float left = 0, right = 0;
  float baseline = 0, top = 0, bottom = 0;
  uint32_t firstByte = 0, byteCount = 0;
};

struct TextMesh {
  std::vector<GlyphQuad> quads;
  const GlyphAtlas* atlas = nullptr;  // the atlas the quads sample; the shared one
  int size = 0;                       // the size used (best fit's choice)
  std::vector<TextLine> lines;        // the lines shown, top first
  // The union of the lines' extents, including lines a truncation dropped:
  // what the text needs to show whole (preferred sizes).
  float width = 0, height = 0;
};

TextMesh LayoutText(const TextStyle& style, std::string_view utf8, const Rect& rect);

// The atlas every laid-out glyph is in.
const GlyphAtlas& SharedGlyphAtlas();

// How often LayoutText shaped text and how often it answered from its cache.
struct TextLayoutStats {
  uint64_t layouts = 0, cacheHits = 0, glyphsRasterised = 0;
};
TextLayoutStats GetTextLayoutStats();

}  // namespace Engine
