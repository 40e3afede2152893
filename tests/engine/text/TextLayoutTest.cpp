#include "engine/text/TextLayout.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include "engine/assets/Font.h"
#include "engine/scene/Log.h"
#include "engine/text/FontFace.h"
#include "tests/engine/assets/StoredForms.h"

namespace Engine::Testing {
namespace {

constexpr const char* kMonoPath = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

std::vector<uint8_t> ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::shared_ptr<Font> FontFrom(const char* path, std::string name) {
  std::string error;
  auto font = Font::FromBytes(ReadFile(path), std::move(name), error);
  EXPECT_NE(font, nullptr) << error;
  return font;
}

// A glyph's coverage as FreeType renders it on its own, rows top first.
struct Bitmap {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
  friend bool operator==(const Bitmap&, const Bitmap&) = default;
};

class Reference {
 public:
  Reference() { FT_Init_FreeType(&library_); }
  ~Reference() {
    for (auto& [path, face] : faces_) FT_Done_Face(face);
    FT_Done_FreeType(library_);
  }
  FT_Face Face(const char* path) {
    FT_Face& face = faces_[path];
    if (!face) {
      EXPECT_EQ(FT_New_Face(library_, path, 0, &face), 0) << path;
    }
    return face;
  }
  Bitmap Glyph(const char* path, uint32_t glyph, int size) {
    FT_Face face = Face(path);
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size));
    EXPECT_EQ(FT_Load_Glyph(face, glyph, FT_LOAD_TARGET_LIGHT | FT_LOAD_RENDER), 0);
    const FT_Bitmap& b = face->glyph->bitmap;
    Bitmap out{static_cast<int>(b.width), static_cast<int>(b.rows), {}};
    for (unsigned y = 0; y < b.rows; ++y)
      out.pixels.insert(out.pixels.end(), b.buffer + y * b.pitch, b.buffer + y * b.pitch + b.width);
    return out;
  }
  Bitmap Char(const char* path, uint32_t codepoint, int size) {
    const uint32_t glyph = FT_Get_Char_Index(Face(path), codepoint);
    EXPECT_NE(glyph, 0u) << path << " has no U+" << std::hex << codepoint;
    return Glyph(path, glyph, size);
  }

 private:
  FT_Library library_ = nullptr;
  std::map<std::string, FT_Face> faces_;
};

// What the atlas holds under a quad.
Bitmap AtlasBitmap(const TextMesh& mesh, const GlyphQuad& q) {
  const GlyphAtlas& atlas = *mesh.atlas;
  const int x = static_cast<int>(std::lround(q.u0 * atlas.width()));
  const int y = static_cast<int>(std::lround(q.v1 * atlas.height()));
  Bitmap out{static_cast<int>(std::lround((q.u1 - q.u0) * atlas.width())),
             static_cast<int>(std::lround((q.v0 - q.v1) * atlas.height())), {}};
  EXPECT_EQ(out.width, q.x1 - q.x0);
  EXPECT_EQ(out.height, q.y1 - q.y0);
  for (int row = 0; row < out.height; ++row)
    out.pixels.insert(out.pixels.end(), atlas.pixels() + (y + row) * atlas.width() + x,
                      atlas.pixels() + (y + row) * atlas.width() + x + out.width);
  return out;
}

TextStyle Sized(int size) {
  TextStyle style;
  style.size = size;
  return style;
}

TextStyle Unbounded(int size) {
  TextStyle style = Sized(size);
  style.horizontalOverflow = HorizontalWrapMode::Overflow;
  style.verticalOverflow = VerticalWrapMode::Overflow;
  return style;
}

std::string LineText(std::string_view text, const TextLine& line) {
  return std::string(text.substr(line.firstByte, line.byteCount));
}

class TextLayoutTest : public ::testing::Test {
 protected:
  Reference reference;
  LogCapture log;
};

