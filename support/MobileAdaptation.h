#pragma once
// Fits UI panels to screens whose shape differs from the design.
//
// The script calls Compute(ratio) once, with the height ÷ width up to which a
// screen needs no vertical inset. On a taller screen the panels are inset at
// the top and bottom (clear of a camera notch); on a screen wider than the
// design they are inset at the left and right, and the canvas scales by
// height. Every panel carrying the behaviour applies the insets when it is
// created (Awake); panels created before Compute keep their scene offsets.
//
// Compute(ratio), with a = screen height ÷ screen width (single precision, as
// the ceiling of it is what counts: 1080 × 2340 at ratio 2 gives 61):
//   ratio ≤ 0                          0, nothing changes
//   a > ratio                          inset = ⌈(a − ratio) × design width × 0.5⌉;
//                                      when above 0: enable, offsetMin.y = inset,
//                                      offsetMax.y = −inset; answers inset
//   a < design height ÷ design width   enable, matchWidthOrHeight = 1,
//                                      b = ⌈(design height ÷ a − design width) × 0.5⌉,
//                                      offsetMin.x = b, offsetMax.x = −b; answers −b
//   otherwise                          0
// A call changes only the fields of the branch it takes. A created panel with
// `enable` set takes offsetMin and offsetMax as its rectangle's offsets and,
// when matchWidthOrHeight > 0, gives it to the canvas scaler on itself or its
// nearest ancestor that has one (the registered type Engine.UI.CanvasScaler,
// field "matchWidthOrHeight"). The screen size is Engine::Device's.
//
// The settings are process-wide (a host state record). Main thread only.

#include <cstdint>

#include "engine/scene/Behaviour.h"
#include "engine/scene/Math.h"

namespace Engine {
template <class T>
class TypeBinder;
}

namespace Velmora::Support {

struct MobileAdaptationState {
  bool enable = false;
  float matchWidthOrHeight = 0;
  Engine::Vector2 offsetMin;
  Engine::Vector2 offsetMax;
  Engine::Vector2 designResolution{720, 1280};
};

class MobileAdaptation : public Engine::Behaviour {
 public:
  static constexpr const char* kTypeName = "Velmora.Support.MobileAdaptation";
  static constexpr const char* kCanvasScalerType = "Engine.UI.CanvasScaler";
  static void Bind(Engine::TypeBinder<MobileAdaptation>& type);

  static MobileAdaptationState& state();
  static inline bool& enable = state().enable;
  static inline float& matchWidthOrHeight = state().matchWidthOrHeight;
  static inline Engine::Vector2& offsetMin = state().offsetMin;
  static inline Engine::Vector2& offsetMax = state().offsetMax;
  static inline Engine::Vector2& designResolution = state().designResolution;

  // The insets for the current screen (see above): positive top and bottom, negative left and right, 0 none.
  static int32_t Compute(float ratio);

 protected:
  void Awake() override;
};

}  // namespace Velmora::Support
