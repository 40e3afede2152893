/*
 * Renders a list of cameras into one off-screen target and copies the result into a texture, which
 * can be wrapped in a sprite. The overloads all end in GetTexture(rect), which changes two pieces
 * of shared state, the cameras' target texture and the active render texture, and before returning
 * clears the first and restores the second.
 */
#include "support/Screenshot.h"

#include "engine/assets/RenderTexture.h"
#include "engine/assets/Sprite.h"
#include "engine/platform/Device.h"
#include "engine/render/Camera.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/TypeRegistry.h"

namespace Velmora::Support {
namespace {

Engine::Rect ScreenRect() {
  return {0, 0, static_cast<float>(Engine::Device::screenWidth()), static_cast<float>(Engine::Device::screenHeight())};
}

}  // namespace

void Screenshot::Bind(Engine::TypeBinder<Screenshot>& type) { type.Field("cameras", &Screenshot::cameras); }

std::shared_ptr<Engine::Texture2D> Screenshot::GetTexture() { return GetTexture(ScreenRect()); }

std::shared_ptr<Engine::Texture2D> Screenshot::GetTexture(Engine::Rect rect) {
  if (cameras.empty() || !Engine::Renderer::available()) return nullptr;
  // Fractions are cut off: a width of 100.7 captures 100 pixels.
  const int width = static_cast<int>(rect.width), height = static_cast<int>(rect.height);
  auto target = Engine::RenderTexture::Create(width, height, 24, "ARGB32", "screenshot");
  if (!target) return nullptr;
  for (const auto& camera : cameras) {
    if (!camera) continue;
    camera->targetTexture = target;
    Engine::Renderer::Render(*camera);
  }
  Engine::RenderTexture* previous = Engine::RenderTexture::active();
  Engine::RenderTexture::SetActive(target.get());
  auto picture = Engine::Texture2D::Create(width, height, Engine::TextureFormat::RGB24);
  if (picture) {
    picture->ReadPixels(rect, 0, 0);
    picture->Apply(false);
  }
  // Runs even when no picture could be created, so no listed camera is left drawing off screen.
  for (const auto& camera : cameras)
    if (camera) camera->targetTexture = nullptr;
  Engine::RenderTexture::SetActive(previous);
  return picture;
}

std::shared_ptr<Engine::Sprite> Screenshot::GetSprite() { return GetSprite(ScreenRect()); }

std::shared_ptr<Engine::Sprite> Screenshot::GetSprite(Engine::Rect rect) {
  auto picture = GetTexture(rect);
  if (!picture) return nullptr;
  // The rectangle is the picture's own, starting at 0, since the picture holds only the capture.
  return Engine::Sprite::Create(picture, {0, 0, float(picture->width()), float(picture->height())}, {0.5f, 0.5f});
}

}  // namespace Velmora::Support
