/*
 * Checks that bytes hold a TrueType or OpenType font and finds its family name, then keeps both in
 * a Font. ReadFamilyName goes from the optional collection header to the table directory, the name
 * table and its records, checking each range before reading it. FromBytes builds the object only
 * after that succeeds, so a refused font leaves just the error text.
 */
#include "engine/assets/Font.h"

#include <cstring>

#include "engine/platform/TextEncoding.h"

namespace Engine {
namespace {

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }  // fonts are big-endian
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
         static_cast<uint32_t>(p[3]);
}

// The offset is tested first so that the subtraction cannot wrap, and no sum is formed that could
// overflow. With 100 bytes, offset 90 and length 20 fail because only 10 remain.
bool Fits(std::span<const uint8_t> bytes, uint64_t offset, uint64_t length) {
  return offset <= bytes.size() && length <= bytes.size() - offset;
}

// An odd last byte is dropped, since it cannot form a UTF-16 unit.
std::string FromUtf16BE(const uint8_t* p, size_t length) {
  return Utf16BytesToUtf8({p, length & ~size_t{1}}, ByteOrder::BigEndian);
}

// Mac Roman's lower half is ASCII; the upper half is rare in family names and read as Latin-1.
std::string FromSingleByte(const uint8_t* p, size_t length) {
  std::string out;
  for (size_t i = 0; i < length; ++i) AppendUtf8(out, p[i]);
  return out;
}

}  // namespace

std::optional<std::string> Font::ReadFamilyName(std::span<const uint8_t> bytes, std::string& error) {
  if (bytes.size() < 12) {
    error = "too short to be a font";
    return std::nullopt;
  }
  uint64_t directory = 0;
  if (std::memcmp(bytes.data(), "ttcf", 4) == 0) {
    // A collection: the family of its first font.
    if (bytes.size() < 16 || U32(bytes.data() + 8) == 0) {
      error = "an empty font collection";
      return std::nullopt;
    }
    directory = U32(bytes.data() + 12);
    if (!Fits(bytes, directory, 12)) {
      error = "the collection's first font lies outside the bytes";
      return std::nullopt;
    }
  }
  // Twelve bytes are readable at directory in both cases: the size check covers offset 0, and Fits
  // covers a collection's font.
  const uint32_t version = U32(bytes.data() + directory);
  if (version != 0x00010000 && std::memcmp(bytes.data() + directory, "OTTO", 4) != 0 &&
      std::memcmp(bytes.data() + directory, "true", 4) != 0) {
    error = "not a TrueType or OpenType font";
    return std::nullopt;
  }
  const uint16_t tableCount = U16(bytes.data() + directory + 4);
  // Records of 16 bytes follow the 12-byte header, so 10 tables at directory 0 need 172 bytes.
  if (tableCount == 0 || !Fits(bytes, directory + 12, uint64_t{tableCount} * 16)) {
    error = "the table directory does not fit in the bytes";
    return std::nullopt;
  }
  const uint8_t* names = nullptr;
  uint64_t namesLength = 0;
  for (uint16_t i = 0; i < tableCount; ++i) {
    const uint8_t* record = bytes.data() + directory + 12 + i * 16;
    const uint32_t offset = U32(record + 8);
    const uint32_t length = U32(record + 12);
    // Table offsets count from the start of the bytes, even inside a collection. The loop does not
    // stop at the name table, so one bad range in any table refuses the font.
    if (!Fits(bytes, offset, length)) {
      error = "table '" + std::string(reinterpret_cast<const char*>(record), 4) + "' lies outside the bytes";
      return std::nullopt;
    }
    if (std::memcmp(record, "name", 4) == 0) {
      names = bytes.data() + offset;
      namesLength = length;
    }
  }
  // Having no name table is not an error, so this returns an empty string rather than nullopt.
  if (!names) return std::string();
  if (namesLength < 6) {
    error = "the name table is too short";
    return std::nullopt;
  }
  const uint16_t count = U16(names + 2);
  const uint16_t storage = U16(names + 4);
  if (6 + uint64_t{count} * 12 > namesLength || storage > namesLength) {
    error = "the name table's records do not fit in it";
    return std::nullopt;
  }
  // The best family record: Windows Unicode English, then any Windows
  // Unicode, then Unicode platform, then Macintosh Roman.
  int bestRank = 0;
  std::string best;
  for (uint16_t i = 0; i < count; ++i) {
    const uint8_t* record = names + 6 + i * 12;
    const uint16_t platform = U16(record), encoding = U16(record + 2), language = U16(record + 4),
                   nameId = U16(record + 6), length = U16(record + 8), offset = U16(record + 10);
    // Name id 1 is the font family.
    if (nameId != 1) continue;
    if (uint64_t{storage} + offset + length > namesLength) continue;  // a damaged record: look for another
    int rank = 0;
    // Language 0x409 is US English. Platforms or encodings not listed here keep rank 0 and are
    // skipped below.
    if (platform == 3 && (encoding == 1 || encoding == 10)) rank = language == 0x409 ? 4 : 3;
    else if (platform == 0) rank = 2;
    else if (platform == 1 && encoding == 0) rank = 1;
    // Among records of equal rank the first one wins, even if its text is empty.
    if (rank <= bestRank) continue;
    const uint8_t* text = names + storage + offset;
    best = rank == 1 ? FromSingleByte(text, length) : FromUtf16BE(text, length);
    bestRank = rank;
  }
  return best;
}

std::shared_ptr<Font> Font::FromBytes(std::vector<uint8_t> bytes, std::string name, std::string& error) {
  auto family = ReadFamilyName(bytes, error);
  // Only nullopt refuses the font; an empty family name passes.
  if (!family) return nullptr;
  std::shared_ptr<Font> font(new Font());
  font->name = std::move(name);
  font->bytes_ = std::move(bytes);
  font->familyName_ = std::move(*family);
  return font;
}

}  // namespace Engine
