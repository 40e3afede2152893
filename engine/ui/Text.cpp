#include "engine/ui/Text.h"

#include "engine/assets/Font.h"
#include "engine/scene/TypeRegistry.h"

namespace Engine {

void Text::Bind(TypeBinder<Text>& type) {
  type.Base<Graphic>().Field("text", &Text::text).Field("fontSize", &Text::fontSize);
}

}  // namespace Engine