TEST_F(TextLayoutTest, TheAtlasHoldsTheGlyphAsFreeTypeRendersIt) {
  const TextMesh mesh = LayoutText(Sized(32), "H", {0, 0, 100, 50});
  ASSERT_EQ(mesh.quads.size(), 1u);
  const Bitmap bitmap = AtlasBitmap(mesh, mesh.quads[0]);
  EXPECT_EQ(bitmap, reference.Char(kDefaultFontPath, 'H', 32));
  // An H: the stems are covered at half height, the space between them is empty at the top.
  const int mid = bitmap.height / 2;
  EXPECT_EQ(bitmap.pixels[mid * bitmap.width + 1], 255);
  EXPECT_EQ(bitmap.pixels[1 * bitmap.width + bitmap.width / 2], 0);
  EXPECT_EQ(bitmap.pixels[mid * bitmap.width + bitmap.width / 2], 255);  // the bar
  // Stands on the first baseline: the top of the H is the cap height below the rectangle's top.
  EXPECT_EQ(mesh.quads[0].y0, mesh.lines[0].baseline);
  EXPECT_EQ(mesh.quads[0].x0, 0 + reference.Face(kDefaultFontPath)->glyph->bitmap_left);
  // Cyrillic from the same font.
  const TextMesh cyrillic = LayoutText(Sized(32), "Ж", {0, 0, 100, 50});
  ASSERT_EQ(cyrillic.quads.size(), 1u);
  EXPECT_EQ(AtlasBitmap(cyrillic, cyrillic.quads[0]), reference.Char(kDefaultFontPath, U'Ж', 32));
}

TEST_F(TextLayoutTest, WrapsAtTheLastSpaceThatFitsAndStacksTheLines) {
  const std::string text = "Hello world again";
  const float two = LayoutText(Unbounded(20), "Hello world", {}).width;
  const float three = LayoutText(Unbounded(20), text, {}).width;
  const TextMesh mesh = LayoutText(Sized(20), text, {0, 0, (two + three) / 2, 200});
  ASSERT_EQ(mesh.lines.size(), 2u);
  EXPECT_EQ(LineText(text, mesh.lines[0]), "Hello world ");
  EXPECT_EQ(LineText(text, mesh.lines[1]), "again");
  EXPECT_FLOAT_EQ(mesh.lines[0].right - mesh.lines[0].left, two);  // the space at the break takes no width
  EXPECT_EQ(mesh.lines[1].left, 0);
  EXPECT_LT(mesh.lines[1].baseline, mesh.lines[0].baseline);
  EXPECT_EQ(mesh.quads.size(), 15u);  // the spaces draw nothing
  // Glyphs run left to right on each line; the second line starts again at the left.
  for (size_t i = 1; i < 10; ++i) EXPECT_GT(mesh.quads[i].x0, mesh.quads[i - 1].x0);
  EXPECT_LT(mesh.quads[10].x0, mesh.quads[9].x0);
  EXPECT_LT(mesh.quads[10].y1, mesh.quads[0].y0);
  // The line advance is the font's line height.
  const FT_Face face = reference.Face(kDefaultFontPath);
  const float lineHeight = 20.0f * static_cast<float>(face->height) / static_cast<float>(face->units_per_EM);
  EXPECT_NEAR(mesh.lines[0].baseline - mesh.lines[1].baseline, lineHeight, 1.0f);

  // Without wrapping the line runs past the rectangle; a word wider than the rectangle is broken.
  TextStyle overflow = Sized(20);
  overflow.horizontalOverflow = HorizontalWrapMode::Overflow;
  EXPECT_EQ(LayoutText(overflow, text, {0, 0, 50, 200}).lines.size(), 1u);
  const TextMesh broken = LayoutText(Sized(20), "Incomprehensibilities", {0, 0, 60, 400});
  EXPECT_GT(broken.lines.size(), 2u);
  for (const TextLine& line : broken.lines) EXPECT_LE(line.right - line.left, 60.0f);
}

