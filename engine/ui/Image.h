#pragma once
// An image: shows a sprite (a rectangle of a texture), tinted by its colour.
//
// Scene fields: "sprite" (see engine/assets/AssetFields.h for its forms), "color".

#include <memory>

#include "engine/ui/Graphic.h"

namespace Engine {

class Sprite;

class Image : public Graphic {
 public:
  static constexpr const char* kTypeName = "Engine.UI.Image";
  static void Bind(TypeBinder<Image>& type);

  std::shared_ptr<Sprite> sprite;  // nullptr: a plain rectangle of the colour
};

}  // namespace Engine
