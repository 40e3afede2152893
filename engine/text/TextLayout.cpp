/*
 * Turns a styled UTF-8 string and a rectangle's size into textured glyph quads, remembering recent
 * results. A request that misses the cache is decoded, split into paragraphs and shaped once in
 * ems; lines are then broken and measured for a pixel size, repeatedly under best fit, before
 * quads are emitted at the chosen size. Emitting adds new glyphs to the shared atlas; when that is
 * full it is emptied and the same lines are emitted again. The atlas, glyph table, cache and
 * HarfBuzz buffer live in one process-wide object without locking, so calls must come from one
 * thread.
 */
#include "engine/text/TextLayout.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <list>
#include <unordered_map>

#include "engine/assets/Font.h"
#include "engine/text/FontFace.h"

namespace Engine {
namespace {

// --- Characters -----------------------------------------------------------------

constexpr uint32_t kReplacement = 0xFFFD;

// UTF-8 to code points with the byte offset of each; a malformed byte is one U+FFFD.
void Decode(std::string_view text, std::vector<uint32_t>& codepoints, std::vector<uint32_t>& offsets) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    const uint8_t lead = s[i];
    uint32_t cp = kReplacement;
    size_t length = 1;
    // The bounds test comes first, so a sequence cut off by the end of the text counts as
    // malformed instead of being read past the end.
    auto continuation = [&](size_t k) { return i + k < n && (s[i + k] & 0xC0) == 0x80; };
    if (lead < 0x80) {
      cp = lead;
    } else if (lead >= 0xC2 && lead < 0xE0 && continuation(1)) {
      // The bytes D0 BC give 0x10 << 6 | 0x3C = 0x43C. Leads C0 and C1 are kept out by the
      // condition, as they could only spell ASCII in two bytes.
      cp = (lead & 0x1Fu) << 6 | (s[i + 1] & 0x3Fu);
      length = 2;
    } else if (lead >= 0xE0 && lead < 0xF0 && continuation(1) && continuation(2)) {
      const uint32_t v = (lead & 0x0Fu) << 12 | (s[i + 1] & 0x3Fu) << 6 | (s[i + 2] & 0x3Fu);
      // Rejects the surrogates and values that fit in two bytes. The length then stays 1, so ED A0
      // 80 becomes three U+FFFD, one for each byte.
      if (v >= 0x800 && (v < 0xD800 || v > 0xDFFF)) {
        cp = v;
        length = 3;
      }
    } else if (lead >= 0xF0 && lead < 0xF5 && continuation(1) && continuation(2) && continuation(3)) {
      const uint32_t v = (lead & 0x07u) << 18 | (s[i + 1] & 0x3Fu) << 12 | (s[i + 2] & 0x3Fu) << 6 | (s[i + 3] & 0x3Fu);
      // Rejects values that fit in three bytes and those past Unicode's last code point: F4 90 80
      // 80 would be 0x110000.
      if (v >= 0x10000 && v <= 0x10FFFF) {
        cp = v;
        length = 4;
      }
    }
    codepoints.push_back(cp);
    offsets.push_back(static_cast<uint32_t>(i));
    i += length;
  }
  // The extra offset closes the last code point, so a range that ends with the text finds its end
  // byte by the same lookup.
  offsets.push_back(static_cast<uint32_t>(n));
}

// Spaces that a line may break after and that hang past a wrapped line's end.
bool IsBreakingSpace(uint32_t c) {
  // U+2007, the figure space, is left out because Unicode makes it non-breaking; U+00A0 is absent
  // for the same reason.
  return c == ' ' || c == '\t' || c == 0x1680 || (c >= 0x2000 && c <= 0x200B && c != 0x2007) || c == 0x205F ||
         c == 0x3000;
}

