/*
 * Hands the type binder the five members that scenes can name; `material` is not among them, so
 * this binding leaves it untouched.
 */
#include "engine/render/SpriteRenderer.h"

#include "engine/assets/AssetFields.h"
#include "engine/scene/TypeRegistry.h"

namespace Engine {

void SpriteRenderer::Bind(TypeBinder<SpriteRenderer>& type) {
  type.Field("sprite", &SpriteRenderer::sprite)
      .Field("color", &SpriteRenderer::color)
      .Field("sortingOrder", &SpriteRenderer::sortingOrder)
      .Field("flipX", &SpriteRenderer::flipX)
      .Field("flipY", &SpriteRenderer::flipY);
}

}  // namespace Engine
