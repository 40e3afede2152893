#pragma once
// Checks that a version query's answer is the remote manifest a release's owner
// signed, so that a server or network that can change the answer cannot point
// devices at other files.
//
// The release packer (`velmora pack --sign-key`) signs the exact bytes of the
// remote manifest with an Ed25519 private key; the signature travels as one line
// of standard Base64 (with "=" padding) beside the manifest, and the update
// server sends it in the answer's header kReleaseSignatureHeader. The app holds
// only the public key, from the setting `releasePublicKey` (Engine::Settings).
//
// Used by the update flow: when the setting is not empty, an answer without a
// valid signature is a failed query ("RemoteError") and nothing is downloaded.
// Every refusal logs one line saying why; nothing here throws. Main thread only.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace App {

// The answer header that carries the signature (header names ignore letter case).
inline constexpr std::string_view kReleaseSignatureHeader = "X-Velmora-Signature";

// True when `base64Signature` is a valid Ed25519 signature of exactly `answer`
// under the public key `publicKeyPem` (a "BEGIN PUBLIC KEY" PEM text). White
// space around the Base64 text is ignored; anything else that is not strict
// Base64 of 64 bytes, a key that is not an Ed25519 public key, or a signature
// that does not match gives false.
[[nodiscard]] bool VerifyReleaseSignature(std::span<const uint8_t> answer, std::string_view base64Signature,
                                          std::string_view publicKeyPem);

// The PEM text a `releasePublicKey` setting stands for: the setting itself when
// it holds a PEM text (it begins with "-----BEGIN", after any white space), else
// the content of the file it names. nullopt (logged) when that file cannot be
// read; "" for an empty setting, which means "no check".
[[nodiscard]] std::optional<std::string> ReadReleasePublicKey(std::string_view setting);

}  // namespace App
