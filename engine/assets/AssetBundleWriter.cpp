/*
 * Collects assets in memory and lays them out as one bundle: a header, a table with one entry per
 * asset, then the asset bytes back to back. Add decides at once how an asset is stored, so by the
 * time Write runs each length is final and the offsets can be worked out before any data is
 * copied. Entries and data follow the order of the Add calls. Write changes no state, so it can be
 * called again after more assets are added.
 */
#include "engine/assets/AssetBundleWriter.h"

#include <stdexcept>

#include "engine/assets/AssetBundle.h"

namespace Engine {
namespace {

// Integers are written byte by byte, lowest first, so the result is little-endian on any host:
// 0x1234 gives 34 12.
void PutU16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutU64(std::vector<uint8_t>& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutName(std::vector<uint8_t>& out, const std::string& name) {
  // The length prefix is 16 bits wide; a longer name would be cut by the cast and shift everything
  // after it. For an asset name this throws from Write, not from Add.
  if (name.size() > UINT16_MAX) throw std::length_error("bundle and asset names are at most 65535 bytes: " + name.substr(0, 40) + "...");
  PutU16(out, static_cast<uint16_t>(name.size()));
  out.insert(out.end(), name.begin(), name.end());
}

}  // namespace

AssetBundleWriter& AssetBundleWriter::Add(std::string assetName, AssetType type, std::vector<uint8_t> bytes,
                                          AssetEncoding encoding) {
  // Taken before the bytes are moved away, since both branches record it.
  const uint64_t unpackedLength = bytes.size();
  if (encoding == AssetEncoding::Zstd) {
    // No result means the asset did not shrink enough; it then falls through and is stored as it
    // is, whatever encoding was asked for.
    if (auto packed = CompressAsset(bytes, kCompressionLevel)) {
      ++compression_.assets;
      compression_.unpackedBytes += unpackedLength;
      compression_.storedBytes += packed->size();
      assets_.push_back({std::move(assetName), type, std::move(*packed), AssetEncoding::Zstd, unpackedLength});
      return *this;
    }
  }
  assets_.push_back({std::move(assetName), type, std::move(bytes), AssetEncoding::Stored, unpackedLength});
  return *this;
}

AssetBundleWriter& AssetBundleWriter::Add(std::string assetName, AssetType type, std::string_view text,
                                          AssetEncoding encoding) {
  return Add(std::move(assetName), type, std::vector<uint8_t>(text.begin(), text.end()), encoding);
}

std::vector<uint8_t> AssetBundleWriter::Write() const {
  std::vector<uint8_t> table;
  PutName(table, bundleName_);
  PutU32(table, static_cast<uint32_t>(assets_.size()));
  // One compressed asset is enough to give every entry the two extra fields, so all entries of a
  // table have the same layout.
  const bool hasEncodings = compression_.assets > 0;
  uint64_t dataStart = AssetBundle::kHeaderSize + table.size();
  // Has to match the fields written in the loop below. An asset named "logo" takes 2 + 4 + 1 + 8 +
  // 8 = 23 bytes, or 32 with the encoding fields.
  for (const Pending& asset : assets_) dataStart += 2 + asset.name.size() + 1 + 8 + 8 + (hasEncodings ? 1 + 8 : 0);
  if (dataStart - AssetBundle::kHeaderSize > UINT32_MAX) throw std::length_error("bundle table larger than 4 GiB");

  // Offsets count from the start of the bundle, not from the start of the data.
  uint64_t offset = dataStart;
  for (const Pending& asset : assets_) {
    PutName(table, asset.name);
    table.push_back(static_cast<uint8_t>(asset.type));
    PutU64(table, offset);
    PutU64(table, asset.bytes.size());
    if (hasEncodings) {
      table.push_back(static_cast<uint8_t>(asset.encoding));
      PutU64(table, asset.unpackedLength);
    }
    offset += asset.bytes.size();
  }

  std::vector<uint8_t> out = {'V', 'M', 'A', 'B'};
  out.reserve(offset);
  PutU16(out, hasEncodings ? AssetBundle::kCompressedFormatVersion : AssetBundle::kFormatVersion);
  PutU16(out, 0);
  // After the loop, offset has moved past the last asset and is the length of the whole bundle.
  PutU64(out, offset);
  PutU32(out, static_cast<uint32_t>(table.size()));
  out.insert(out.end(), table.begin(), table.end());
  for (const Pending& asset : assets_) out.insert(out.end(), asset.bytes.begin(), asset.bytes.end());
  return out;
}

}  // namespace Engine
