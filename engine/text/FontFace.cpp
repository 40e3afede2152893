/*
 * Opens fonts with FreeType and HarfBuzz over one shared byte buffer, and picks which opened font
 * serves a character. FontChain::For opens the asset's font, or the default font if there is none
 * or it is refused; FaceFor then tries the chain character by character. Opening is lazy, and the
 * outcome is remembered even when it is a failure, so a bad font is neither reopened nor logged
 * again. The library and the fallback fonts share process-wide state that is never freed.
 */
#include "engine/text/FontFace.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "engine/assets/Font.h"
#include "engine/scene/Log.h"

namespace Engine {
namespace {

// FreeType's own messages, from its list of errors (FT_Error_String is empty
// unless the library was built with them).
#undef FTERRORS_H_
// Including the error header again with these macros makes it expand to the table's initialiser,
// one {code, text} pair per error. The include guard is undefined above so that the second include
// has an effect.
#define FT_ERRORDEF(e, v, s) {v, s},
#define FT_ERROR_START_LIST {
#define FT_ERROR_END_LIST }
struct FreeTypeMessage {
  int code;
  const char* text;
};
constexpr FreeTypeMessage kFreeTypeMessages[] =
#include FT_ERRORS_H
    ;

std::string FreeTypeError(FT_Error error) {
  // An FT_Error may carry the number of the failing module in its upper bits; FT_ERROR_BASE
  // removes it so the code matches the table.
  for (const FreeTypeMessage& message : kFreeTypeMessages)
    if (message.code == FT_ERROR_BASE(error)) return message.text;
  return "FreeType error " + std::to_string(error);
}

FT_Library Library() {
  // Process-wide, never freed: faces may be opened until exit.
  static FT_Library library = [] {
    FT_Library made = nullptr;
    if (FT_Error error = FT_Init_FreeType(&made)) Log::Error("Text: FreeType does not start: " + FreeTypeError(error));
    return made;
  }();
  return library;
}

// A fallback font read from a file; opened once, kept until exit.
struct FileFace {
  explicit FileFace(const char* path) : path(path) {}
  const char* path;
  bool tried = false;
  // The open face reads from this buffer without a copy, so it must not change after Get has
  // filled it.
  std::vector<uint8_t> bytes;
  std::unique_ptr<FontFace> face;

  FontFace* Get() {
    if (tried) return face.get();
    // Set before the attempt, so a failure counts as tried and later calls return nullptr at once.
    tried = true;
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // A file that does not open yields no bytes, so the emptiness test covers it as well.
    std::string error = in.bad() || bytes.empty() ? "the file cannot be read" : "";
    if (error.empty()) face = FontFace::Open(bytes, error);
    if (!face) Log::Error(std::string("Text: the fallback font ") + path + " cannot be used: " + error);
    return face.get();
  }
};

// A Font asset's face, kept in the font itself: it goes when the font goes.
struct AssetFace {
  std::unique_ptr<FontFace> face;  // nullptr: refused (logged once)
};

FontFace* OpenAsset(const Font& font) {
  std::shared_ptr<void>& slot = font.textFace();
  // The slot is filled for a refused font too, with a null face inside. An empty slot therefore
  // means "not tried yet", not "failed".
  if (!slot) {
    auto opened = std::make_shared<AssetFace>();
    std::string error;
    opened->face = FontFace::Open(font.bytes(), error);
    if (!opened->face)
      Log::Error("Text: the font '" + font.name + "' cannot be read by FreeType (" + error +
                 "); its text uses the fallback font");
    slot = opened;
  }
  return static_cast<AssetFace*>(slot.get())->face.get();
}

struct Registry {
  uint64_t nextSerial = 1;
  FileFace defaultFont = FileFace(kDefaultFontPath);
  FileFace cjkFont = FileFace(kCjkFontPath);
};

Registry& TheRegistry() {
  static Registry* registry = new Registry();  // faces stay open until exit
  return *registry;
}

}  // namespace

std::unique_ptr<FontFace> FontFace::Open(const std::vector<uint8_t>& bytes, std::string& error) {
  FT_Library library = Library();
  if (!library) {
    error = "FreeType did not start";
    return nullptr;
  }
  // From here on an early return destroys the partly built face, and the destructor skips whatever
  // is still null.
  std::unique_ptr<FontFace> face(new FontFace());
  if (FT_Error ft = FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face->face_)) {
    face->face_ = nullptr;
    error = FreeTypeError(ft);
    return nullptr;
  }
  if (!FT_IS_SCALABLE(face->face_)) {
    error = "a bitmap font without outlines";
    return nullptr;
  }
  // Read-only mode with no destroy callback: HarfBuzz refers to the caller's bytes and does not
  // free them.
  face->blob_ = hb_blob_create(reinterpret_cast<const char*>(bytes.data()), static_cast<unsigned>(bytes.size()),
                               HB_MEMORY_MODE_READONLY, nullptr, nullptr);
  // Index 0, as in the FreeType call above, so both libraries use the same font when the file is a
  // collection.
  face->hbFace_ = hb_face_create(face->blob_, 0);
  face->hbFont_ = hb_font_create(face->hbFace_);  // OpenType functions, scaled to font units
  const unsigned upem = hb_face_get_upem(face->hbFace_);
  face->unitsPerEm_ = static_cast<float>(upem ? upem : 1000);
  hb_font_extents_t extents{};
  hb_font_get_h_extents(face->hbFont_, &extents);
  face->ascender_ = static_cast<float>(extents.ascender);
  face->descender_ = static_cast<float>(extents.descender);
  face->lineGap_ = static_cast<float>(extents.line_gap);
  if (face->ascender_ <= face->descender_) {  // no usable metrics: FreeType's, else the em box
    // With 1000 units per em and no usable metrics in FreeType either, the line runs from 800
    // above the baseline to 200 below it.
    face->ascender_ = face->face_->ascender > face->face_->descender ? face->face_->ascender : 0.8f * face->unitsPerEm_;
    face->descender_ = face->face_->ascender > face->face_->descender ? face->face_->descender : -0.2f * face->unitsPerEm_;
  }
  face->serial_ = TheRegistry().nextSerial++;
  return face;
}

