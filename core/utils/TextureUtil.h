#pragma once
// Texture rescaling on the CPU.

#include <memory>

#include "engine/render/Texture2D.h"
#include "engine/scene/Object.h"

namespace Velmora::Utils {

class TextureUtil {
 public:
  TextureUtil() = delete;

  // A new w x h texture in the source's format, without mip levels: pixel (x, y)
  // is source.GetPixelBilinear(x * (1/w), y * (1/h)), the reciprocals taken once
  // in single precision (so column 0 samples u = 0, which the source's wrap mode
  // blends with its last column under Repeat). The result is applied and owned
  // by the caller. A null, destroyed or non-readable source, or a size the
  // texture cannot take: an error line and nullptr.
  static std::shared_ptr<Engine::Texture2D> ScaleTexture(Engine::Ref<Engine::Texture2D> source,
                                                         int w, int h);
};

}  // namespace Velmora::Utils
