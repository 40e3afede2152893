/*
 * Resamples a readable texture to a new size on the CPU, with one bilinear read for each target
 * pixel and a single Apply once all of them are set.
 */
#include "core/utils/TextureUtil.h"

#include "engine/scene/Log.h"

namespace Velmora::Utils {

std::shared_ptr<Engine::Texture2D> TextureUtil::ScaleTexture(Engine::Ref<Engine::Texture2D> source,
                                                             int w, int h) {
  Engine::Texture2D* from = source.get();
  if (!from) {
    Engine::Log::Error("TextureUtil.ScaleTexture: the source texture is null");
    return nullptr;
  }
  if (!from->isReadable()) {
    Engine::Log::ErrorFormat("TextureUtil.ScaleTexture: texture '{0}' is not readable", from->name);
    return nullptr;
  }
  auto result = Engine::Texture2D::Create(w, h, from->format(), false);
  if (!result) return nullptr;  // Create logged the size

  // The steps divide by the full size, not size minus one: a result 4 wide samples u = 0, 0.25,
  // 0.5 and 0.75, never 1.
  const float stepU = 1.0f / static_cast<float>(w);
  const float stepV = 1.0f / static_cast<float>(h);
  for (int y = 0; y < h; ++y) {
    const float v = static_cast<float>(y) * stepV;
    for (int x = 0; x < w; ++x)
      result->SetPixel(x, y, from->GetPixelBilinear(static_cast<float>(x) * stepU, v));
  }
  result->Apply();
  return result;
}

}  // namespace Velmora::Utils
