/*
 * Names the three fields shared by graphics, which types such as Image add through
 * Base<Graphic>().
 */
#include "engine/ui/Graphic.h"

#include "engine/assets/AssetFields.h"
#include "engine/scene/TypeRegistry.h"

namespace Engine {

void Graphic::Bind(TypeBinder<Graphic>& type) {
  type.Field("color", &Graphic::color).Field("raycastTarget", &Graphic::raycastTarget).Field("material", &Graphic::material);
}

}  // namespace Engine
