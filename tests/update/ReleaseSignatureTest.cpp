// A remote manifest signed by the release key is accepted byte for byte; any
// other answer, signature or key is refused with a line saying why.
#include "update/ReleaseSignature.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/platform/FileSystem.h"
#include "engine/scene/Log.h"
#include "tools/ReleaseSigner.h"

namespace App {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes BytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Throws on failure because the fixture calls it from a member initializer, and gtest's ASSERT
// macros can't be used in a function that returns a value.
Velmora::Tools::ReleaseSigner NewSigner() {
  std::string error;
  auto signer = Velmora::Tools::ReleaseSigner::Generate(error);
  if (!signer) throw std::runtime_error(error);
  return *signer;
}

// Gives a well-formed PEM public key of another algorithm, so a refusal must come from the key's
// type and not from its format.
std::string EcPublicKeyPem() {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PUBKEY(bio, key);
  char* data = nullptr;
  const long length = BIO_get_mem_data(bio, &data);
  // BIO_get_mem_data hands out a pointer into the BIO's own buffer, so the text is copied before
  // BIO_free releases it.
  std::string pem(data, static_cast<size_t>(length));
  BIO_free(bio);
  EVP_PKEY_free(key);
  return pem;
}

class ReleaseSignatureTest : public ::testing::Test {
 protected:
  // Members are initialized in the order they are declared, and `signature` is computed from
  // `signer` and `answer`, so it has to stay below both.
  const Velmora::Tools::ReleaseSigner signer = NewSigner();
  const Bytes answer = BytesOf(R"({"version": "1.0.1", "list": [], "downloadRoot": "https://cdn.example/game/"})" "\n");
  const std::string signature = signer.Sign(answer);
  Engine::LogCapture log;
};

TEST_F(ReleaseSignatureTest, AcceptsTheSignedAnswerAsTheSignatureFileHoldsIt) {
  // An Ed25519 signature has 64 bytes: 21 groups of three and one byte over make 22 groups of four
  // characters, 88 in all.
  EXPECT_EQ(signature.size(), 88u);
  EXPECT_TRUE(VerifyReleaseSignature(answer, signature, signer.PublicKeyPem()));
  // Whitespace around the signature is ignored, so a file that ends in a line break still
  // verifies.
  EXPECT_TRUE(VerifyReleaseSignature(answer, " " + signature + "\r\n", signer.PublicKeyPem()));
  EXPECT_EQ(log.Count(Engine::LogLevel::Error), 0);
}

TEST_F(ReleaseSignatureTest, RefusesEverythingElseAndSaysWhy) {
  Bytes changed = answer;
  changed[17] ^= 0x01;  // "1.0.1" becomes "1.0.0"
  Bytes truncated = answer;
  // Drops the final line break, which is signed like the rest of the text.
  truncated.pop_back();
  std::string flipped = signature;
  // The replacement always differs from the old letter and stays in the Base64 alphabet, so the
  // check gets past decoding and fails on the match itself.
  flipped[10] = flipped[10] == 'A' ? 'B' : 'A';
  const std::string otherKey = NewSigner().PublicKeyPem();
  const std::string otherAnswer = signer.Sign(BytesOf("{}"));

  // `why` is a piece of the one error line expected. The Base64 cases each break one rule: a line
  // break is refused inside the text though ignored around it, "AA==" keeps the length at 88 but
  // puts padding at the front, and 84 characters decode to 21 * 3 = 63 bytes.
  struct Case {
    const char* what;
    Bytes answer;
    std::string signature, key, why;
  } cases[] = {
      {"no signature", answer, "", signer.PublicKeyPem(), "carries no signature"},
      {"blank signature", answer, " \n", signer.PublicKeyPem(), "carries no signature"},
      {"one byte of the answer changed", changed, signature, signer.PublicKeyPem(), "does not match"},
      {"the answer cut by its last byte", truncated, signature, signer.PublicKeyPem(), "does not match"},
      {"a signature of another answer", answer, otherAnswer, signer.PublicKeyPem(), "does not match"},
      {"one letter of the signature changed", answer, flipped, signer.PublicKeyPem(), "does not match"},
      {"another release key", answer, signature, otherKey, "does not match"},
      {"garbage Base64", answer, "not*base64!", signer.PublicKeyPem(), "not Base64"},
      {"Base64 with a line break inside", answer, signature.substr(0, 44) + "\n" + signature.substr(44),
       signer.PublicKeyPem(), "not Base64"},
      {"padding in the middle", answer, "AA==" + signature.substr(4), signer.PublicKeyPem(), "not Base64"},
      {"Base64 of 63 bytes", answer, signature.substr(0, 84), signer.PublicKeyPem(), "not the 64 of Ed25519"},
      {"a key that is not PEM", answer, signature, "ssh-ed25519 AAAA", "not a PEM public key"},
      {"a private key in place of the public one", answer, signature, signer.PrivateKeyPem(), "not a PEM public key"},
      {"a P-256 key", answer, signature, EcPublicKeyPem(), "not an Ed25519 key"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this, errors from earlier cases would be counted again, since several share the same
    // reason.
    log.Clear();
    EXPECT_FALSE(VerifyReleaseSignature(c.answer, c.signature, c.key));
    EXPECT_EQ(log.Count(Engine::LogLevel::Error, c.why), 1) << (log.lines().empty() ? "" : log.lines()[0].text);
  }
}

TEST_F(ReleaseSignatureTest, TheSettingHoldsTheKeyOrNamesItsFile) {
  const std::string pem = signer.PublicKeyPem();
  const auto folder = std::filesystem::temp_directory_path() / ("velmora-release-key-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  Engine::WriteFileAtomically(folder / "release.pub", pem);

  // An empty setting gives an empty key, while a file that can't be read gives nullopt, so a
  // caller can tell "not set" from "failed".
  EXPECT_EQ(ReadReleasePublicKey(""), "");
  EXPECT_EQ(ReadReleasePublicKey(pem), pem);
  // PEM text is recognized even after a leading line break, and comes back untrimmed rather than
  // being taken for a path.
  EXPECT_EQ(ReadReleasePublicKey("\n" + pem), "\n" + pem);
  EXPECT_EQ(ReadReleasePublicKey((folder / "release.pub").string()), pem);
  EXPECT_EQ(ReadReleasePublicKey((folder / "missing.pub").string()), std::nullopt);
  EXPECT_EQ(log.Count(Engine::LogLevel::Error, "missing.pub does not exist"), 1) << log.Text();
  EXPECT_EQ(ReadReleasePublicKey(folder.string()), std::nullopt) << "a folder is no key file";
  EXPECT_EQ(log.Count(Engine::LogLevel::Error, folder.string() + " is a folder, not a file"), 1) << log.Text();
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace App
