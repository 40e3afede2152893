#pragma once
// A captioned check: the engine's toggle with a caption (Caption.h) that shows
// and hides its child objects by their names, and that leaves its clicks to a
// list when its item belongs to one.
//
// Naming rule, applied at start and on every change of the value: a direct
// child whose name begins with "on" is shown exactly when the check is on, one
// whose name begins with "un" exactly when it is off ("on_icon", "online",
// "unchecked"); other children are left alone.
//
// Clicks. With a Trigger on the same object that belongs to a group (an item
// of a list widget), a click does not flip the check: the group's selection
// sets the value through the trigger (Trigger::SetSelected). A click that ends
// a drag flips nothing either. Otherwise a click flips it as a toggle's does.
//
// Scene fields: those of Engine.UI.Toggle, and "textField". Main thread only.

#include <optional>
#include <string>

#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"

namespace Velmora {
class Trigger;
}

namespace Velmora::UI {

class Check : public Engine::Toggle {
 public:
  static constexpr const char* kTypeName = "Velmora.UI.Check";
  static void Bind(Engine::TypeBinder<Check>& type);

  Engine::Ref<Engine::Text> textField;  // the caption label; found on first use when empty

  std::optional<std::string> Text();
  void SetText(const std::string& text);
  Engine::Text* GetTextField();

  void OnPointerClick(Engine::PointerEventData& eventData) override;

 protected:
  void Start() override;

 private:
  void ApplyValue();
  Engine::Ref<Trigger> trigger_;  // the Trigger on this object, found at start
};

}  // namespace Velmora::UI
