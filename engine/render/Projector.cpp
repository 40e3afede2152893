/*
 * Registers the projector's fields and builds the matrix that takes a world point to its clip
 * space, view first and projection second.
 */
#include "engine/render/Projector.h"

#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/scene/TypeRegistry.h"

namespace Engine {

void Projector::Bind(TypeBinder<Projector>& type) {
  type.Field("nearClipPlane", &Projector::nearClipPlane)
      .Field("farClipPlane", &Projector::farClipPlane)
      .Field("fieldOfView", &Projector::fieldOfView)
      .Field("aspectRatio", &Projector::aspectRatio)
      .Field("orthographic", &Projector::orthographic)
      .Field("orthographicSize", &Projector::orthographicSize)
      .Field("ignoreLayers", &Projector::ignoreLayers);
}

Matrix4x4 Projector::worldToClipMatrix() const {
  const Transform& t = transform();
  // Position and rotation only: the object's scale does not change the projection.
  const Matrix4x4 toWorld = Matrix4x4::Translate(t.position()) * Matrix4x4::Rotate(t.rotation());
  // The object looks along its own +z, the projections down -z, so z is negated after the inverse:
  // a point 5 ahead gets z -5.
  const Matrix4x4 view = Matrix4x4::Scale({1, 1, -1}) * toWorld.Inverse();
  const Matrix4x4 projection =
      orthographic ? Matrix4x4::Ortho(-orthographicSize * aspectRatio, orthographicSize * aspectRatio,
                                      -orthographicSize, orthographicSize, nearClipPlane, farClipPlane)
                   : Matrix4x4::Perspective(fieldOfView, aspectRatio, nearClipPlane, farClipPlane);
  return projection * view;
}

}  // namespace Engine
