#include "engine/ui/Image.h"

#include "engine/assets/AssetFields.h"
#include "engine/scene/TypeRegistry.h"

namespace Engine {

void Image::Bind(TypeBinder<Image>& type) { type.Base<Graphic>().Field("sprite", &Image::sprite); }

}  // namespace Engine