TEST_F(TextLayoutTest, NewlinesStartLinesAndTruncationDropsTheLinesBelow) {
  const std::string text = "one\ntwo\r\n\nfour";
  const TextMesh mesh = LayoutText(Sized(16), text, {0, 0, 300, 300});
  ASSERT_EQ(mesh.lines.size(), 4u);
  EXPECT_EQ(LineText(text, mesh.lines[0]), "one");
  EXPECT_EQ(LineText(text, mesh.lines[1]), "two");
  EXPECT_EQ(LineText(text, mesh.lines[2]), "");
  EXPECT_EQ(LineText(text, mesh.lines[3]), "four");
  EXPECT_EQ(mesh.quads.size(), 10u);
  const float step = mesh.lines[0].baseline - mesh.lines[1].baseline;
  EXPECT_NEAR(mesh.lines[2].baseline, mesh.lines[1].baseline - step, 1.0f);  // baselines on whole pixels

  // A rectangle two lines high shows two lines; with vertical overflow all four.
  const float twoLines = mesh.lines[0].top - mesh.lines[1].bottom;
  EXPECT_EQ(LayoutText(Sized(16), text, {0, 0, 300, twoLines + 1}).lines.size(), 2u);
  TextStyle overflow = Sized(16);
  overflow.verticalOverflow = VerticalWrapMode::Overflow;
  const TextMesh all = LayoutText(overflow, text, {0, 0, 300, twoLines + 1});
  EXPECT_EQ(all.lines.size(), 4u);
  EXPECT_LT(all.lines[3].bottom, 0);
  // A tab is a space; other control characters show nothing and take no room.
  EXPECT_EQ(LayoutText(Unbounded(16), "a\tb", {}).width, LayoutText(Unbounded(16), "a b", {}).width);
  const TextMesh controls = LayoutText(Unbounded(16), "a\x01\x7F" "b", {});
  EXPECT_EQ(controls.quads.size(), 2u);
  EXPECT_EQ(controls.width, LayoutText(Unbounded(16), "ab", {}).width);
  // Double line spacing doubles the step.
  TextStyle spaced = Sized(16);
  spaced.lineSpacing = 2;
  const TextMesh wide = LayoutText(spaced, text, {0, 0, 300, 300});
  EXPECT_NEAR(wide.lines[0].baseline - wide.lines[1].baseline, 2 * step, 1.0f);
}

TEST_F(TextLayoutTest, EachAlignmentPlacesTheBlockInTheRectangle) {
  const Rect rect{0, 0, 200, 100};
  const TextMesh upperLeft = LayoutText(Sized(20), "Abc", rect);
  ASSERT_EQ(upperLeft.lines.size(), 1u);
  const float w = upperLeft.width, h = upperLeft.height;
  EXPECT_EQ(upperLeft.lines[0].top - upperLeft.lines[0].bottom, h);
  struct Case {
    TextAnchor anchor;
    float left, top;
  } cases[] = {
      {TextAnchor::UpperLeft, 0, 100},           {TextAnchor::UpperCenter, (200 - w) / 2, 100},
      {TextAnchor::UpperRight, 200 - w, 100},    {TextAnchor::MiddleLeft, 0, (100 + h) / 2},
      {TextAnchor::MiddleCenter, (200 - w) / 2, (100 + h) / 2},
      {TextAnchor::MiddleRight, 200 - w, (100 + h) / 2},
      {TextAnchor::LowerLeft, 0, h},             {TextAnchor::LowerCenter, (200 - w) / 2, h},
      {TextAnchor::LowerRight, 200 - w, h},
  };
  for (const Case& c : cases) {
    TextStyle style = Sized(20);
    style.alignment = c.anchor;
    const TextMesh mesh = LayoutText(style, "Abc", rect);
    ASSERT_EQ(mesh.lines.size(), 1u);
    const int anchor = static_cast<int>(c.anchor);
    EXPECT_NEAR(mesh.lines[0].left, c.left, 0.5f) << anchor;  // whole pixels
    EXPECT_NEAR(mesh.lines[0].top, c.top, 1.0f) << anchor;
    ASSERT_EQ(mesh.quads.size(), 3u);
    // The same glyphs, moved as a whole.
    EXPECT_EQ(mesh.quads[2].x0 - mesh.quads[0].x0, upperLeft.quads[2].x0 - upperLeft.quads[0].x0) << anchor;
    EXPECT_EQ(mesh.quads[0].y1 - mesh.lines[0].baseline, upperLeft.quads[0].y1 - upperLeft.lines[0].baseline);
  }
}

