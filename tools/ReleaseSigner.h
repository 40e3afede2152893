#pragma once
// The release signing key: signs the exact bytes of a remote manifest with
// Ed25519, so that apps holding the public key (the setting `releasePublicKey`)
// accept only manifests the release's owner made (update/ReleaseSignature.h
// checks them).
//
// Keys live in PEM files, never in the source: `velmora keygen` makes a pair
// (release.key, PKCS#8, readable by its owner only; release.pub, the public key
// the app is configured with), and `openssl genpkey -algorithm ed25519` makes
// private keys this reads as well. Failures are values with a message; nothing
// here throws.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

typedef struct evp_pkey_st EVP_PKEY;

namespace Velmora::Tools {

class ReleaseSigner {
 public:
  // Reads an Ed25519 private key from a PEM file; nullopt with `error` set when the
  // file cannot be read, is not a PEM private key, or holds a key of another kind.
  [[nodiscard]] static std::optional<ReleaseSigner> Load(const std::filesystem::path& privateKeyFile,
                                                         std::string& error);
  // A fresh key pair from the crypto library's generator; nullopt when it fails.
  [[nodiscard]] static std::optional<ReleaseSigner> Generate(std::string& error);

  // The signature of exactly `bytes`, as one line of standard Base64 (88 characters).
  [[nodiscard]] std::string Sign(std::span<const uint8_t> bytes) const;
  // "-----BEGIN PRIVATE KEY-----" PKCS#8 text, and "-----BEGIN PUBLIC KEY-----" text.
  [[nodiscard]] std::string PrivateKeyPem() const;
  [[nodiscard]] std::string PublicKeyPem() const;

 private:
  struct KeyFree {
    void operator()(EVP_PKEY* key) const;
  };
  explicit ReleaseSigner(EVP_PKEY* key);

  std::shared_ptr<EVP_PKEY> key_;  // shared: a signer is a cheap copyable handle on one key
};

// The files `velmora keygen` writes into its folder.
inline constexpr std::string_view kPrivateKeyFile = "release.key";
inline constexpr std::string_view kPublicKeyFile = "release.pub";

// Writes a fresh pair as `folder`/release.key (mode 0600) and `folder`/release.pub,
// creating the folder. Refuses (false, `error` set) when release.key already
// exists: a signing key that devices trust must never be replaced by accident.
[[nodiscard]] bool WriteReleaseKeyPair(const std::filesystem::path& folder, std::string& error);

}  // namespace Velmora::Tools
