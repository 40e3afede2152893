/*
 * Gives a device a lasting pseudo-random number in [0, 1) for comparing with a release's share.
 * DeviceRolloutPlace loads the stored id, or draws and stores one, and passes it with the
 * application identifier to RolloutPlace, which depends on nothing but its two arguments.
 */
#include "update/StagedRollout.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <chrono>
#include <cmath>
#include <cstdint>

#include "engine/platform/Device.h"
#include "engine/platform/Preferences.h"

namespace App {
namespace {

bool IsRolloutId(std::string_view id) {
  // Matches what FreshRolloutId makes: 16 bytes, two lower-case digits each.
  if (id.size() != 32) return false;
  for (char c : id)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

std::string FreshRolloutId() {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) {
    // No entropy source: fall back to the clock and address space layout; the
    // id only spreads devices, it guards nothing.
    const auto seed = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                      reinterpret_cast<uintptr_t>(&bytes);
    // The shift binds before the XOR. Bytes 8 to 15 reuse the seed's eight bytes, but XOR with the
    // index makes them differ: byte 8 is byte 0 with bit 3 flipped.
    for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<unsigned char>(seed >> (8 * (i % 8)) ^ i);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  for (unsigned char b : bytes) {
    id += kHex[b >> 4];
    id += kHex[b & 15];
  }
  return id;
}

}  // namespace

double RolloutPlace(std::string_view identifier, std::string_view rolloutId) {
  std::string input(identifier);
  // The separator keeps "ab" with "c" apart from "a" with "bc".
  input += '\n';
  input += rolloutId;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(input.data(), input.size(), digest, &length, EVP_sha256(), nullptr);
  uint64_t head = 0;
  for (int i = 0; i < 8; ++i) head = (head << 8) | digest[i];
  // All 64 bits could round up to 1.0 as a double, hence the shift. A digest starting with 0x80
  // and then seven zero bytes gives 2^63, shifted 2^52, so 0.5.
  return std::ldexp(static_cast<double>(head >> 11), -53);  // 53 bits: exactly representable, below 1
}

double DeviceRolloutPlace() {
  std::string id = Engine::Preferences::GetString(kRolloutIdKey);
  // A missing or malformed id is replaced, which gives the device a new place.
  if (!IsRolloutId(id)) {
    id = FreshRolloutId();
    Engine::Preferences::SetString(kRolloutIdKey, id);
  }
  return RolloutPlace(Engine::Device::applicationIdentifier(), id);
}

std::optional<std::string> RolloutShareProblem(double share) {
  // NaN would pass both comparisons, so it needs the isfinite test. Both ends are allowed: no
  // place is below 0, and all are below 1.
  if (!std::isfinite(share) || share < 0 || share > 1) return "is not a share from 0 to 1";
  return std::nullopt;
}

}  // namespace App