TEST_F(TextLayoutTest, BestFitTakesTheLargestSizeThatFits) {
  const std::string text = "Best fit shrinks this text";
  const Rect rect{0, 0, 160, 60};
  TextStyle style = Sized(12);
  style.bestFit = true;
  style.bestFitMinSize = 6;
  style.bestFitMaxSize = 80;
  const TextMesh mesh = LayoutText(style, text, rect);
  ASSERT_GT(mesh.size, 6);
  ASSERT_LT(mesh.size, 80);
  auto fits = [&](int size) {
    TextStyle fixed = Sized(size);
    fixed.verticalOverflow = VerticalWrapMode::Overflow;
    const TextMesh at = LayoutText(fixed, text, rect);
    return at.height <= rect.height && at.width <= rect.width;
  };
  EXPECT_TRUE(fits(mesh.size));
  EXPECT_FALSE(fits(mesh.size + 1));
  EXPECT_LE(mesh.height, rect.height);
  EXPECT_EQ(mesh.lines.back().firstByte + mesh.lines.back().byteCount, text.size());  // all of it shown
  // Bounded by the maximum in a large rectangle, the minimum when nothing fits.
  EXPECT_EQ(LayoutText(style, "Hi", {0, 0, 1000, 1000}).size, 80);
  EXPECT_EQ(LayoutText(style, text, {0, 0, 5, 5}).size, 6);
}

TEST_F(TextLayoutTest, CjkTextComesFromTheCjkFontAndWrapsBetweenCharacters) {
  const std::string text = "这是一个没有空格的中文句子，它也要换行。";
  const TextMesh one = LayoutText(Unbounded(20), text, {});
  ASSERT_EQ(one.quads.size(), 20u);
  // DejaVu Sans has no Han: the glyphs are the CJK fallback's.
  EXPECT_EQ(AtlasBitmap(one, one.quads[0]), reference.Char(kCjkFontPath, U'这', 20));
  const TextMesh mesh = LayoutText(Sized(20), text, {0, 0, 130, 400});
  ASSERT_GT(mesh.lines.size(), 2u);
  size_t shown = 0;
  for (const TextLine& line : mesh.lines) {
    EXPECT_LE(line.right - line.left, 130.0f);
    const std::string part = LineText(text, line);
    EXPECT_NE(part.rfind("，", 0), 0u) << "a line starts with a comma";
    EXPECT_NE(part.rfind("。", 0), 0u) << "a line starts with a full stop";
    shown += line.byteCount;
  }
  EXPECT_EQ(shown, text.size());
  // Where a comma would start the next line, the character before it goes down with it.
  const float five = LayoutText(Unbounded(20), "一二三四五", {}).width;
  const std::string comma = "一二三四五，六七";
  const TextMesh kept = LayoutText(Sized(20), comma, {0, 0, five, 400});
  ASSERT_EQ(kept.lines.size(), 2u);
  EXPECT_EQ(LineText(comma, kept.lines[0]), "一二三四");
  EXPECT_EQ(LineText(comma, kept.lines[1]), "五，六七");
}

TEST_F(TextLayoutTest, GlyphsTheFontLacksComeFromTheFallbackChain) {
  TextStyle style = Sized(24);
  style.font = FontFrom(kMonoPath, "mono");
  const TextMesh mesh = LayoutText(style, "A中", {0, 0, 200, 50});
  ASSERT_EQ(mesh.quads.size(), 2u);
  EXPECT_EQ(AtlasBitmap(mesh, mesh.quads[0]), reference.Char(kMonoPath, 'A', 24));
  EXPECT_NE(AtlasBitmap(mesh, mesh.quads[0]), reference.Char(kDefaultFontPath, 'A', 24));
  EXPECT_EQ(AtlasBitmap(mesh, mesh.quads[1]), reference.Char(kCjkFontPath, U'中', 24));
  EXPECT_EQ(log.Count(LogLevel::Error), 0) << log.Text();
  // Text does not keep the font: the asset store may unload it.
  std::weak_ptr<Font> font = style.font;
  style.font.reset();
  EXPECT_TRUE(font.expired());
}

