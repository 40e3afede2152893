/*
 * Both blits reduce their source to a texture name and a size, and BlitTexture draws that as one
 * full-target quad through the shared Drawing batcher. Binding the target flushes whatever was
 * collected before, and the quad is flushed at once, so a blit leaves no geometry pending. The
 * destination stays bound afterwards.
 */
#include "engine/render/Graphics.h"

#include "engine/assets/RenderTexture.h"
#include "engine/gpu/GraphicsContext.h"
#include "engine/render/Drawing.h"
#include "engine/render/Texture2D.h"

namespace Engine::Graphics {
namespace {

void BlitTexture(GLuint texture, int width, int height, RenderTexture* destination, const Material* material) {
  GraphicsContext* context = GraphicsContext::Current();
  if (!context || !texture) return;
  GLuint framebuffer = context->screenFramebuffer();
  PixelRect viewport{0, 0, context->screenWidth(), context->screenHeight()};
  if (destination) {
    framebuffer = destination->framebuffer();
    if (!framebuffer) return;
    viewport = {0, 0, destination->width(), destination->height()};
  }
  Drawing& drawing = Drawing::Get();
  drawing.BindTarget(framebuffer, viewport);
  Drawing::State state;
  state.material = material;
  state.texture = texture;
  // The texel size is followed by the size itself: a 256 x 128 source gives (1/256, 1/128, 256,
  // 128).
  state.texelSize = {1.0f / static_cast<float>(width), 1.0f / static_cast<float>(height), static_cast<float>(width),
                     static_cast<float>(height)};
  state.blend = false;
  // The quad fills clip space: the identity matrix.
  const Vertex quad[4] = {{-1, -1, 0, 0, 0, 255, 255, 255, 255},
                          {1, -1, 0, 1, 0, 255, 255, 255, 255},
                          {1, 1, 0, 1, 1, 255, 255, 255, 255},
                          {-1, 1, 0, 0, 1, 255, 255, 255, 255}};
  drawing.AddQuad(state, quad);
  // Drawn now, while the material and source still hold the values meant for this blit.
  drawing.Flush();
}

}  // namespace

void Blit(RenderTexture& source, RenderTexture* destination, const Material* material) {
  if (&source == destination) return;  // a texture cannot be read while drawn into
  BlitTexture(source.colorTexture(), source.width(), source.height(), destination, material);
}

void Blit(const std::shared_ptr<Texture2D>& source, RenderTexture* destination, const Material* material) {
  // The context is checked before Texture is called, as that may already create and upload a GPU
  // texture.
  if (!source || !GraphicsContext::Current()) return;
  BlitTexture(Drawing::Get().Texture(source), source->width(), source->height(), destination, material);
}

}  // namespace Engine::Graphics
