/*
 * Registers an image's own fields on top of the graphic's and reads its type from JSON.
 */
#include "engine/ui/Image.h"

#include <nlohmann/json.hpp>

#include "engine/assets/AssetFields.h"
#include "engine/scene/TypeRegistry.h"

namespace Engine {

void Image::Bind(TypeBinder<Image>& type) {
  type.Base<Graphic>().Field("sprite", &Image::sprite).Field("type", &Image::type);
}

FieldError FieldTraits<ImageType>::Read(const nlohmann::json& j, ImageType& v, const FieldContext&) {
  // Names must match exactly, case included; on a mismatch `v` keeps its value.
  if (j == "Simple" || j == 0) {
    v = ImageType::Simple;
  } else if (j == "Sliced" || j == 1) {
    v = ImageType::Sliced;
  } else {
    return "expects \"Simple\" or \"Sliced\"";
  }
  return {};
}

}  // namespace Engine