TEST_F(TextLayoutTest, AFontFreeTypeRefusesIsOneErrorAndTheFallbackFont) {
  std::string error;
  TextStyle style = Sized(24);
  style.font = Font::FromBytes(MakeFont(u"Hollow"), "hollow_font", error);  // a name table and nothing else
  ASSERT_NE(style.font, nullptr) << error;
  const TextMesh mesh = LayoutText(style, "A", {0, 0, 200, 50});
  LayoutText(style, "AB", {0, 0, 200, 50});
  LayoutText(style, "A", {0, 0, 100, 50});
  EXPECT_EQ(log.Count(LogLevel::Error), 1) << log.Text();
  EXPECT_EQ(log.Count(LogLevel::Error, "hollow_font"), 1) << log.Text();
  ASSERT_EQ(mesh.quads.size(), 1u);
  EXPECT_EQ(AtlasBitmap(mesh, mesh.quads[0]), reference.Char(kDefaultFontPath, 'A', 24));
}

// The characters of a laid-out line from left to right, told apart by their bitmaps.
std::u32string VisualOrder(Reference& reference, const TextMesh& mesh, std::u32string_view alphabet, int size) {
  std::u32string out;
  for (const GlyphQuad& quad : mesh.quads) {
    const Bitmap bitmap = AtlasBitmap(mesh, quad);
    char32_t found = U'?';
    for (char32_t c : alphabet)
      if (reference.Char(kDefaultFontPath, c, size) == bitmap) found = c;
    out += found;
  }
  return out;
}

TEST_F(TextLayoutTest, RightToLeftRunsComeOutInVisualOrder) {
  struct Case {
    const char* text;
    std::u32string visual;
  } cases[] = {
      {"abc אבג def", U"abcגבאdef"},  // a Hebrew run inside a left-to-right line
      {"אבג abc", U"abcגבא"},         // a right-to-left line with a Latin word
      {"אבג 12", U"12גבא"},           // digits read left to right
      {"(אב)", U"(בא)"},               // brackets of a right-to-left line are mirrored in place
  };
  for (const Case& c : cases) {
    const TextMesh mesh = LayoutText(Unbounded(20), c.text, {});
    EXPECT_EQ(VisualOrder(reference, mesh, U"abcdef12()אבג", 20), c.visual) << c.text;
    for (size_t i = 1; i < mesh.quads.size(); ++i) EXPECT_GT(mesh.quads[i].x0, mesh.quads[i - 1].x0) << c.text;
  }
  // Wrapped, a right-to-left paragraph's first words are on its first line, each line read right to left.
  const float word = LayoutText(Unbounded(20), "אב", {}).width;
  const TextMesh wrapped = LayoutText(Sized(20), "אב גד", {0, 0, word + 2, 200});
  ASSERT_EQ(wrapped.lines.size(), 2u);
  EXPECT_EQ(VisualOrder(reference, wrapped, U"אבגד", 20), U"בא" U"דג");
}

TEST_F(TextLayoutTest, ArabicTakesItsJoiningFormsRightToLeft) {
  // Beh, beh, beh: initial, medial and final forms, read right to left.
  const std::string text = "ببب";
  hb_blob_t* blob = hb_blob_create_from_file(kDefaultFontPath);
  hb_face_t* face = hb_face_create(blob, 0);
  hb_font_t* font = hb_font_create(face);
  hb_buffer_t* buffer = hb_buffer_create();
  hb_buffer_add_utf8(buffer, text.data(), static_cast<int>(text.size()), 0, -1);
  hb_buffer_guess_segment_properties(buffer);
  hb_shape(font, buffer, nullptr, 0);
  unsigned count = 0;
  const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
  std::vector<uint32_t> forms;
  for (unsigned i = 0; i < count; ++i) forms.push_back(infos[i].codepoint);
  hb_codepoint_t isolated = 0;
  hb_font_get_nominal_glyph(font, U'ب', &isolated);
  hb_buffer_destroy(buffer);
  hb_font_destroy(font);
  hb_face_destroy(face);
  hb_blob_destroy(blob);
  ASSERT_EQ(forms.size(), 3u);
  // The joining forms are other glyphs than the isolated letter, and other than each other.
  for (uint32_t form : forms) EXPECT_NE(form, isolated);
  EXPECT_NE(forms[0], forms[2]);

  const TextMesh mesh = LayoutText(Unbounded(32), text, {});
  ASSERT_EQ(mesh.quads.size(), 3u);
  // Left to right on screen: the final form (the last letter read), the medial, the initial.
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(AtlasBitmap(mesh, mesh.quads[i]), reference.Glyph(kDefaultFontPath, forms[i], 32)) << i;
    EXPECT_NE(AtlasBitmap(mesh, mesh.quads[i]), reference.Glyph(kDefaultFontPath, isolated, 32)) << i;
  }
  EXPECT_LT(mesh.quads[0].x0, mesh.quads[2].x0);
}

