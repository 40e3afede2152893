#pragma once
// Per-asset compression inside bundles. An asset is compressed alone, as one
// zstd frame, so a bundle keeps its random access: taking an asset reads and
// unpacks only that asset.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace Engine {

// How an asset's bytes are stored in its bundle (the value in the bundle table).
enum class AssetEncoding : uint8_t { Stored = 0, Zstd = 1 };

// The largest asset that unpacking will allocate for; a table that declares more is damage.
inline constexpr uint64_t kMaxUnpackedAssetLength = uint64_t{1} << 30;

// The bytes as one zstd frame at `level`, or nullopt when that would save less
// than a twentieth (already-compressed data such as PNG gains nothing).
std::optional<std::vector<uint8_t>> CompressAsset(std::span<const uint8_t> bytes, int level);

// Unpacks one zstd frame that must hold exactly `unpackedLength` bytes; nullopt
// with the reason in `error` for anything else (damage, a different length).
std::optional<std::vector<uint8_t>> UnpackAsset(std::span<const uint8_t> stored, uint64_t unpackedLength,
                                                std::string& error);

}  // namespace Engine
