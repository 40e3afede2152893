/*
 * Turns built-in Base64 text into a texture, checking the decoded length before any pixels are
 * loaded.
 */
#include "support/Stamp.h"

#include <cstring>
#include <vector>

#include <openssl/evp.h>

#include "engine/render/Texture2D.h"
#include "engine/scene/Log.h"

namespace Velmora::Support {

std::shared_ptr<Engine::Texture2D> Stamp::Load() {
  const size_t length = std::strlen(kData);
  // Four characters give three bytes: the full picture's 65,536 characters make 49,152.
  std::vector<uint8_t> bytes(length / 4 * 3);
  const int decoded =
      EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(kData), static_cast<int>(length));
  constexpr size_t kBytes = static_cast<size_t>(kSize) * kSize * 3;
  auto texture = Engine::Texture2D::Create(kSize, kSize, Engine::TextureFormat::RGB24);
  // EVP_DecodeBlock returns -1 on bad input; casting kBytes to int keeps the comparison signed, so
  // -1 counts as too short.
  if (decoded < static_cast<int>(kBytes) || !texture) {
    Engine::Log::Error("Stamp: the built-in picture does not decode");
    return texture;
  }
  bytes.resize(kBytes);
  texture->LoadRawTextureData(bytes);
  texture->Apply(false);
  return texture;
}

}  // namespace Velmora::Support
