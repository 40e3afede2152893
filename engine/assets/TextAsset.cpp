/*
 * Builds a text asset by taking over the given name and bytes, unchecked.
 */
#include "engine/assets/TextAsset.h"

namespace Engine {

std::shared_ptr<TextAsset> TextAsset::Create(std::string name, std::vector<uint8_t> bytes) {
  std::shared_ptr<TextAsset> asset(new TextAsset());
  asset->name = std::move(name);
  asset->bytes_ = std::move(bytes);
  return asset;
}

}  // namespace Engine
