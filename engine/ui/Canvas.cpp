/*
 * Keeps a screen-following canvas's rectangle matched to the device's screen and maintains the
 * shared list of enabled canvases. Enabling a canvas lists it, fits it at once and hooks the same
 * fitting into each frame; disabling undoes both. Nested and world-space canvases join the list
 * too, but fitting leaves their rectangles alone.
 */
#include "engine/ui/Canvas.h"

#include <nlohmann/json.hpp>

#include "engine/platform/Device.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/TypeRegistry.h"
#include "engine/ui/CanvasScaler.h"

namespace Engine {

void Canvas::Bind(TypeBinder<Canvas>& type) {
  type.Field("renderMode", &Canvas::renderMode)
      .Field("worldCamera", &Canvas::worldCamera)
      .Field("planeDistance", &Canvas::planeDistance)
      .Field("sortingOrder", &Canvas::sortingOrder);
}

void Canvas::Awake() {
  if (!sceneObject().rectTransform()) sceneObject().AddRectTransform();
}

void Canvas::OnEnable() {
  enabled_.push_back(this);
  FitScreen();
  // Removed in OnDisable, which always runs before the canvas is freed.
  hook_ = World::Get().AddFrameHook(FramePhase::BeforeUpdate, [this] { FitScreen(); });
}

void Canvas::OnDisable() {
  std::erase(enabled_, this);
  // The hook's lambda holds a raw `this`, so it must not outlive the canvas.
  World::Get().RemoveFrameHook(hook_);
  hook_ = 0;
}

void Canvas::FitScreen() {
  RectTransform* rect = sceneObject().rectTransform();
  if (!followsScreen() || !rect) return;
  Vector2 screen{static_cast<float>(Device::screenWidth()), static_cast<float>(Device::screenHeight())};
  rect->anchorMin = {0, 0};
  rect->anchorMax = {0, 0};
  rect->pivot = {0.5f, 0.5f};
  const CanvasScaler* scaler = sceneObject().GetBehaviour<CanvasScaler>();
  const float factor = scaler && scaler->isActiveAndEnabled() ? scaler->ScaleFactorFor(screen) : 1;
  // Size and scale cancel out: on a 1600x1200 screen with factor 2 the rectangle is 800x600,
  // scaled by 2 about its centre at (800, 600), so it still covers the screen.
  rect->sizeDelta = screen * (1 / factor);
  rect->anchoredPosition = Scale(screen, rect->pivot);
  sceneObject().transform().localScale = {factor, factor, 1};
}

bool Canvas::nested() const {
  SceneObject* parent = sceneObject().transform().parent();
  // The search starts at the parent so that a canvas doesn't find itself.
  return parent && parent->GetBehaviourInParent<Canvas>(/*includeInactive=*/true);
}

FieldError FieldTraits<RenderMode>::Read(const nlohmann::json& j, RenderMode& v, const FieldContext&) {
  static constexpr std::pair<const char*, RenderMode> kNames[] = {
      {"ScreenSpaceOverlay", RenderMode::ScreenSpaceOverlay},
      {"ScreenSpaceCamera", RenderMode::ScreenSpaceCamera},
      {"WorldSpace", RenderMode::WorldSpace}};
  // The type is tested before each get, which throws on a mismatch; unmatched input leaves `v`
  // unchanged.
  for (auto [text, mode] : kNames)
    if ((j.is_string() && j.get<std::string>() == text) ||
        (j.is_number_integer() && j.get<int64_t>() == static_cast<int64_t>(mode))) {
      v = mode;
      return {};
    }
  return "expects \"ScreenSpaceOverlay\", \"ScreenSpaceCamera\" or \"WorldSpace\"";
}

}  // namespace Engine
