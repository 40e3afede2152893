#pragma once
// A raw image: shows a whole texture (downloaded pictures, video frames,
// render targets), tinted by its colour.
//
// `uvRect` is the part of the texture shown, in normalised coordinates.
//
// Scene fields: "texture" (see engine/assets/AssetFields.h for its forms), "color", "uvRect".

#include <memory>

#include "engine/ui/Graphic.h"

namespace Engine {

class Texture2D;

class RawImage : public Graphic {
 public:
  static constexpr const char* kTypeName = "Engine.UI.RawImage";
  static void Bind(TypeBinder<RawImage>& type);

  std::shared_ptr<Texture2D> texture;  // nullptr: a plain rectangle of the colour
  Rect uvRect{0, 0, 1, 1};
};

}  // namespace Engine
