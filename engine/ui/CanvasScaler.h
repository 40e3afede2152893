#pragma once
// A canvas scaler: on a screen-space canvas's object, scales the canvas so
// that a layout made for one screen fits others. ConstantPixelSize keeps
// `scaleFactor`; ScaleWithScreenSize makes the canvas `referenceResolution`
// wide when `matchWidthOrHeight` is 0, that high when it is 1, and blends the
// two (logarithmically, as a zoom does) in between. The canvas's rectangle is
// then the screen divided by the factor, and its scale the factor.
//
// Scene fields: "uiScaleMode" ("ConstantPixelSize", "ScaleWithScreenSize" or
// its number), "scaleFactor", "referenceResolution" ([w, h]),
// "matchWidthOrHeight" (0..1).

#include "engine/scene/Behaviour.h"
#include "engine/scene/FieldTraits.h"
#include "engine/scene/Math.h"

namespace Engine {

template <class T>
class TypeBinder;

enum class ScaleMode { ConstantPixelSize = 0, ScaleWithScreenSize = 1 };

class CanvasScaler : public Behaviour {
 public:
  static constexpr const char* kTypeName = "Engine.UI.CanvasScaler";
  static void Bind(TypeBinder<CanvasScaler>& type);

  ScaleMode uiScaleMode = ScaleMode::ConstantPixelSize;
  float scaleFactor = 1;
  Vector2 referenceResolution{800, 600};
  float matchWidthOrHeight = 0;

  // The factor for a screen of that size (positive; 1 for a degenerate input).
  float ScaleFactorFor(Vector2 screen) const;
};

template <>
struct FieldTraits<ScaleMode> {
  static std::string Kind() { return "scale mode"; }
  static FieldError Read(const nlohmann::json& j, ScaleMode& v, const FieldContext&);
  static void Copy(const ScaleMode& from, ScaleMode& to, const CloneMap&) { to = from; }
};

}  // namespace Engine
