/*
 * Turns the scaler's settings and a screen size into one factor, which Canvas::FitScreen asks for
 * on each fit, so changed fields take effect without any notification.
 */
#include "engine/ui/CanvasScaler.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/scene/TypeRegistry.h"

namespace Engine {

void CanvasScaler::Bind(TypeBinder<CanvasScaler>& type) {
  type.Field("uiScaleMode", &CanvasScaler::uiScaleMode)
      .Field("scaleFactor", &CanvasScaler::scaleFactor)
      .Field("referenceResolution", &CanvasScaler::referenceResolution)
      .Field("matchWidthOrHeight", &CanvasScaler::matchWidthOrHeight);
}

float CanvasScaler::ScaleFactorFor(Vector2 screen) const {
  float factor = scaleFactor;
  if (uiScaleMode == ScaleMode::ScaleWithScreenSize) {
    if (referenceResolution.x <= 0 || referenceResolution.y <= 0 || screen.x <= 0 || screen.y <= 0) return 1;
    const float match = Mathf::Clamp01(matchWidthOrHeight);
    const float logWidth = std::log2(screen.x / referenceResolution.x);
    const float logHeight = std::log2(screen.y / referenceResolution.y);
    // Blending logarithms weighs doubling and halving equally: a 1600x600 screen against 800x600
    // gives 1 and 0, so a match of 0.5 yields 2^0.5, about 1.41.
    factor = std::exp2(logWidth + (logHeight - logWidth) * match);
  }
  // Covers the constant mode's unchecked field too; the canvas divides by this result, so zero
  // must not get out.
  return std::isfinite(factor) && factor > 0 ? factor : 1;
}

FieldError FieldTraits<ScaleMode>::Read(const nlohmann::json& j, ScaleMode& v, const FieldContext&) {
  if (j == "ConstantPixelSize" || j == 0) {
    v = ScaleMode::ConstantPixelSize;
  } else if (j == "ScaleWithScreenSize" || j == 1) {
    v = ScaleMode::ScaleWithScreenSize;
  } else {
    return "expects \"ConstantPixelSize\" or \"ScaleWithScreenSize\"";
  }
  return {};
}

}  // namespace Engine
