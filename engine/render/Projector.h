#pragma once
// A projector: casts its material onto the meshes in front of it, as a slide
// projector or a blob shadow does. Every camera that draws a mesh renderer
// inside the projector's volume (its frustum, or its box when orthographic,
// looking along its object's forward) draws that mesh once more, right after
// the world's renderers, with the projector's material, blended. The shader
// gets the world position as a_position and finds its place in the projection
// from the vectors "_ProjectorRow0".."_ProjectorRow3" (the rows of the world
// to projector clip-space matrix, which the renderer sets on the material):
//   vec4 p = vec4(dot(_ProjectorRow0, w), dot(_ProjectorRow1, w), dot(_ProjectorRow2, w), dot(_ProjectorRow3, w));
//   vec2 uv = p.xy / p.w * 0.5 + 0.5;   (w = vec4(a_position, 1.0))
// Meshes on the layers of `ignoreLayers` are left out.
//
// Scene fields: "nearClipPlane", "farClipPlane", "fieldOfView", "aspectRatio",
// "orthographic", "orthographicSize", "ignoreLayers"; the material is set from
// code. Main thread only.

#include <cstdint>
#include <memory>

#include "engine/render/Matrix4x4.h"
#include "engine/scene/Behaviour.h"

namespace Engine {

template <class T>
class TypeBinder;
class Material;

class Projector : public Behaviour {
 public:
  static constexpr const char* kTypeName = "Engine.Projector";
  static void Bind(TypeBinder<Projector>& type);

  float nearClipPlane = 0.1f;
  float farClipPlane = 100;
  float fieldOfView = 60;
  float aspectRatio = 1;
  bool orthographic = false;
  float orthographicSize = 10;
  int32_t ignoreLayers = 0;
  std::shared_ptr<Material> material;

  // World to the projector's clip space (OpenGL conventions, as a camera's).
  Matrix4x4 worldToClipMatrix() const;
};

}  // namespace Engine
