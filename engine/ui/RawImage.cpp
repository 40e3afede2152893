/*
 * Registers the texture and its shown part on top of the graphic's fields.
 */
#include "engine/ui/RawImage.h"

#include "engine/assets/AssetFields.h"
#include "engine/scene/TypeRegistry.h"

namespace Engine {

void RawImage::Bind(TypeBinder<RawImage>& type) {
  type.Base<Graphic>().Field("texture", &RawImage::texture).Field("uvRect", &RawImage::uvRect);
}

}  // namespace Engine
