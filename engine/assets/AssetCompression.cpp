/*
 * Wraps zstd for single assets in memory. Packing gives up when the gain is too small, and
 * unpacking trusts neither the table's length nor the frame's until they agree with what was
 * really unpacked.
 */
#include "engine/assets/AssetCompression.h"

#include <zstd.h>

namespace Engine {

std::optional<std::vector<uint8_t>> CompressAsset(std::span<const uint8_t> bytes, int level) {
  std::vector<uint8_t> out(ZSTD_compressBound(bytes.size()));
  const size_t written = ZSTD_compress(out.data(), out.size(), bytes.data(), bytes.size(), level);
  // For 1000 bytes the limit is 1000 - 50 = 950: a frame of 950 is kept, one of 951 is refused.
  // Empty input has the limit 0, which no frame meets.
  if (ZSTD_isError(written) || written > bytes.size() - bytes.size() / 20) return std::nullopt;
  out.resize(written);
  out.shrink_to_fit();
  return out;
}

std::optional<std::vector<uint8_t>> UnpackAsset(std::span<const uint8_t> stored, uint64_t unpackedLength,
                                                std::string& error) {
  // Comes before the buffer is allocated, so a damaged length cannot ask for huge memory.
  if (unpackedLength > kMaxUnpackedAssetLength) {
    error = "its unpacked length " + std::to_string(unpackedLength) + " exceeds the limit of " +
            std::to_string(kMaxUnpackedAssetLength);
    return std::nullopt;
  }
  const unsigned long long declared = ZSTD_getFrameContentSize(stored.data(), stored.size());
  if (declared == ZSTD_CONTENTSIZE_ERROR) {
    error = "its bytes are not a zstd frame";
    return std::nullopt;
  }
  // A frame may leave out its content size; the comparison after unpacking then decides.
  if (declared != ZSTD_CONTENTSIZE_UNKNOWN && declared != unpackedLength) {
    error = "its zstd frame holds " + std::to_string(declared) + " bytes, the table says " +
            std::to_string(unpackedLength);
    return std::nullopt;
  }
  std::vector<uint8_t> out(unpackedLength);
  // The output buffer is exactly the declared length, so a frame that would
  // unpack to more stops with an error instead of growing.
  const size_t done = ZSTD_decompress(out.data(), out.size(), stored.data(), stored.size());
  if (ZSTD_isError(done)) {
    error = std::string("zstd: ") + ZSTD_getErrorName(done);
    return std::nullopt;
  }
  // Catches a frame that ends early, which zstd itself does not count as an error.
  if (done != unpackedLength) {
    error = "its zstd frame holds " + std::to_string(done) + " bytes, the table says " + std::to_string(unpackedLength);
    return std::nullopt;
  }
  return out;
}

}  // namespace Engine
