#pragma once
// An image: shows a sprite (a rectangle of a texture) stretched over its
// rectangle, tinted by its colour. A Sliced image keeps the sprite's border
// (Sprite::border) at its size in the corners and stretches the edges and the
// middle; borders wider than the rectangle shrink to fit.
//
// Scene fields: "sprite" (see engine/assets/AssetFields.h for its forms), "color",
// "type" ("Simple", "Sliced" or its number).

#include <memory>

#include "engine/scene/FieldTraits.h"
#include "engine/ui/Graphic.h"

namespace Engine {

class Sprite;

enum class ImageType { Simple = 0, Sliced = 1 };

class Image : public Graphic {
 public:
  static constexpr const char* kTypeName = "Engine.UI.Image";
  static void Bind(TypeBinder<Image>& type);

  std::shared_ptr<Sprite> sprite;  // nullptr: a plain rectangle of the colour
  ImageType type = ImageType::Simple;
};

template <>
struct FieldTraits<ImageType> {
  static std::string Kind() { return "image type"; }
  static FieldError Read(const nlohmann::json& j, ImageType& v, const FieldContext&);
  static void Copy(const ImageType& from, ImageType& to, const CloneMap&) { to = from; }
};

}  // namespace Engine