// Releases the HarfBuzz objects from the font down to the blob, each built on the next, then the
// FreeType face. The caller's bytes are left alone.
FontFace::~FontFace() {
  if (hbFont_) hb_font_destroy(hbFont_);
  if (hbFace_) hb_face_destroy(hbFace_);
  if (blob_) hb_blob_destroy(blob_);
  if (face_) FT_Done_Face(face_);
}

bool FontFace::HasGlyph(uint32_t codepoint) const {
  hb_codepoint_t glyph = 0;
  // Glyph 0 is the font's "missing character" shape, so it does not count as having the character.
  return hb_font_get_nominal_glyph(hbFont_, codepoint, &glyph) && glyph != 0;
}

bool FontFace::Render(uint32_t glyph, int pixelSize, FT_Bitmap& bitmap, int& left, int& top) {
  if (pixelSize != pixelSize_) {
    // The size is sticky in the FreeType face, so it is set only when it changes, and recorded
    // only after FreeType accepts it.
    if (FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(pixelSize))) return false;
    pixelSize_ = pixelSize;
  }
  // Light hinting snaps outlines vertically only, so advances stay HarfBuzz's.
  if (FT_Load_Glyph(face_, glyph, FT_LOAD_TARGET_LIGHT)) return false;
  if (FT_Render_Glyph(face_->glyph, FT_RENDER_MODE_LIGHT)) return false;
  // This copies the bitmap's description, not its pixels: the buffer belongs to the glyph slot and
  // the next Render on this face replaces it. Copy the rows out first.
  bitmap = face_->glyph->bitmap;
  left = face_->glyph->bitmap_left;
  top = face_->glyph->bitmap_top;
  return true;
}

FontChain FontChain::For(const std::shared_ptr<Font>& font) {
  Registry& registry = TheRegistry();
  FontChain chain;
  chain.own_ = font ? OpenAsset(*font) : nullptr;
  chain.primary_ = chain.own_ ? chain.own_ : registry.defaultFont.Get();
  return chain;
}

FontFace* FontChain::FaceFor(uint32_t codepoint) const {
  Registry& registry = TheRegistry();
  if (own_ && own_->HasGlyph(codepoint)) return own_;
  if (FontFace* face = registry.defaultFont.Get(); face && face->HasGlyph(codepoint)) return face;
  // Reached only when the earlier faces lack the character, so the CJK file is not read before it
  // is needed.
  if (FontFace* face = registry.cjkFont.Get(); face && face->HasGlyph(codepoint)) return face;
  // No face has the character, so the primary stands in with its missing-character glyph; this is
  // nullptr if no font opened.
  return primary_;
}

}  // namespace Engine
