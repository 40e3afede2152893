#include "tools/ReleaseSigner.h"

#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#include "engine/platform/FileSystem.h"

namespace Velmora::Tools {
namespace {

// OpenSSL's reason for the last failure, and an empty error queue after it.
std::string CryptoError() {
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return "unknown reason";
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return text;
}

std::string Base64(std::span<const uint8_t> bytes) {
  std::string encoded(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()), bytes.data(),
                                     static_cast<int>(bytes.size()));
  encoded.resize(static_cast<size_t>(length));
  return encoded;
}

template <class Write>
std::string PemText(Write write) {
  BIO* bio = BIO_new(BIO_s_mem());
  if (!bio) return {};
  std::string text;
  if (write(bio) == 1) {
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    text.assign(data, static_cast<size_t>(length));
  }
  BIO_free(bio);
  return text;
}

}  // namespace

void ReleaseSigner::KeyFree::operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }

ReleaseSigner::ReleaseSigner(EVP_PKEY* key) : key_(key, KeyFree{}) {}

std::optional<ReleaseSigner> ReleaseSigner::Load(const std::filesystem::path& privateKeyFile, std::string& error) {
  const auto bytes = Engine::ReadRegularFile(privateKeyFile);
  if (!bytes) {
    error = "cannot read the signing key: " + bytes.error().message;
    return std::nullopt;
  }
  BIO* bio = BIO_new_mem_buf(bytes->data(), static_cast<int>(bytes->size()));
  EVP_PKEY* key = bio ? PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr) : nullptr;
  BIO_free(bio);
  if (!key) {
    error = "the signing key \"" + privateKeyFile.string() + "\" is not a PEM private key (" + CryptoError() + ")";
    return std::nullopt;
  }
  ReleaseSigner signer(key);
  if (EVP_PKEY_id(key) != EVP_PKEY_ED25519) {
    error = "the signing key \"" + privateKeyFile.string() +
            "\" is not an Ed25519 key; make one with `velmora keygen` or `openssl genpkey -algorithm ed25519`";
    return std::nullopt;
  }
  return signer;
}

std::optional<ReleaseSigner> ReleaseSigner::Generate(std::string& error) {
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
  if (!key) {
    error = "cannot generate an Ed25519 key (" + CryptoError() + ")";
    return std::nullopt;
  }
  return ReleaseSigner(key);
}

std::string ReleaseSigner::Sign(std::span<const uint8_t> bytes) const {
  std::vector<uint8_t> signature(EVP_PKEY_get_size(key_.get()));
  size_t length = signature.size();
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  const bool ok = context && EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key_.get()) == 1 &&
                       EVP_DigestSign(context, signature.data(), &length, bytes.data(), bytes.size()) == 1;
  EVP_MD_CTX_free(context);
  if (!ok) {
    ERR_clear_error();
    return {};  // an Ed25519 key that signs nothing: the caller reports an empty signature
  }
  signature.resize(length);
  return Base64(signature);
}

std::string ReleaseSigner::PrivateKeyPem() const {
  return PemText([&](BIO* bio) {
    return PEM_write_bio_PrivateKey(bio, key_.get(), nullptr, nullptr, 0, nullptr, nullptr);
  });
}

std::string ReleaseSigner::PublicKeyPem() const {
  return PemText([&](BIO* bio) { return PEM_write_bio_PUBKEY(bio, key_.get()); });
}

bool WriteReleaseKeyPair(const std::filesystem::path& folder, std::string& error) {
  auto signer = ReleaseSigner::Generate(error);
  if (!signer) return false;
  std::error_code code;
  std::filesystem::create_directories(folder, code);
  if (code) {
    error = "cannot create the folder \"" + folder.string() + "\": " + code.message();
    return false;
  }
  const std::filesystem::path privateFile = folder / kPrivateKeyFile;
  // O_EXCL: never replace a key devices may already trust; 0600: only its owner reads it.
  const int fd = ::open(privateFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = errno == EEXIST ? "\"" + privateFile.string() +
                                  "\" already exists; a key that devices trust is never replaced (move it away first)"
                            : "cannot create \"" + privateFile.string() + "\": " + std::strerror(errno);
    return false;
  }
  const std::string privatePem = signer->PrivateKeyPem();
  const bool complete = Engine::WriteAll(fd, privatePem) && ::fsync(fd) == 0;
  ::close(fd);
  if (!complete || privatePem.empty()) {
    std::filesystem::remove(privateFile, code);
    error = "cannot write \"" + privateFile.string() + "\"";
    return false;
  }
  try {
    Engine::WriteFileAtomically(folder / kPublicKeyFile, signer->PublicKeyPem());
  } catch (const std::exception& failure) {
    error = failure.what();
    return false;
  }
  return true;
}

}  // namespace Velmora::Tools