// Characters written without spaces between words, so a line may break between any two.
bool IsCjk(uint32_t c) {
  return (c >= 0x2E80 && c <= 0x2FFF) || (c >= 0x3000 && c <= 0x30FF) || (c >= 0x3100 && c <= 0x31FF) ||
         (c >= 0x3200 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
         (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
         (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF);
}

bool OneOf(uint32_t c, std::u32string_view set) { return set.find(c) != std::u32string_view::npos; }
// Closing punctuation, small kana and marks that never start a line; opening ones that never end it.
bool NoBreakBefore(uint32_t c) {
  return OneOf(c, U"!%),.:;?]}\u00A2\u00B0\u2019\u201D\u2030\u2032\u2033\u2103\u3001\u3002\u3005\u300B\u3009\u300D"
                  U"\u300F\u3011\u3015\u3017\u3019\u301B\u301E\u3041\u3043\u3045\u3047\u3049\u3063\u3083\u3085"
                  U"\u3087\u308E\u309D\u309E\u30A1\u30A3\u30A5\u30A7\u30A9\u30C3\u30E3\u30E5\u30E7\u30EE\u30F5"
                  U"\u30F6\u30FB\u30FC\u30FD\u30FE\uFF01\uFF09\uFF0C\uFF0E\uFF1A\uFF1B\uFF1F\uFF3D\uFF5D\uFF5E");
}
bool NoBreakAfter(uint32_t c) {
  return OneOf(c, U"([{\u2018\u201C\u3008\u300A\u300C\u300E\u3010\u3014\u3016\u3018\u301A\u301D\uFF08\uFF3B"
                  U"\uFF5B\uFF04\uFFE5\u00A3\u00A5");
}

// Characters HarfBuzz hides (joiners, selectors, marks of direction).
bool IsIgnorable(uint32_t c) {
  // U+200B is both here and in IsBreakingSpace: it draws nothing, yet a line may break after it.
  return (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x2069) ||
         (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF;
}

// A tab is one space (there are no tab stops); other control characters show nothing.
uint32_t Printable(uint32_t c) {
  if (c == '\t') return ' ';
  if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return 0x2060;  // word joiner: invisible, no break
  return c;
}

bool IsDigit(uint32_t c) { return (c >= '0' && c <= '9') || (c >= 0x0660 && c <= 0x0669) || (c >= 0x06F0 && c <= 0x06F9); }

// --- Shaped paragraphs --------------------------------------------------------------

enum class Bidi : uint8_t { L, R, Number, Neutral };

// A half-open stretch of code points with one font, one script and one level, so that HarfBuzz can
// shape it in a single call.
struct Run {
  uint32_t start = 0, end = 0;  // code points of the paragraph
  FontFace* face = nullptr;
  int level = 0;  // odd: right to left
};

struct ShapedGlyph {
  uint32_t glyph = 0, cluster = 0;  // cluster: the paragraph's first code point of the glyph's cluster
  float advance = 0, xOffset = 0, yOffset = 0;  // in ems
  FontFace* face = nullptr;
};

// A paragraph shaped once, size-independently (positions in ems), so that best
// fit tries sizes without shaping again.
struct Paragraph {
  uint32_t firstCodepoint = 0;  // into the whole text's code points
  std::vector<uint32_t> codepoints;
  // A ligature of two code points has its whole width at the first and 0 at the second, so a sum
  // over a range is right only if the range starts and ends at cluster starts.
  std::vector<float> advance;           // per code point, ems: its cluster's advance at the cluster's first one
  std::vector<uint8_t> clusterStart;    // a cluster begins here (lines break only there)
  std::vector<uint8_t> breakBefore;     // a line may break before this code point
  std::vector<Run> runs;                // logical order
  std::vector<std::vector<ShapedGlyph>> glyphs;  // per run, in HarfBuzz's (visual) order
};

// What the layout needs that does not depend on the size. Without a font the paragraphs stay empty
// and the default metrics remain.
struct Shaped {
  std::vector<uint32_t> offsets;  // byte offset of every code point, and the text's length
  std::vector<Paragraph> paragraphs;
  float ascender = 0.8f, descender = -0.2f, lineGap = 0;  // the primary font's, in ems
  bool any = false;  // a font was found at all
};

// Gives each code point a level from its class and the paragraph's direction (base 0: left to
// right, 1: right to left). Digits following left-to-right text become L first, then each stretch
// of neutrals takes a side, then classes turn into levels. With base 0, the letter a, a space, 1,
// a space and a Hebrew letter get 0, 0, 0, 0, 1: the second space lies between two directions and
// takes the paragraph's.
void Resolve(std::vector<int>& levels, const std::vector<Bidi>& classes, int base) {
  // Strong types for neutrals: numbers count as right-to-left (as in the full algorithm).
  const size_t n = classes.size();
  std::vector<Bidi> resolved = classes;
  // Digits after a left-to-right letter (or at the start of a left-to-right paragraph) are that letter's.
  Bidi lastStrong = base ? Bidi::R : Bidi::L;
  for (size_t i = 0; i < n; ++i) {
    if (classes[i] == Bidi::L || classes[i] == Bidi::R) lastStrong = classes[i];
    else if (classes[i] == Bidi::Number && lastStrong == Bidi::L) resolved[i] = Bidi::L;
  }
  auto strongOf = [](Bidi b) { return b == Bidi::L ? Bidi::L : Bidi::R; };
  for (size_t i = 0; i < n;) {
    if (resolved[i] != Bidi::Neutral) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < n && resolved[end] == Bidi::Neutral) ++end;
    // The paragraph's edges count as text of its own direction, so a full stop ending a
    // right-to-left paragraph stays on that paragraph's side even after a left-to-right word.
    const Bidi before = i == 0 ? (base ? Bidi::R : Bidi::L) : strongOf(resolved[i - 1]);
    const Bidi after = end == n ? (base ? Bidi::R : Bidi::L) : strongOf(resolved[end]);
    const Bidi chosen = before == after ? before : (base ? Bidi::R : Bidi::L);
    std::fill(resolved.begin() + static_cast<ptrdiff_t>(i), resolved.begin() + static_cast<ptrdiff_t>(end), chosen);
    i = end;
  }
  levels.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const Bidi b = resolved[i];
    // Odd levels run right to left. A number after right-to-left letters gets 2, so it still reads
    // left to right inside the reversed stretch; in a right-to-left paragraph, left-to-right
    // letters are nested the same way and get 2 as well.
    if (base == 0) levels[i] = b == Bidi::L ? 0 : b == Bidi::R ? 1 : 2;
    else levels[i] = b == Bidi::R ? 1 : 2;
  }
}

// Expects a fresh paragraph with its codepoints set and a chain that has a primary font. It
// classifies each character, cuts the text where font, script or level changes, shapes each run
// and finally marks where lines may break. An empty paragraph gets no runs.
void ShapeParagraph(Paragraph& p, const FontChain& chain, hb_buffer_t* buffer) {
  hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
  const size_t n = p.codepoints.size();
  std::vector<hb_script_t> scripts(n);
  std::vector<Bidi> classes(n, Bidi::Neutral);
  std::vector<FontFace*> faces(n);
  // Stays -1 until the first strong letter; a paragraph without one, such as "123", is laid out
  // left to right.
  int base = -1;
  for (size_t i = 0; i < n; ++i) {
    const uint32_t c = p.codepoints[i];
    const hb_script_t script = hb_unicode_script(unicode, c);
    scripts[i] = script;
    const bool common = script == HB_SCRIPT_COMMON || script == HB_SCRIPT_UNKNOWN;
    const bool inherited = script == HB_SCRIPT_INHERITED;
    // Digits are tested ahead of the script, so one whose script runs right to left still counts
    // as a number and does not set the paragraph's direction. A combining mark copies the class
    // before it and so keeps to its base's direction.
    if (IsDigit(c)) classes[i] = Bidi::Number;
    else if (inherited) classes[i] = i ? classes[i - 1] : Bidi::Neutral;
    else if (!common) classes[i] = hb_script_get_horizontal_direction(script) == HB_DIRECTION_RTL ? Bidi::R : Bidi::L;
    if (base < 0 && (classes[i] == Bidi::L || classes[i] == Bidi::R)) base = classes[i] == Bidi::R ? 1 : 0;
    // Marks stay with their base's font; punctuation and spaces too when that font has them.
    if (i && (inherited || IsIgnorable(c) || (common && faces[i - 1]->HasGlyph(c)))) faces[i] = faces[i - 1];
    else if (IsIgnorable(c)) faces[i] = chain.primary();
    else faces[i] = chain.FaceFor(c);
  }
  // Characters of no script of their own take their neighbours'.
  hb_script_t last = HB_SCRIPT_INVALID;
  // Spaces, punctuation and marks join the script before them. Otherwise each space between two
  // words would end a run.
  for (size_t i = 0; i < n; ++i) {
    if (scripts[i] == HB_SCRIPT_COMMON || scripts[i] == HB_SCRIPT_INHERITED || scripts[i] == HB_SCRIPT_UNKNOWN) {
      if (last != HB_SCRIPT_INVALID) scripts[i] = last;
    } else {
      last = scripts[i];
    }
  }
  // Only characters ahead of the first real script are still open here, and they take that script.
  // In a paragraph without one, all end as HB_SCRIPT_COMMON.
  last = HB_SCRIPT_COMMON;
  for (size_t i = n; i-- > 0;) {
    if (scripts[i] == HB_SCRIPT_COMMON || scripts[i] == HB_SCRIPT_INHERITED || scripts[i] == HB_SCRIPT_UNKNOWN)
      scripts[i] = last;
    else
      last = scripts[i];
  }
  std::vector<int> levels;
  Resolve(levels, classes, base < 0 ? 0 : base);

  for (size_t i = 0; i < n;) {
    size_t end = i + 1;
    while (end < n && faces[end] == faces[i] && scripts[end] == scripts[i] && levels[end] == levels[i]) ++end;
    p.runs.push_back({static_cast<uint32_t>(i), static_cast<uint32_t>(end), faces[i], levels[i]});
    i = end;
  }

  p.advance.assign(n, 0);
  p.clusterStart.assign(n, 0);
  p.glyphs.resize(p.runs.size());
  for (size_t r = 0; r < p.runs.size(); ++r) {
    const Run& run = p.runs[r];
    hb_buffer_clear_contents(buffer);
    // The whole paragraph goes in with the run as an item inside it. HarfBuzz thus sees the
    // neighbouring characters as context, which Arabic joining at a run's edge needs, and its
    // cluster numbers are indices into the paragraph, not the run.
    hb_buffer_add_utf32(buffer, p.codepoints.data(), static_cast<int>(n), run.start,
                        static_cast<int>(run.end - run.start));
    hb_buffer_set_direction(buffer, run.level % 2 ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_buffer_set_script(buffer, scripts[run.start]);
    // This fills only what is unset, so the direction and script chosen above stand. Clearing the
    // buffer resets them, which is why they are set again for each run.
    hb_buffer_guess_segment_properties(buffer);  // the language
    hb_shape(run.face->shaper(), buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, nullptr);
    const float em = 1.0f / run.face->unitsPerEm();
    auto& glyphs = p.glyphs[r];
    glyphs.reserve(count);
    for (unsigned g = 0; g < count; ++g) {
      const uint32_t cluster = std::min<uint32_t>(infos[g].cluster, static_cast<uint32_t>(n - 1));
      glyphs.push_back({infos[g].codepoint, cluster, positions[g].x_advance * em, positions[g].x_offset * em,
                        positions[g].y_offset * em, run.face});
      // Added up because a cluster can hold several glyphs: a letter and a separate accent both
      // count towards the first code point's advance.
      p.advance[cluster] += positions[g].x_advance * em;
      p.clusterStart[cluster] = 1;
    }
  }
  p.breakBefore.assign(n, 0);
  for (size_t i = 1; i < n; ++i) {
    const uint32_t before = p.codepoints[i - 1], c = p.codepoints[i];
    // No break goes before a space, so spaces stay with the word ahead of them and BreakLines can
    // trim them from that line's end. Index 0 is never marked either.
    if (!p.clusterStart[i] || IsBreakingSpace(c)) continue;
    const bool afterSpace = IsBreakingSpace(before);
    // One CJK side is enough, so a line may also break between a Latin letter and an ideograph.
    // The punctuation rules do not hold back a break after a space.
    const bool ideographic = (IsCjk(before) || IsCjk(c)) && !NoBreakBefore(c) && !NoBreakAfter(before);
    p.breakBefore[i] = afterSpace || ideographic;
  }
}

// Cuts the text at each newline and shapes the parts. Without a primary font, or without
// characters, it returns no paragraphs; "a\n" gives two, the second empty, so a trailing newline
// still yields a line.
Shaped Shape(const TextStyle& style, std::string_view utf8, hb_buffer_t* buffer) {
  Shaped shaped;
  std::vector<uint32_t> codepoints;
  Decode(utf8, codepoints, shaped.offsets);
  const FontChain chain = FontChain::For(style.font);
  FontFace* primary = chain.primary();
  if (!primary) return shaped;
  shaped.any = true;
  const float em = 1.0f / primary->unitsPerEm();
  shaped.ascender = primary->ascender() * em;
  shaped.descender = primary->descender() * em;
  shaped.lineGap = primary->lineGap() * em;
  if (codepoints.empty()) return shaped;
  for (size_t start = 0;;) {
    size_t end = start;
    while (end < codepoints.size() && codepoints[end] != '\n') ++end;
    Paragraph& p = shaped.paragraphs.emplace_back();
    p.firstCodepoint = static_cast<uint32_t>(start);
    size_t visibleEnd = end;
    // Only a carriage return right before the newline or the text's end is dropped; one elsewhere
    // becomes an invisible joiner in Printable.
    if (visibleEnd > start && codepoints[visibleEnd - 1] == '\r') --visibleEnd;
    // One code point goes in for one taken, so index i of the paragraph is firstCodepoint + i in
    // the offsets table. Emit needs this to find a line's bytes.
    for (size_t i = start; i < visibleEnd; ++i) p.codepoints.push_back(Printable(codepoints[i]));
    ShapeParagraph(p, chain, buffer);
    if (end == codepoints.size()) break;
    start = end + 1;
  }
  return shaped;
}

// --- Lines at one size ---------------------------------------------------------------

struct LineRange {
  size_t paragraph = 0;
  uint32_t start = 0, end = 0;  // code points of the paragraph, trailing spaces left out
  uint32_t rangeEnd = 0;        // including them
  float width = 0;
};

struct Lines {
  std::vector<LineRange> lines;
  // Makes Fits refuse a size at which a word had to be cut.
  bool brokeWord = false;
  float widest = 0;
};

// Breaks greedily for one size. It remembers the last allowed break and, when a cluster crosses
// maxWidth, ends the line there, or inside the word if there is none. With ten pixels a character
// and maxWidth 50, "abc defg" overflows at e, so the first line is "abc", 30 wide, and the second
// "defg", 40 wide. A paragraph gives at least one line, even when empty.
Lines BreakLines(const Shaped& shaped, float size, float maxWidth, bool wrap) {
  Lines out;
  for (size_t pi = 0; pi < shaped.paragraphs.size(); ++pi) {
    const Paragraph& p = shaped.paragraphs[pi];
    const uint32_t n = static_cast<uint32_t>(p.codepoints.size());
    std::vector<float> prefix(n + 1, 0);
    // prefix[i] is the width in pixels of all that precedes code point i, so the width of a line
    // is one subtraction.
    for (uint32_t i = 0; i < n; ++i) prefix[i + 1] = prefix[i] + p.advance[i] * size;
    auto emit = [&](uint32_t start, uint32_t end) {
      uint32_t visible = end;
      while (visible > start && IsBreakingSpace(p.codepoints[visible - 1])) --visible;
      const float width = prefix[visible] - prefix[start];
      out.lines.push_back({pi, start, visible, end, width});
      out.widest = std::max(out.widest, width);
    };
    uint32_t lineStart = 0;
    if (wrap) {
      uint32_t lastBreak = 0;
      for (uint32_t i = 0; i < n; ++i) {
        if (p.breakBefore[i] && i > lineStart) lastBreak = i;
        // Spaces may hang past the edge, so they do not end a line themselves. Code points inside
        // a cluster were already measured with its first one.
        if (IsBreakingSpace(p.codepoints[i]) || !p.clusterStart[i]) continue;
        uint32_t clusterEnd = i + 1;
        while (clusterEnd < n && !p.clusterStart[clusterEnd]) ++clusterEnd;
        // The hundredth of a pixel absorbs float rounding, so text does not wrap in a rectangle
        // exactly as wide as itself. Measure and Fits allow the same.
        if (prefix[clusterEnd] - prefix[lineStart] <= maxWidth + 0.01f) continue;
        if (lastBreak > lineStart) {
          emit(lineStart, lastBreak);
          lineStart = lastBreak;
        } else if (i > lineStart) {
          emit(lineStart, i);  // a word wider than the line
          lineStart = i;
          out.brokeWord = true;
        } else {
          continue;  // one character wider than the line stands alone
        }
        // lineStart is at least 1 after either break, so this does not drop below zero, and the
        // loop's increment lands on lineStart. Each break moves lineStart forward, so the scan
        // ends.
        i = lineStart - 1;  // measure again from the new line's start
        lastBreak = 0;
      }
    }
    emit(lineStart, n);
  }
  return out;
}

struct Block {
  float lineHeight = 0, ascent = 0, descent = 0;  // pixels; descent is negative
  size_t shown = 0;                                // lines that fit
  float height = 0;                                // of every line
};

// Works out the block's height and how many lines to show. The first line takes ascent to descent
// and each further one adds lineHeight, so line gap and spacing do not affect a single line. With
// ascender 0.8, descender -0.2, no gap, size 20 and spacing 1, three lines are 20 + 2 * 20 = 60
// high; a rectangle of 50 shows two of them when truncating.
Block Measure(const Shaped& shaped, const Lines& lines, float size, float lineSpacing, float rectHeight,
              bool truncate) {
  Block block;
  block.ascent = shaped.ascender * size;
  block.descent = shaped.descender * size;
  block.lineHeight = (shaped.ascender - shaped.descender + shaped.lineGap) * size * lineSpacing;
  auto heightOf = [&](size_t count) {
    return count ? block.ascent - block.descent + static_cast<float>(count - 1) * block.lineHeight : 0.0f;
  };
  block.height = heightOf(lines.lines.size());
  block.shown = lines.lines.size();
  if (truncate)
    while (block.shown && heightOf(block.shown) > rectHeight + 0.01f) --block.shown;
  return block;
}

// Counts the lines a truncation would drop too, since block.height covers them all. Best fit
// therefore shrinks the text before any line is lost.
bool Fits(const Lines& lines, const Block& block, float width, float height) {
  return !lines.brokeWord && lines.widest <= width + 0.01f && block.height <= height + 0.01f;
}

// --- Glyphs in the atlas ---------------------------------------------------------------

struct AtlasGlyph {
  GlyphAtlas::Region region;
  int left = 0, top = 0;
};

// The pixel size is part of the key, so the same glyph at 14 and 15 pixels takes two places in the
// atlas.
struct GlyphKey {
  uint64_t face = 0;
  uint32_t glyph = 0;
  int size = 0;
  friend bool operator==(const GlyphKey&, const GlyphKey&) = default;
};
// Only picks a bucket. Equality compares all three fields, so a collision costs time and does not
// give a wrong glyph.
struct GlyphKeyHash {
  size_t operator()(const GlyphKey& k) const {
    return std::hash<uint64_t>()(k.face * 0x9E3779B97F4A7C15ull ^ (uint64_t{k.glyph} << 12) ^ uint64_t(k.size));
  }
};

// --- The cache -----------------------------------------------------------------------------

struct CacheEntry {
  size_t hash = 0;
  std::string text;
  TextStyle style;  // with the font as an address and id only (below): the cache keeps no font alive
  // Compared but never followed, as the font may be gone by then. The id tells it from a later
  // font at the same address.
  const Font* font = nullptr;
  int32_t fontId = 0;
  float width = 0, height = 0;
  // The atlas's layoutEpoch() once the mesh was made; its texture coordinates hold only while the
  // two agree.
  uint64_t epoch = 0;
  TextMesh mesh;
};

constexpr size_t kCacheCapacity = 1024;

// State shared by all layouts. glyphs records places in atlas, so the two must be cleared
// together. byHash holds one iterator for each node of recent, so whatever is added to or removed
// from one must be matched in the other.
struct TextSystem {
  GlyphAtlas atlas;
  hb_buffer_t* shaping = hb_buffer_create();  // reused for every run
  std::unordered_map<GlyphKey, AtlasGlyph, GlyphKeyHash> glyphs;
  std::list<CacheEntry> recent;  // most recently used first
  std::unordered_map<size_t, std::list<CacheEntry>::iterator> byHash;
  TextLayoutStats stats;
};

TextSystem& System() {
  static TextSystem* system = new TextSystem();  // the atlas lives until exit; renderers hold its address
  return *system;
}

// Nullptr when the atlas is full; the caller clears it and lays out again.
const AtlasGlyph* GlyphFor(TextSystem& system, FontFace& face, uint32_t glyph, int size, bool& full) {
  // Looks the glyph up and, on a miss, renders it, packs it into the atlas and records it. The
  // map's nodes do not move when it grows, so the returned pointer holds until glyphs is cleared.
  const GlyphKey key{face.serial(), glyph, size};
  if (auto found = system.glyphs.find(key); found != system.glyphs.end()) return &found->second;
  AtlasGlyph made;
  FT_Bitmap bitmap{};
  // A glyph without a picture, such as a space, or one that failed to render is still recorded, so
  // it is not tried again. Its advance moves the pen in Emit all the same.
  if (face.Render(glyph, size, bitmap, made.left, made.top) && bitmap.width > 0 && bitmap.rows > 0) {
    const int w = static_cast<int>(bitmap.width), h = static_cast<int>(bitmap.rows);
    std::vector<uint8_t> expanded;
    const uint8_t* rows = bitmap.buffer;
    int pitch = bitmap.pitch;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) {  // one bit a pixel (some hinted or bitmap glyphs)
      expanded.resize(static_cast<size_t>(w) * h);
      for (int y = 0; y < h; ++y) {
        const uint8_t* row = bitmap.pitch < 0 ? bitmap.buffer + (h - 1 - y) * -bitmap.pitch : bitmap.buffer + y * bitmap.pitch;
        // The leftmost pixel is the highest bit: x = 3 reads bit 4 of the row's first byte. A set
        // bit becomes 255, and pixel modes other than mono come out blank.
        for (int x = 0; x < w; ++x)
          expanded[static_cast<size_t>(y) * w + x] =
              bitmap.pixel_mode == FT_PIXEL_MODE_MONO ? ((row[x / 8] >> (7 - x % 8)) & 1) * 255 : 0;
      }
      rows = expanded.data();
      pitch = w;
    } else if (pitch < 0) {
      // pitch stays negative, so rows + y * pitch is still row y counted from the top.
      rows = bitmap.buffer + static_cast<ptrdiff_t>(h - 1) * -pitch;  // bottom-up: the top row is last
    }
    auto region = system.atlas.Add(w, h, rows, pitch);
    if (!region) {
      // Too big for any atlas: the glyph draws as nothing. Else the atlas is full.
      if (w + 2 < GlyphAtlas::kMaxSize && h + 2 < GlyphAtlas::kMaxSize) {
        // Nothing is recorded here, so the glyph is rendered again after the atlas has been
        // cleared.
        full = true;
        return nullptr;
      }
      made.region = {};
    } else {
      made.region = *region;
    }
    ++system.stats.glyphsRasterised;
  }
  return &system.glyphs.emplace(key, made).first->second;
}

// The quads and lines of `shaped` at one size; false when the atlas filled up on the way.
bool Emit(TextSystem& system, const Shaped& shaped, const Lines& lines, const Block& block, int size,
          const TextStyle& style, float width, float height, TextMesh& mesh) {
  // An attempt that ran out of atlas leaves part of a mesh behind, and Layout passes the same mesh
  // in again.
  mesh.quads.clear();
  mesh.lines.clear();
  const int anchor = std::clamp(static_cast<int>(style.alignment), 0, 8);
  // Anchors are numbered row by row, three to a row: MiddleRight is 5, hence column 2 and row 1.
  const int column = anchor % 3, row = anchor / 3;
  const float shownHeight =
      block.shown ? block.ascent - block.descent + static_cast<float>(block.shown - 1) * block.lineHeight : 0;
  // y points up and the block hangs down from blockTop. A block 20 high in a rectangle of 50
  // starts at 50, 35 or 20 for upper, middle and lower; in the middle it spans 35 to 15.
  const float blockTop = row == 0 ? height : row == 1 ? (height + shownHeight) / 2 : shownHeight;
  struct Pixels {
    int x, y, w, h;
  };
  // The atlas rectangle of each quad, index for index, kept in pixels until the atlas's size is
  // settled.
  std::vector<Pixels> pixels;
  bool full = false;
  for (size_t li = 0; li < block.shown; ++li) {
    const LineRange& line = lines.lines[li];
    const Paragraph& p = shaped.paragraphs[line.paragraph];
    // Each baseline is rounded from its exact position, so rounding does not add up from line to
    // line.
    const float baseline = std::round(blockTop - block.ascent - static_cast<float>(li) * block.lineHeight);
    const float left = column == 0 ? 0 : column == 1 ? (width - line.width) / 2 : width - line.width;
    float pen = std::round(left);
    TextLine& out = mesh.lines.emplace_back();
    out.left = pen;
    out.right = pen + line.width;
    out.baseline = baseline;
    out.top = baseline + block.ascent;
    out.bottom = baseline + block.descent;
    out.firstByte = shaped.offsets[p.firstCodepoint + line.start];
    // Reaches to rangeEnd, so the trailing spaces count among the line's bytes although they are
    // left out of its width. The newline itself belongs to no line.
    out.byteCount = shaped.offsets[p.firstCodepoint + line.rangeEnd] - out.firstByte;
    // The line's runs in visual order: reverse every stretch at each level from the highest down to 1.
    std::vector<size_t> order;
    int highest = 0;
    for (size_t r = 0; r < p.runs.size(); ++r)
      if (p.runs[r].end > line.start && p.runs[r].start < line.end) {
        order.push_back(r);
        highest = std::max(highest, p.runs[r].level);
      }
    // For runs at levels 0 1 2 1 0, the pass for 2 turns round a single run and the pass for 1 the
    // middle three, giving the order 0 3 2 1 4. Glyphs inside a run are not reversed, as HarfBuzz
    // already returns them from left to right.
    for (int level = highest; level >= 1; --level)
      for (size_t i = 0; i < order.size();) {
        if (p.runs[order[i]].level < level) {
          ++i;
          continue;
        }
        size_t end = i;
        while (end < order.size() && p.runs[order[end]].level >= level) ++end;
        std::reverse(order.begin() + static_cast<ptrdiff_t>(i), order.begin() + static_cast<ptrdiff_t>(end));
        i = end;
      }
    for (size_t r : order)
      for (const ShapedGlyph& g : p.glyphs[r]) {
        // A run can spread over several lines, so glyphs of other lines are skipped, as are those
        // of the trailing spaces past line.end.
        if (g.cluster < line.start || g.cluster >= line.end) continue;
        const AtlasGlyph* atlasGlyph = GlyphFor(system, *g.face, g.glyph, size, full);
        if (full) return false;
        if (atlasGlyph->region.width > 0) {
          // Only the quad is rounded to whole pixels. pen keeps its fraction, so the error does
          // not build up along the line.
          const float x0 = std::round(pen + g.xOffset * static_cast<float>(size)) + static_cast<float>(atlasGlyph->left);
          const float y1 = baseline + std::round(g.yOffset * static_cast<float>(size)) + static_cast<float>(atlasGlyph->top);
          const auto& region = atlasGlyph->region;
          mesh.quads.push_back({x0, y1 - static_cast<float>(region.height), x0 + static_cast<float>(region.width), y1});
          pixels.push_back({region.x, region.y, region.width, region.height});
        }
        pen += g.advance * static_cast<float>(size);
      }
  }
  // Texture coordinates last: the atlas may have grown while the glyphs went in.
  const float w = static_cast<float>(system.atlas.width()), h = static_cast<float>(system.atlas.height());
  for (size_t i = 0; i < mesh.quads.size(); ++i) {
    GlyphQuad& q = mesh.quads[i];
    q.u0 = static_cast<float>(pixels[i].x) / w;
    q.u1 = static_cast<float>(pixels[i].x + pixels[i].w) / w;
    // Atlas rows count downwards while y counts upwards, so the quad's lower edge takes the
    // region's bottom.
    q.v0 = static_cast<float>(pixels[i].y + pixels[i].h) / h;
    q.v1 = static_cast<float>(pixels[i].y) / h;
  }
  return true;
}

// Shapes once, settles the size, then breaks, measures and emits at that size. Without a font the
// mesh comes back with its atlas and size set but no quads or lines.
TextMesh Layout(TextSystem& system, const TextStyle& style, std::string_view utf8, float width, float height) {
  TextMesh mesh;
  mesh.atlas = &system.atlas;
  const bool wrap = style.horizontalOverflow != HorizontalWrapMode::Overflow;
  const bool truncate = style.verticalOverflow != VerticalWrapMode::Overflow;
  const float lineSpacing = std::isfinite(style.lineSpacing) ? style.lineSpacing : 1.0f;
  int size = std::clamp(style.size, 1, kMaxTextSize);
  const Shaped shaped = Shape(style, utf8, system.shaping);
  if (style.bestFit) {
    // The two limits may be given in either order.
    const int low = std::clamp(std::min(style.bestFitMinSize, style.bestFitMaxSize), 1, kMaxTextSize);
    const int high = std::clamp(std::max(style.bestFitMinSize, style.bestFitMaxSize), 1, kMaxTextSize);
    auto fits = [&](int s) {
      const Lines lines = BreakLines(shaped, static_cast<float>(s), width, wrap);
      return Fits(lines, Measure(shaped, lines, static_cast<float>(s), lineSpacing, height, truncate), width, height);
    };
    // The largest size that fits: fitting only gets easier as the size shrinks.
    int lo = low, hi = high;
    // Stays in force when no size fits. From 10 to 40 the first try is 25, then 33 if that fits or
    // 17 if not, at most five tries in all. Empty text fits at each try and ends at the upper
    // limit.
    size = low;
    while (lo <= hi) {
      const int mid = lo + (hi - lo) / 2;
      if (fits(mid)) {
        size = mid;
        lo = mid + 1;
      } else {
        hi = mid - 1;
      }
    }
  }
  mesh.size = size;
  if (!shaped.any) return mesh;
  const Lines lines = BreakLines(shaped, static_cast<float>(size), width, wrap);
  const Block block = Measure(shaped, lines, static_cast<float>(size), lineSpacing, height, truncate);
  mesh.width = lines.widest;
  mesh.height = block.height;
  if (!Emit(system, shaped, lines, block, size, style, width, height, mesh)) {
    // The atlas is full of glyphs of other texts: start it again with this one's.
    system.atlas.Clear();
    // Must go together with the atlas, or old entries would point at places since given to other
    // glyphs. The lines and the block hold no atlas positions, so they are used again as they are.
    system.glyphs.clear();
    Emit(system, shaped, lines, block, size, style, width, height, mesh);
  }
  return mesh;
}

// Covers the font, text, style and rectangle size. A collision is settled by the full comparison
// in LayoutText, so a value missing here would cost cache hits, not correctness.
size_t HashOf(const TextStyle& s, std::string_view text, int32_t fontId, float width, float height) {
  size_t h = std::hash<std::string_view>()(text);
  auto mix = [&h](size_t v) { h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2); };
  mix(std::hash<const void*>()(s.font.get()));
  mix(static_cast<size_t>(fontId));
  mix(static_cast<size_t>(s.size));
  mix(static_cast<size_t>(s.alignment));
  mix(static_cast<size_t>(s.horizontalOverflow) << 1 | static_cast<size_t>(s.verticalOverflow));
  mix(static_cast<size_t>(s.bestFit) << 40 ^ static_cast<size_t>(s.bestFitMinSize) << 20 ^
      static_cast<size_t>(s.bestFitMaxSize));
  mix(std::hash<float>()(s.lineSpacing));
  mix(std::hash<float>()(width));
  mix(std::hash<float>()(height));
  return h;
}

