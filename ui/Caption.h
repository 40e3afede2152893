#pragma once
// The caption of a button or a check: a text label found on first use.
//
// A widget keeps the label in its `textField` field. When that is empty the
// first text label among the widget's object and its descendants (depth first,
// hidden ones too, so the label found does not depend on which state children
// happen to be shown) is taken and remembered. Without any label the caption
// reads as absent and writing it does nothing. Main thread only.

#include <optional>
#include <string>

#include "engine/scene/Object.h"
#include "engine/ui/Text.h"

namespace Velmora::UI {

// `textField` when live, else the first label under `owner`, stored into `textField`; nullptr when none.
Engine::Text* FindCaption(const Engine::SceneObject& owner, Engine::Ref<Engine::Text>& textField);
// The caption's text; nullopt without a label.
std::optional<std::string> ReadCaption(const Engine::SceneObject& owner, Engine::Ref<Engine::Text>& textField);
// Sets the caption's text; nothing without a label.
void WriteCaption(const Engine::SceneObject& owner, Engine::Ref<Engine::Text>& textField, const std::string& text);

}  // namespace Velmora::UI
