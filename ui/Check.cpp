#include "ui/Check.h"

#include "engine/scene/SceneObject.h"
#include "engine/scene/TypeRegistry.h"
#include "ui/Caption.h"
#include "views/Trigger.h"

namespace Velmora::UI {

void Check::Bind(Engine::TypeBinder<Check>& type) {
  type.Base<Engine::Toggle>().Field("textField", &Check::textField);
}

std::optional<std::string> Check::Text() { return ReadCaption(sceneObject(), textField); }
void Check::SetText(const std::string& text) { WriteCaption(sceneObject(), textField, text); }
Engine::Text* Check::GetTextField() { return FindCaption(sceneObject(), textField); }

void Check::Start() {
  Engine::Toggle::Start();
  trigger_ = sceneObject().GetBehaviour<Trigger>();
  onValueChanged.AddListener([this] { ApplyValue(); });
  ApplyValue();
}

void Check::ApplyValue() {
  const bool on = isOn();
  // Showing a child may run its code, which may change the children: go by a snapshot.
  std::vector<Engine::Ref<Engine::SceneObject>> children;
  for (Engine::SceneObject* child : sceneObject().transform().children()) children.emplace_back(child);
  for (const auto& ref : children) {
    Engine::SceneObject* child = ref.get();
    if (!child) continue;
    if (child->name.starts_with("on"))
      child->SetActive(on);
    else if (child->name.starts_with("un"))
      child->SetActive(!on);
  }
}

void Check::OnPointerClick(Engine::PointerEventData& eventData) {
  if (Trigger* trigger = trigger_.get()) {
    if (trigger->group) return;  // the list's selection sets the value
    // The trigger clears its drag flag at this same click; the pointer's own flag does not depend on the order.
    if (trigger->isDrag() || eventData.dragging) return;
  }
  Engine::Toggle::OnPointerClick(eventData);
}

}  // namespace Velmora::UI
