#pragma once
// A sprite renderer: draws its sprite in the world, as a rectangle of the
// sprite's size in world units (pixels / pixelsPerUnit) around the object's
// position at the sprite's pivot, turned and scaled with the object, tinted by
// `color`. Cameras whose culling mask has the object's layer draw it, lower
// `sortingOrder` first, equal orders in hierarchy order.
//
// Scene fields: "sprite" (see engine/assets/AssetFields.h), "color",
// "sortingOrder", "flipX", "flipY". Main thread only.

#include <memory>

#include "engine/scene/Behaviour.h"
#include "engine/scene/Math.h"

namespace Engine {

template <class T>
class TypeBinder;
class Material;
class Sprite;

class SpriteRenderer : public Behaviour {
 public:
  static constexpr const char* kTypeName = "Engine.SpriteRenderer";
  static void Bind(TypeBinder<SpriteRenderer>& type);

  std::shared_ptr<Sprite> sprite;
  Color color = Color::White();
  std::shared_ptr<Material> material;  // nullptr: the default sprite material
  int sortingOrder = 0;
  bool flipX = false;
  bool flipY = false;
};

}  // namespace Engine
