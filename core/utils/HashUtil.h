#pragma once
// Hashing and scrambling helpers: MD5 and SHA-256 hex digests and repeating-key XOR.
//
// MD5 names files in update manifests and describe files; it is a checksum
// here, not a security measure. XOR scrambles describe files and bundle data:
// the same key applied twice restores the input.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

struct evp_md_ctx_st;  // OpenSSL's EVP_MD_CTX

namespace Velmora::Utils {

class HashUtil {
 public:
  HashUtil() = delete;

  // MD5 of the bytes as 32 lower-case hex digits; empty bytes give the digest of
  // zero bytes. Throws std::runtime_error if the crypto library fails.
  [[nodiscard]] static std::string MD5Hash(std::span<const uint8_t> bytes);

  // MD5 of the UTF-8 bytes of a text. A null or empty text is returned as it is
  // (nullopt stays nullopt, "" stays ""). Pass std::nullopt for "no text".
  [[nodiscard]] static std::optional<std::string> MD5Hash(std::optional<std::string_view> text);
  static std::optional<std::string> MD5Hash(std::nullptr_t) = delete;

  // MD5 of a file's bytes, the same text as MD5Hash of its whole contents. The
  // file is read in pieces of a fixed size into one buffer, so memory stays
  // small whatever the file's size. nullopt when the file cannot be opened or
  // read. Throws like MD5Hash.
  [[nodiscard]] static std::optional<std::string> MD5HashOfFile(const std::filesystem::path& path);

  // SHA-256 of the bytes as 64 lower-case hex digits: the digests of release
  // manifests, which guard what is downloaded. Throws like MD5Hash.
  [[nodiscard]] static std::string SHA256Hash(std::span<const uint8_t> bytes);

  // A digest of bytes that arrive piece by piece (a download): MD5 or SHA-256,
  // the same hex text as MD5Hash / SHA256Hash of all the pieces together.
  // Throws std::runtime_error if the crypto library fails.
  class Digest {
   public:
    enum class Kind { MD5, SHA256 };
    explicit Digest(Kind kind);
    ~Digest();
    Digest(const Digest&) = delete;
    Digest& operator=(const Digest&) = delete;

    void Update(std::span<const uint8_t> bytes);
    // The digest of everything given so far; call once, after the last Update.
    [[nodiscard]] std::string HexFinal();

   private:
    const char* name_;
    ::evp_md_ctx_st* context_;
  };

  // In place: byte i ^= key[i % key.size()], the key starting at bytes[0].
  // Does nothing when either span is empty. To descramble a slice of a larger
  // buffer as its own array, pass just the slice: the key restarts there.
  static void XOR(std::span<uint8_t> bytes, std::span<const uint8_t> key);
};

}  // namespace Velmora::Utils
