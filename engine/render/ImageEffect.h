#pragma once
// An image effect: a behaviour on a camera's object that post-processes what
// the camera drew. When a camera has enabled effects, it draws into a
// temporary render texture of its target's size instead of its target, and
// each effect, in the order they sit on the object, is told "the camera has
// rendered" with that picture as `source` and where its result goes as
// `destination`: a temporary render texture when another effect follows,
// else the camera's target (nullptr: the screen). An effect draws its result
// with Graphics::Blit, through materials, and may use temporary render
// textures of its own (RenderTexture::GetTemporary) for passes in between.

#include "engine/scene/Behaviour.h"

namespace Engine {

class RenderTexture;

class ImageEffect : public Behaviour {
 public:
  virtual void OnRenderImage(RenderTexture& source, RenderTexture* destination) = 0;

 protected:
  ImageEffect() = default;
};

}  // namespace Engine