TEST_F(TextLayoutTest, TheSameTextStyleAndRectangleAreNotLaidOutAgain) {
  const TextStyle style = Sized(18);
  const std::string text = "Cached label";
  const TextMesh first = LayoutText(style, text, {0, 0, 300, 40});
  const TextLayoutStats before = GetTextLayoutStats();
  const uint64_t version = SharedGlyphAtlas().version();
  const TextMesh again = LayoutText(style, text, {50, 70, 300, 40});  // where the rectangle is does not matter
  TextLayoutStats after = GetTextLayoutStats();
  EXPECT_EQ(after.layouts, before.layouts);
  EXPECT_EQ(after.cacheHits, before.cacheHits + 1);
  ASSERT_EQ(again.quads.size(), first.quads.size());
  for (size_t i = 0; i < first.quads.size(); ++i) EXPECT_EQ(again.quads[i].x0, first.quads[i].x0);
  // Another size of rectangle is laid out again, but its glyphs are not rasterised again.
  LayoutText(style, text, {0, 0, 301, 40});
  LayoutText(style, "label Cached", {0, 0, 300, 40});
  after = GetTextLayoutStats();
  EXPECT_EQ(after.layouts, before.layouts + 2);
  EXPECT_EQ(after.glyphsRasterised, before.glyphsRasterised);
  EXPECT_EQ(SharedGlyphAtlas().version(), version);
  // A new glyph changes the atlas.
  LayoutText(style, "Cached label!", {0, 0, 300, 40});
  EXPECT_EQ(GetTextLayoutStats().glyphsRasterised, after.glyphsRasterised + 1);
  EXPECT_NE(SharedGlyphAtlas().version(), version);
}

TEST_F(TextLayoutTest, WhenTheAtlasGrowsCachedTextPointsAtItsGlyphsAgain) {
  const TextMesh before = LayoutText(Sized(30), "Q", {0, 0, 100, 100});
  const uint64_t epoch = SharedGlyphAtlas().layoutEpoch();
  const int area = SharedGlyphAtlas().width() * SharedGlyphAtlas().height();
  // Enough large glyphs that they cannot fit in the atlas as it is (each takes more than 1,000 pixels).
  std::string many;
  for (uint32_t c = 0x4E00; static_cast<int>(many.size() / 3) * 1000 < area + 1; ++c)
    many += {static_cast<char>(0xE0 | c >> 12), static_cast<char>(0x80 | (c >> 6 & 0x3F)),
             static_cast<char>(0x80 | (c & 0x3F))};
  LayoutText(Unbounded(60), many, {});
  ASSERT_NE(SharedGlyphAtlas().layoutEpoch(), epoch);
  EXPECT_GT(SharedGlyphAtlas().width() * SharedGlyphAtlas().height(), area);
  const TextLayoutStats stats = GetTextLayoutStats();
  const TextMesh after = LayoutText(Sized(30), "Q", {0, 0, 100, 100});
  EXPECT_EQ(GetTextLayoutStats().layouts, stats.layouts + 1) << "laid out again for the new texture coordinates";
  EXPECT_EQ(GetTextLayoutStats().glyphsRasterised, stats.glyphsRasterised) << "the glyph stayed where it was";
  ASSERT_EQ(after.quads.size(), 1u);
  EXPECT_EQ(after.quads[0].x0, before.quads[0].x0);
  EXPECT_TRUE(after.quads[0].u1 != before.quads[0].u1 || after.quads[0].v0 != before.quads[0].v0);
  EXPECT_EQ(AtlasBitmap(after, after.quads[0]), reference.Char(kDefaultFontPath, 'Q', 30));
}

}  // namespace
}  // namespace Engine::Testing
