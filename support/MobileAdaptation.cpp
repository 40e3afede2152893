/*
 * Works out how far panels must be inset when the screen's shape differs from the design, and
 * applies that to each panel. Compute writes the result to a process-wide record and Awake reads
 * it. Compute must therefore run first: a panel that awakes earlier does not pick up the new
 * values.
 */
#include "support/MobileAdaptation.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/platform/Device.h"
#include "engine/scene/HostState.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/TypeRegistry.h"

namespace Velmora::Support {

void MobileAdaptation::Bind(Engine::TypeBinder<MobileAdaptation>&) {}

MobileAdaptationState& MobileAdaptation::state() { return Engine::HostState::Record<MobileAdaptationState>(); }

int32_t MobileAdaptation::Compute(float ratio) {
  // The negated comparison turns away NaN as well as zero and negative ratios.
  if (!(ratio > 0)) return 0;
  MobileAdaptationState& s = state();
  const float width = static_cast<float>(Engine::Device::screenWidth());
  const float height = static_cast<float>(Engine::Device::screenHeight());
  if (!(width > 0) || !(height > 0)) return 0;
  const float a = height / width;
  if (a > ratio) {
    // Half the surplus goes to each end. For a 720 wide design, ratio 2 and a 1000 x 2250 screen,
    // a is 2.25 and the inset is 0.25 x 720 x 0.5 = 90.
    const float inset = std::ceil((a - ratio) * s.designResolution.x * 0.5f);
    if (inset > 0) {
      s.enable = true;
      s.offsetMin.y = inset;
      s.offsetMax.y = -inset;
    }
    return static_cast<int32_t>(inset);
  }
  if (a < s.designResolution.y / s.designResolution.x) {
    s.enable = true;
    s.matchWidthOrHeight = 1;
    // With a 720 x 1280 design and a 1000 x 1250 screen, a is 1.25, the matching width is 1024 and
    // each side gets (1024 - 720) x 0.5 = 152. The result is returned negative, which tells side
    // insets from top and bottom ones.
    const float b = std::ceil((s.designResolution.y / a - s.designResolution.x) * 0.5f);
    s.offsetMin.x = b;
    s.offsetMax.x = -b;
    return -static_cast<int32_t>(b);
  }
  return 0;
}

void MobileAdaptation::Awake() {
  const MobileAdaptationState& s = state();
  if (!s.enable) return;
  Engine::SceneObject& panel = sceneObject();
  // The behaviour requires a UI rectangle: a panel without one gets it.
  Engine::RectTransform& rect = panel.rectTransform() ? *panel.rectTransform() : panel.AddRectTransform();
  rect.SetOffsetMin(s.offsetMin);
  rect.SetOffsetMax(s.offsetMax);
  // Only the wide-screen case sets this, so tall screens leave the scaler alone.
  if (!(s.matchWidthOrHeight > 0)) return;
  // The scaler is reached through its registered type, so this behaviour needs nothing else of it.
  for (Engine::SceneObject* o = &panel; o; o = o->transform().parent()) {
    Engine::Behaviour* scaler = o->GetBehaviour(kCanvasScalerType);
    if (!scaler) continue;
    const Engine::FieldInfo* field = scaler->type()->FindField("matchWidthOrHeight");
    // The nearest scaler, starting at the panel itself, ends the search even if it has no such
    // field.
    if (field) field->read(*scaler, nlohmann::json(s.matchWidthOrHeight), Engine::FieldContext{});
    return;
  }
}

}  // namespace Velmora::Support
