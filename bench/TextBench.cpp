// Text layout (Release build), ours beside HarfBuzz and FreeType used straight.
//
//   BM_CachedTextFrame        a frame's text: 50 labels, 2,000 glyphs in all, each
//                             asked of LayoutText again as a renderer does every
//                             frame (cache hits). The figure to hold at or below
//                             100 us per frame.
//   BM_CachedTextOneLabel     the same glyphs as one label.
//   BM_RelayoutTextFrame      the 50 labels laid out again every frame (a new
//                             rectangle size each time), glyphs already in the atlas:
//                             what the cache saves.
//   BM_PeerShapeAndRenderFrame  the peer: the same labels shaped by HarfBuzz and
//                             every glyph rendered by FreeType, every frame, no cache.
//   BM_FirstUseOfAGlyph       LayoutText of a CJK character not used before: shaping,
//                             FreeType rendering and packing into the atlas ("us" per glyph).
//   BM_PeerRenderAGlyph       the floor: FreeType alone rendering a new CJK glyph.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include "engine/text/FontFace.h"
#include "engine/text/TextLayout.h"

namespace {

using namespace Engine;

constexpr int kSize = 18;
const Rect kLabelRect{0, 0, 400, 60};

// 50 labels of about 40 glyphs, Latin and Cyrillic, as a screen of a game holds.
const std::vector<std::string>& Labels() {
  static const std::vector<std::string> labels = [] {
    std::vector<std::string> made;
    const char* words[] = {"Score", "Уровень", "Gold", "Мир", "Quest", "Награда", "Play", "Друзья"};
    for (int i = 0; i < 50; ++i) {
      std::string label = "#" + std::to_string(1000 + i);
      for (int w = 0; label.size() < 62; ++w) label += std::string(" ") + words[(i + w) % 8];
      made.push_back(label);
    }
    return made;
  }();
  return labels;
}

TextStyle Style() {
  TextStyle style;
  style.size = kSize;
  return style;
}

size_t GlyphCount() {
  size_t glyphs = 0;
  for (const std::string& label : Labels()) glyphs += LayoutText(Style(), label, kLabelRect).quads.size();
  return glyphs;
}

void BM_CachedTextFrame(benchmark::State& state) {
  const size_t glyphs = GlyphCount();  // the first layout, outside the timing
  const TextStyle style = Style();
  for (auto _ : state)
    for (const std::string& label : Labels()) benchmark::DoNotOptimize(LayoutText(style, label, kLabelRect));
  state.counters["glyphs"] = static_cast<double>(glyphs);
}
BENCHMARK(BM_CachedTextFrame)->Unit(benchmark::kMicrosecond);

void BM_CachedTextOneLabel(benchmark::State& state) {
  std::string text;
  for (const std::string& label : Labels()) text += label + "\n";
  const Rect rect{0, 0, 600, 4000};
  const size_t glyphs = LayoutText(Style(), text, rect).quads.size();
  const TextStyle style = Style();
  for (auto _ : state) benchmark::DoNotOptimize(LayoutText(style, text, rect));
  state.counters["glyphs"] = static_cast<double>(glyphs);
}
BENCHMARK(BM_CachedTextOneLabel)->Unit(benchmark::kMicrosecond);

void BM_RelayoutTextFrame(benchmark::State& state) {
  const size_t glyphs = GlyphCount();
  const TextStyle style = Style();
  float width = kLabelRect.width;
  for (auto _ : state) {
    width += 1;  // a size never seen: every label is laid out again
    for (const std::string& label : Labels()) benchmark::DoNotOptimize(LayoutText(style, label, {0, 0, width, 60}));
  }
  state.counters["glyphs"] = static_cast<double>(glyphs);
}
BENCHMARK(BM_RelayoutTextFrame)->Unit(benchmark::kMicrosecond);

struct PeerFont {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  hb_font_t* font = nullptr;
  explicit PeerFont(const char* path) {
    FT_Init_FreeType(&library);
    FT_New_Face(library, path, 0, &face);
    FT_Set_Pixel_Sizes(face, 0, kSize);
    font = hb_ft_font_create_referenced(face);
  }
  ~PeerFont() {
    hb_font_destroy(font);
    FT_Done_FreeType(library);
  }
};

void BM_PeerShapeAndRenderFrame(benchmark::State& state) {
  PeerFont peer(kDefaultFontPath);
  hb_buffer_t* buffer = hb_buffer_create();
  size_t glyphs = 0;
  for (auto _ : state) {
    glyphs = 0;
    for (const std::string& label : Labels()) {
      hb_buffer_clear_contents(buffer);
      hb_buffer_add_utf8(buffer, label.data(), static_cast<int>(label.size()), 0, -1);
      hb_buffer_guess_segment_properties(buffer);
      hb_shape(peer.font, buffer, nullptr, 0);
      unsigned count = 0;
      const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
      for (unsigned i = 0; i < count; ++i) {
        FT_Load_Glyph(peer.face, infos[i].codepoint, FT_LOAD_TARGET_LIGHT | FT_LOAD_RENDER);
        benchmark::DoNotOptimize(peer.face->glyph->bitmap.buffer);
        glyphs += peer.face->glyph->bitmap.rows > 0;
      }
    }
  }
  hb_buffer_destroy(buffer);
  state.counters["glyphs"] = static_cast<double>(glyphs);
}
BENCHMARK(BM_PeerShapeAndRenderFrame)->Unit(benchmark::kMicrosecond);

// CJK ideographs, one never laid out before per iteration.
constexpr uint32_t kFirstIdeograph = 0x4E00;
constexpr int kIdeographs = 10000;

std::string Utf8(uint32_t c) {
  return {static_cast<char>(0xE0 | c >> 12), static_cast<char>(0x80 | (c >> 6 & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
}

void BM_FirstUseOfAGlyph(benchmark::State& state) {
  const TextStyle style = Style();
  LayoutText(style, Utf8(0x3000), kLabelRect);  // the CJK font is opened outside the timing
  uint32_t next = kFirstIdeograph;
  const TextLayoutStats before = GetTextLayoutStats();
  for (auto _ : state) benchmark::DoNotOptimize(LayoutText(style, Utf8(next++), kLabelRect));
  state.counters["rasterised"] = static_cast<double>(GetTextLayoutStats().glyphsRasterised - before.glyphsRasterised);
}
BENCHMARK(BM_FirstUseOfAGlyph)->Unit(benchmark::kMicrosecond)->Iterations(kIdeographs);

void BM_PeerRenderAGlyph(benchmark::State& state) {
  PeerFont peer(kCjkFontPath);
  uint32_t next = kFirstIdeograph;
  for (auto _ : state) {
    FT_Load_Char(peer.face, next++, FT_LOAD_TARGET_LIGHT | FT_LOAD_RENDER);
    benchmark::DoNotOptimize(peer.face->glyph->bitmap.buffer);
  }
}
BENCHMARK(BM_PeerRenderAGlyph)->Unit(benchmark::kMicrosecond)->Iterations(kIdeographs);

}  // namespace

BENCHMARK_MAIN();
