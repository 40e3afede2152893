#pragma once
// Drawing outside the frame's scene pass: copies of pictures through
// materials ("blits") and the statistics of the draw calls.
//
// A blit draws `source` over the whole of `destination` (nullptr: the screen)
// with the material's shader (nullptr: a plain copy), the source bound as
// _MainTex with its _MainTex_TexelSize; blending is off, so the destination
// gets exactly what the shader writes. Without a graphics context a blit does
// nothing. Main thread only.

#include <memory>

namespace Engine {

class Material;
class RenderTexture;
class Texture2D;

namespace Graphics {

void Blit(RenderTexture& source, RenderTexture* destination, const Material* material = nullptr);
void Blit(const std::shared_ptr<Texture2D>& source, RenderTexture* destination, const Material* material = nullptr);

}  // namespace Graphics
}  // namespace Engine
