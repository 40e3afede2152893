#include "ui/Button.h"

#include "engine/scene/SceneObject.h"
#include "engine/scene/TypeRegistry.h"
#include "ui/Caption.h"

namespace Velmora::UI {

void Button::Bind(Engine::TypeBinder<Button>& type) {
  type.Base<Engine::Button>().Field("textField", &Button::textField);
}

std::optional<std::string> Button::Text() { return ReadCaption(sceneObject(), textField); }
void Button::SetText(const std::string& text) { WriteCaption(sceneObject(), textField, text); }
Engine::Text* Button::GetTextField() { return FindCaption(sceneObject(), textField); }

}  // namespace Velmora::UI
