#pragma once
// A font: the bytes of a TrueType or OpenType file, kept as they are, and the
// family name read from the font's 'name' table.
//
// Reading checks the table directory and every offset it follows against the
// bytes; anything that does not fit refuses the font. A sound font without a
// family name (no 'name' table, or no family record) loads with an empty
// familyName.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/assets/AssetType.h"
#include "engine/scene/Object.h"

namespace Engine {

class Font final : public Object {
 public:
  static constexpr AssetType kAssetType = AssetType::Font;

  // nullptr with `error` set when the bytes are not a font.
  static std::shared_ptr<Font> FromBytes(std::vector<uint8_t> bytes, std::string name, std::string& error);

  const std::vector<uint8_t>& bytes() const { return bytes_; }
  const std::string& familyName() const { return familyName_; }  // UTF-8

  // The family name (name id 1) of a font's bytes; nullopt when the bytes are
  // not a font, "" when it names no family.
  static std::optional<std::string> ReadFamilyName(std::span<const uint8_t> bytes, std::string& error);

  // Where the text layer keeps what it opened from the bytes
  // (engine/text/FontFace.h), so that it goes with the font and the font is
  // not kept alive by it.
  std::shared_ptr<void>& textFace() const { return textFace_; }

 private:
  Font() : Object(IdSpace::Asset) {}
  std::vector<uint8_t> bytes_;
  std::string familyName_;
  mutable std::shared_ptr<void> textFace_;  // after bytes_, so released before the bytes it reads
};

}  // namespace Engine
