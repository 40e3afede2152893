#pragma once
// A captioned button: the engine's button (clicks, `interactable`, `onClick`)
// with a caption the script reads and writes as text (Caption.h).
//
//   button->SetText("Play");   // finds the label on first use
//
// Scene fields: those of Engine.UI.Button, and "textField" (local id of an
// object with a text label; empty: found on first use). Main thread only.

#include <optional>
#include <string>

#include "engine/ui/Button.h"
#include "engine/ui/Text.h"

namespace Velmora::UI {

class Button : public Engine::Button {
 public:
  static constexpr const char* kTypeName = "Velmora.UI.Button";
  static void Bind(Engine::TypeBinder<Button>& type);

  Engine::Ref<Engine::Text> textField;  // the caption label; found on first use when empty

  // The caption label's text; nullopt when there is no label.
  std::optional<std::string> Text();
  // Sets the caption label's text; nothing when there is no label.
  void SetText(const std::string& text);
  // `textField`, or the first label of this object and its descendants (then remembered).
  Engine::Text* GetTextField();
};

}  // namespace Velmora::UI
