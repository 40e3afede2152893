#pragma once
// Writes describe files, the scrambled index beside each packed data file that
// AssetCollection reads (the byte layout is described in core/AssetCollection.h).
//
// The release packer writes one per data file, with a fresh per-file key and the
// first key of the settings (AssetCollection::FirstKey()); tests build their
// fixtures the same way. The JSON text is the compact form of AssetDescribeList
// and starts with "{" exactly, as the reader requires.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/AssetCollection.h"

namespace Velmora::Tools {

// The whole describe file for `items`, in order (a later item of the same name
// wins when read). The per-file key must be 1 to 255 bytes and the first key not
// empty: std::invalid_argument otherwise. A bundle name that is not valid UTF-8
// throws nlohmann::json::type_error.
[[nodiscard]] std::vector<uint8_t> EncodeDescribeFile(const std::vector<Core::AssetDescribeItem>& items,
                                                      std::span<const uint8_t> perFileKey,
                                                      std::span<const uint8_t> firstKey);

// A random per-file key of `length` bytes (1 to 255, std::invalid_argument
// otherwise) from the crypto library's generator; std::runtime_error if it fails.
[[nodiscard]] std::vector<uint8_t> FreshDescribeKey(size_t length = 16);

}  // namespace Velmora::Tools
