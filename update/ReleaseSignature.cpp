/*
 * Checks an Ed25519 signature over the raw bytes of an answer and finds the key text to check it
 * with. ReadReleasePublicKey turns the setting into PEM text, which the caller hands to
 * VerifyReleaseSignature. That function goes from the cheap checks of the signature text to
 * parsing the key and then to OpenSSL's verification, and leaves through Refuse at the first step
 * that fails.
 */
#include "update/ReleaseSignature.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>
#include <vector>

#include "engine/platform/FileSystem.h"
#include "engine/scene/Log.h"
#include "update/UpdateManifest.h"

namespace App {
namespace {

constexpr size_t kEd25519SignatureLength = 64;
constexpr std::string_view kWhiteSpace = " \t\r\n";

std::string_view Trimmed(std::string_view text) {
  // For " ab\n" the first kept index is 1 and the last is 2, so the length is 2 - 1 + 1 = 2. Text
  // of nothing but white space gives an empty view.
  const size_t first = text.find_first_not_of(kWhiteSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kWhiteSpace) - first + 1);
}

// With these deleters the OpenSSL objects are freed on every early return.
struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

std::unique_ptr<EVP_PKEY, KeyFree> ReadPublicKey(std::string_view pem) {
  // The BIO reads straight from `pem` without copying it, so that text must stay alive until
  // BIO_free.
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  if (!bio) return nullptr;
  std::unique_ptr<EVP_PKEY, KeyFree> key(PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr));
  BIO_free(bio);
  return key;
}

// Returns false in every case, so a check can log and leave in one statement.
bool Refuse(std::string_view why) {
  ERR_clear_error();  // leave OpenSSL's error queue empty for the next TLS user
  Engine::Log::Error(std::string("ReleaseSignature: ") + std::string(why));
  return false;
}

}  // namespace

bool VerifyReleaseSignature(std::span<const uint8_t> answer, std::string_view base64Signature,
                            std::string_view publicKeyPem) {
  const std::string_view text = Trimmed(base64Signature);
  if (text.empty()) return Refuse("the answer carries no signature");
  // Strict: the manifest's decoder skips white space, which a signature must not hold.
  const auto signature = text.find_first_of(kWhiteSpace) == std::string_view::npos
                             ? UpdateManifest::DecodeBase64(text)
                             : std::nullopt;
  if (!signature) return Refuse("the signature is not Base64");
  // 64 bytes are 88 Base64 characters, the last two being "=".
  if (signature->size() != kEd25519SignatureLength)
    return Refuse("the signature is " + std::to_string(signature->size()) + " bytes, not the 64 of Ed25519");

  const auto key = ReadPublicKey(publicKeyPem);
  if (!key) return Refuse("the release public key is not a PEM public key");
  // Any public key type parses as PEM, so the type is checked before the key is used.
  if (EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519) return Refuse("the release public key is not an Ed25519 key");

  std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
  // The digest argument is null because Ed25519 does its own hashing; OpenSSL refuses a digest
  // named here.
  if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
    return Refuse("cannot start checking the signature");
  // Ed25519 works only in this one-shot form, with the whole message at once. A mismatch gives 0
  // and other errors may be negative, so only 1 counts as success.
  if (EVP_DigestVerify(context.get(), signature->data(), signature->size(), answer.data(), answer.size()) != 1)
    return Refuse("the signature does not match the answer");
  return true;
}

std::optional<std::string> ReadReleasePublicKey(std::string_view setting) {
  if (setting.empty()) return std::string();
  // White space is skipped for the test alone; the setting is returned as it stands.
  if (Trimmed(setting).starts_with("-----BEGIN")) return std::string(setting);
  const auto bytes = Engine::ReadRegularFile(std::string(setting));
  if (!bytes) {
    Engine::Log::Error("ReleaseSignature: cannot read the release public key file: " + bytes.error().message);
    return std::nullopt;
  }
  return std::string(bytes->begin(), bytes->end());
}

}  // namespace App
