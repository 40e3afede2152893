#pragma once
// Writes the bundle format that AssetBundle reads (see AssetBundle.h). The
// packer and the tests build every bundle through it.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/assets/AssetType.h"

namespace Engine {

class AssetBundleWriter {
 public:
  explicit AssetBundleWriter(std::string bundleName) : bundleName_(std::move(bundleName)) {}

  // Adds an asset; its bytes are the stored form of its type (PNG for a texture, JSON for a sprite, ...).
  AssetBundleWriter& Add(std::string assetName, AssetType type, std::vector<uint8_t> bytes);
  AssetBundleWriter& Add(std::string assetName, AssetType type, std::string_view text);

  // The whole bundle.
  std::vector<uint8_t> Write() const;

 private:
  struct Pending {
    std::string name;
    AssetType type;
    std::vector<uint8_t> bytes;
  };
  std::string bundleName_;
  std::vector<Pending> assets_;
};

}  // namespace Engine
