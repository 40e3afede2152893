/*
 * Holds a block of bytes that stays as Create received it, given out by reference or as text.
 */
#pragma once
// A text resource: bytes, readable as UTF-8 text.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/AssetType.h"
#include "engine/scene/Object.h"

namespace Engine {

class TextAsset final : public Object {
 public:
  static constexpr AssetType kAssetType = AssetType::Text;
  static std::shared_ptr<TextAsset> Create(std::string name, std::vector<uint8_t> bytes);

  const std::vector<uint8_t>& bytes() const { return bytes_; }
  // Copies the bytes on each call, zero bytes included, and does not check that they are UTF-8.
  std::string text() const { return std::string(bytes_.begin(), bytes_.end()); }

 private:
  TextAsset() : Object(IdSpace::Asset) {}
  std::vector<uint8_t> bytes_;
};

}  // namespace Engine
