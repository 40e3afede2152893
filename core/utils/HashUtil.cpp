#include "core/utils/HashUtil.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace Velmora::Utils {
namespace {

[[noreturn]] void CryptoFailure(const char* name, const char* step) {
  char reason[256] = "unknown error";
  if (unsigned long code = ERR_get_error()) ERR_error_string_n(code, reason, sizeof reason);
  ERR_clear_error();
  throw std::runtime_error(std::string(name) + ": " + step + " failed: " + reason);
}

// XORs `length` bytes of `pattern` into `target`, 64 bytes per step. The vector
// type lets the compiler use the widest registers it has; memcpy keeps the
// loads and stores legal at any alignment.
using Lane = uint8_t __attribute__((vector_size(16)));

inline void XorBlock(uint8_t* target, const uint8_t* pattern, size_t length) {
  size_t i = 0;
  for (; i + 64 <= length; i += 64) {
    Lane t[4], p[4];
    std::memcpy(t, target + i, 64);
    std::memcpy(p, pattern + i, 64);
    for (int k = 0; k < 4; ++k) t[k] ^= p[k];
    std::memcpy(target + i, t, 64);
  }
  for (; i + 16 <= length; i += 16) {
    Lane t, p;
    std::memcpy(&t, target + i, 16);
    std::memcpy(&p, pattern + i, 16);
    t ^= p;
    std::memcpy(target + i, &t, 16);
  }
  for (; i < length; ++i) target[i] ^= pattern[i];
}

}  // namespace

HashUtil::Digest::Digest(Kind kind)
    : name_(kind == Kind::MD5 ? "MD5Hash" : "SHA256Hash"), context_(EVP_MD_CTX_new()) {
  if (!context_) CryptoFailure(name_, "EVP_MD_CTX_new");
  if (EVP_DigestInit_ex(context_, kind == Kind::MD5 ? EVP_md5() : EVP_sha256(), nullptr) != 1) {
    EVP_MD_CTX_free(context_);  // the destructor does not run for a constructor that throws
    CryptoFailure(name_, "init");
  }
}

HashUtil::Digest::~Digest() { EVP_MD_CTX_free(context_); }

void HashUtil::Digest::Update(std::span<const uint8_t> bytes) {
  if (EVP_DigestUpdate(context_, bytes.data(), bytes.size()) != 1) CryptoFailure(name_, "update");
}

std::string HashUtil::Digest::HexFinal() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context_, digest, &length) != 1) CryptoFailure(name_, "final");
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex(2 * length, '\0');
  for (unsigned int i = 0; i < length; ++i) {
    hex[2 * i] = kHex[digest[i] >> 4];
    hex[2 * i + 1] = kHex[digest[i] & 0xF];
  }
  return hex;
}

std::string HashUtil::MD5Hash(std::span<const uint8_t> bytes) {
  Digest digest(Digest::Kind::MD5);
  digest.Update(bytes);
  return digest.HexFinal();
}

std::string HashUtil::SHA256Hash(std::span<const uint8_t> bytes) {
  Digest digest(Digest::Kind::SHA256);
  digest.Update(bytes);
  return digest.HexFinal();
}

std::optional<std::string> HashUtil::MD5HashOfFile(const std::filesystem::path& path) {
  const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0) return std::nullopt;
  struct Closer {
    int file;
    ~Closer() { ::close(file); }
  } closer{file};
  ::posix_fadvise(file, 0, 0, POSIX_FADV_SEQUENTIAL);  // a hint: the kernel may read further ahead
  // Large enough that the system calls cost nothing next to the hash, small
  // enough to stay in the cache between the read and the hash.
  constexpr size_t kPiece = 256 * 1024;
  const auto buffer = std::make_unique<uint8_t[]>(kPiece);
  Digest digest(Digest::Kind::MD5);
  for (;;) {
    const ssize_t count = ::read(file, buffer.get(), kPiece);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return std::nullopt;
    if (count == 0) break;
    digest.Update({buffer.get(), static_cast<size_t>(count)});
  }
  return digest.HexFinal();
}

std::optional<std::string> HashUtil::MD5Hash(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  if (text->empty()) return std::string();
  return MD5Hash(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text->data()),
                                          text->size()));
}

void HashUtil::XOR(std::span<uint8_t> bytes, std::span<const uint8_t> key) {
  if (bytes.empty() || key.empty()) return;
  // Lay the key out into a block of whole repeats, so every block of the data
  // starts at key position 0 and the inner loop is a plain two-array XOR.
  // Short inputs need no more pattern than their own length.
  constexpr size_t kBlock = 4096;
  uint8_t expanded[kBlock];
  const uint8_t* pattern = key.data();
  size_t patternLength = key.size();
  if (key.size() < kBlock && key.size() < bytes.size()) {
    const size_t repeats = std::min(kBlock / key.size(), (bytes.size() + key.size() - 1) / key.size());
    patternLength = repeats * key.size();
    for (size_t i = 0; i < patternLength; i += key.size())
      std::memcpy(expanded + i, key.data(), key.size());
    pattern = expanded;
  }
  uint8_t* data = bytes.data();
  size_t left = bytes.size();
  for (; left >= patternLength; data += patternLength, left -= patternLength)
    XorBlock(data, pattern, patternLength);
  XorBlock(data, pattern, left);
}

}  // namespace Velmora::Utils
