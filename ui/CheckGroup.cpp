#include "ui/CheckGroup.h"

#include <algorithm>
#include <string>

#include "engine/scene/SceneObject.h"
#include "engine/scene/TypeRegistry.h"

namespace Velmora::UI {

void CheckGroup::Bind(Engine::TypeBinder<CheckGroup>& type) {
  type.Base<Engine::ToggleGroup>().Field("chooseOne", &CheckGroup::chooseOne).Field("controller", &CheckGroup::controller);
  type.Method("SetSelectedIndex", &CheckGroup::SetSelectedIndex);
}

std::vector<Engine::Toggle*> CheckGroup::Toggles() const {
  return sceneObject().GetBehavioursInChildren<Engine::Toggle>();
}

void CheckGroup::Start() {
  // Read before the base step: it turns the first toggle on by itself when none is, and
  // that must still count as the group choosing its first entry.
  const std::vector<Engine::Toggle*> toggles = Toggles();
  const bool anyOn = std::any_of(toggles.begin(), toggles.end(), [](const Engine::Toggle* t) { return t->isOn(); });
  Engine::ToggleGroup::Start();
  controller.name = sceneObject().name;
  if (!chooseOne || anyOn)
    controller.OnStateChanged();
  else
    SetSelectedIndex(0);
}

int32_t CheckGroup::SelectedIndex() const {
  const std::vector<Engine::Toggle*> toggles = Toggles();
  for (size_t i = 0; i < toggles.size(); ++i)
    if (toggles[i]->isOn()) return static_cast<int32_t>(i);
  return -1;
}

void CheckGroup::SetSelectedIndex(int32_t index) {
  const std::vector<Engine::Toggle*> toggles = Toggles();
  if (index >= 0 && index < static_cast<int32_t>(toggles.size())) {
    toggles[static_cast<size_t>(index)]->SetIsOn(true);
    controller.SetState(std::to_string(index));
    return;
  }
  if (chooseOne || !allowSwitchOff) return;
  // A listener may destroy a toggle: take each from the snapshot only while it lives.
  std::vector<Engine::Ref<Engine::Toggle>> refs(toggles.begin(), toggles.end());
  for (const auto& toggle : refs)
    if (toggle) toggle->SetIsOn(false);
  controller.SetState(std::nullopt);
}

}  // namespace Velmora::UI
