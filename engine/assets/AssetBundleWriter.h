#pragma once
// Writes the bundle format that AssetBundle reads (see AssetBundle.h). The
// packer and the tests build every bundle through it.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/assets/AssetCompression.h"
#include "engine/assets/AssetType.h"

namespace Engine {

class AssetBundleWriter {
 public:
  explicit AssetBundleWriter(std::string bundleName) : bundleName_(std::move(bundleName)) {}

  // zstd's level for compressed assets: near its best ratio, and unpacking
  // costs the same at every level.
  static constexpr int kCompressionLevel = 15;

  // Adds an asset; its bytes are the stored form of its type (PNG for a texture,
  // JSON for a sprite, ...). With AssetEncoding::Zstd the asset is stored
  // compressed when that saves at least a twentieth, and as it is otherwise.
  AssetBundleWriter& Add(std::string assetName, AssetType type, std::vector<uint8_t> bytes,
                         AssetEncoding encoding = AssetEncoding::Stored);
  AssetBundleWriter& Add(std::string assetName, AssetType type, std::string_view text,
                         AssetEncoding encoding = AssetEncoding::Stored);

  // The whole bundle: version 1 when no asset is compressed, else version 2.
  std::vector<uint8_t> Write() const;

  // What compression did: the assets stored compressed, their own length and
  // the length they take in the bundle.
  struct CompressionReport {
    size_t assets = 0;
    uint64_t unpackedBytes = 0;
    uint64_t storedBytes = 0;
  };
  const CompressionReport& compression() const { return compression_; }

 private:
  struct Pending {
    std::string name;
    AssetType type;
    std::vector<uint8_t> bytes;  // as stored
    AssetEncoding encoding;
    uint64_t unpackedLength;
  };
  CompressionReport compression_;
  std::string bundleName_;
  std::vector<Pending> assets_;
};

}  // namespace Engine