// Leaves out the font, which a cache entry stores as null; LayoutText compares its address and id
// instead. A new field of TextStyle must be added here, or texts that differ only in it would
// share a mesh.
bool SameStyle(const TextStyle& a, const TextStyle& b) {
  return a.size == b.size && a.alignment == b.alignment && a.horizontalOverflow == b.horizontalOverflow &&
         a.verticalOverflow == b.verticalOverflow && a.bestFit == b.bestFit && a.bestFitMinSize == b.bestFitMinSize &&
         a.bestFitMaxSize == b.bestFitMaxSize && a.lineSpacing == b.lineSpacing;
}

}  // namespace

// Answers from the cache when the epoch and all inputs agree, and otherwise lays the text out and
// stores a copy. A side of the rectangle that is negative or not finite counts as 0, before
// hashing, so such rectangles share an entry.
TextMesh LayoutText(const TextStyle& style, std::string_view utf8, const Rect& rect) {
  TextSystem& system = System();
  const float width = std::isfinite(rect.width) ? std::max(rect.width, 0.0f) : 0.0f;
  const float height = std::isfinite(rect.height) ? std::max(rect.height, 0.0f) : 0.0f;
  const int32_t fontId = style.font ? style.font->GetInstanceID() : 0;
  const size_t hash = HashOf(style, utf8, fontId, width, height);
  if (auto found = system.byHash.find(hash); found != system.byHash.end()) {
    CacheEntry& entry = *found->second;
    if (entry.epoch == system.atlas.layoutEpoch() && entry.font == style.font.get() && entry.fontId == fontId &&
        entry.width == width && entry.height == height && entry.text == utf8 && SameStyle(entry.style, style)) {
      // splice relinks the node without copying it, so the iterator kept in byHash stays valid.
      system.recent.splice(system.recent.begin(), system.recent, found->second);
      ++system.stats.cacheHits;
      return entry.mesh;
    }
    // Either the atlas changed or another request has the same hash; a hash keeps one entry, so
    // the old one makes way. The list comes first because found holds the iterator into it.
    system.recent.erase(found->second);
    system.byHash.erase(found);
  }
  ++system.stats.layouts;
  TextMesh mesh = Layout(system, style, utf8, width, height);
  CacheEntry entry;
  entry.hash = hash;
  entry.text = std::string(utf8);
  entry.style = style;
  entry.style.font = nullptr;
  entry.font = style.font.get();
  entry.fontId = fontId;
  entry.width = width;
  entry.height = height;
  // Read after Layout, which may itself grow or clear the atlas; an epoch taken earlier would make
  // the new entry stale at once.
  entry.epoch = system.atlas.layoutEpoch();
  entry.mesh = mesh;
  system.recent.push_front(std::move(entry));
  system.byHash[hash] = system.recent.begin();
  if (system.recent.size() > kCacheCapacity) {
    // The stored hash leads from the oldest entry back to its place in the map. The map must be
    // updated first, while the entry still exists.
    system.byHash.erase(system.recent.back().hash);
    system.recent.pop_back();
  }
  return mesh;
}

const GlyphAtlas& SharedGlyphAtlas() { return System().atlas; }

// Returns a copy, so the caller's numbers do not change with later layouts.
TextLayoutStats GetTextLayoutStats() { return System().stats; }

}  // namespace Engine
