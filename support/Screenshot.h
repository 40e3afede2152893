#pragma once
// Screen captures of chosen cameras: each of `cameras`, in order, draws into
// one render texture of the capture's size, which is then read back.
//
// GetTexture(rect) answers a new RGB24 texture of rect's size (whole pixels)
// holding the pixels of rect, or nullptr when the list is empty or nothing
// can be drawn (no graphics context). Afterwards every listed camera draws to
// the screen again (its target texture cleared) and the render texture is
// gone. Without a rectangle the capture is the whole screen. GetSprite wraps
// the capture in a sprite over rect, pivot at its centre. Cameras are set
// from code. Main thread only.

#include <memory>
#include <vector>

#include "engine/scene/Behaviour.h"
#include "engine/scene/Math.h"
#include "engine/scene/Object.h"

namespace Engine {
template <class T>
class TypeBinder;
class Camera;
class Sprite;
class Texture2D;
}  // namespace Engine

namespace Velmora::Support {

class Screenshot : public Engine::Behaviour {
 public:
  static constexpr const char* kTypeName = "Velmora.Support.Screenshot";
  static void Bind(Engine::TypeBinder<Screenshot>& type);

  std::vector<Engine::Ref<Engine::Camera>> cameras;

  std::shared_ptr<Engine::Texture2D> GetTexture();
  std::shared_ptr<Engine::Texture2D> GetTexture(Engine::Rect rect);
  std::shared_ptr<Engine::Sprite> GetSprite();
  std::shared_ptr<Engine::Sprite> GetSprite(Engine::Rect rect);
};

}  // namespace Velmora::Support
