#include "support/Stamp.h"

#include <optional>
#include <vector>

#include "update/UpdateManifest.h"

namespace Velmora::Core {

std::shared_ptr<Engine::Texture2D> Stamp::Load() {
  std::optional<std::vector<uint8_t>> pixels = App::UpdateManifest::DecodeBase64(Data);
  auto texture = Engine::Texture2D::Create(kSize, kSize, Engine::TextureFormat::RGB24, false);
  if (!texture || !pixels || !texture->LoadRawTextureData(*pixels)) return texture;
  texture->Apply();
  return texture;
}

}  // namespace Velmora::Core
