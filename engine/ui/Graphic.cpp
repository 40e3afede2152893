#include "engine/ui/Graphic.h"

#include "engine/scene/TypeRegistry.h"

namespace Engine {

void Graphic::Bind(TypeBinder<Graphic>& type) {
  type.Field("color", &Graphic::color).Field("raycastTarget", &Graphic::raycastTarget);
}

}  // namespace Engine
