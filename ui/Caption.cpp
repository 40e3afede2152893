#include "ui/Caption.h"

#include "engine/scene/SceneObject.h"

namespace Velmora::UI {

Engine::Text* FindCaption(const Engine::SceneObject& owner, Engine::Ref<Engine::Text>& textField) {
  if (Engine::Text* known = textField.get()) return known;
  Engine::Text* found = owner.GetBehaviourInChildren<Engine::Text>(true);
  textField = found;
  return found;
}

std::optional<std::string> ReadCaption(const Engine::SceneObject& owner, Engine::Ref<Engine::Text>& textField) {
  if (Engine::Text* label = FindCaption(owner, textField)) return label->text;
  return std::nullopt;
}

void WriteCaption(const Engine::SceneObject& owner, Engine::Ref<Engine::Text>& textField, const std::string& text) {
  if (Engine::Text* label = FindCaption(owner, textField)) label->text = text;
}

}  // namespace Velmora::UI
