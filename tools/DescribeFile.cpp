/*
 * Builds describe files in memory and makes the random keys for them. A file is one length byte,
 * the per-file key XORed with the first key, then the JSON text XORed with the per-file key, so a
 * reader holding the first key recovers the rest in that order.
 */
#include "tools/DescribeFile.h"

#include <openssl/err.h>
#include <openssl/rand.h>

#include <limits>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "core/utils/HashUtil.h"

namespace Velmora::Tools {
namespace {

// The key length is stored in one byte, and a zero-length key would leave the text readable.
void CheckKeyLength(size_t length, const char* what) {
  if (length == 0 || length > std::numeric_limits<uint8_t>::max())
    throw std::invalid_argument(std::string(what) + " must be 1 to 255 bytes, not " + std::to_string(length));
}

}  // namespace

std::vector<uint8_t> EncodeDescribeFile(const std::vector<Core::AssetDescribeItem>& items,
                                        std::span<const uint8_t> perFileKey,
                                        std::span<const uint8_t> firstKey) {
  CheckKeyLength(perFileKey.size(), "EncodeDescribeFile: the per-file key");
  if (firstKey.empty()) throw std::invalid_argument("EncodeDescribeFile: the first key is empty");

  const std::string text = nlohmann::json(Core::AssetDescribeList{items}).dump();

  std::vector<uint8_t> file;
  file.reserve(1 + perFileKey.size() + text.size());
  file.push_back(static_cast<uint8_t>(perFileKey.size()));
  file.insert(file.end(), perFileKey.begin(), perFileKey.end());
  file.insert(file.end(), text.begin(), text.end());

  const std::span<uint8_t> all(file);
  // With a 16-byte key this covers bytes 1 to 16 and the text starts at 17. The text is XORed with
  // the caller's plain key, not with the copy just scrambled in the file.
  Utils::HashUtil::XOR(all.subspan(1, perFileKey.size()), firstKey);
  Utils::HashUtil::XOR(all.subspan(1 + perFileKey.size()), perFileKey);  // the key restarts for the text
  return file;
}

std::vector<uint8_t> FreshDescribeKey(size_t length) {
  CheckKeyLength(length, "FreshDescribeKey: the key");
  std::vector<uint8_t> key(length);
  if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1) {
    char reason[256] = "unknown error";
    // An empty queue gives code 0 and keeps the default text. Clearing the queue afterwards drops
    // entries that a later OpenSSL call on this thread could mistake for its own.
    if (unsigned long code = ERR_get_error()) ERR_error_string_n(code, reason, sizeof reason);
    ERR_clear_error();
    throw std::runtime_error(std::string("FreshDescribeKey: RAND_bytes failed: ") + reason);
  }
  return key;
}

}  // namespace Velmora::Tools
