#pragma once
// Easing curves: how a tween's progress (0 at its start, 1 at its end) maps
// to the share of the way its value has gone.
//
// The usual family of Penner's curves. "In" starts slowly, "Out" ends slowly,
// "InOut" does both, each half being the In curve squeezed into it. Every curve
// gives 0 at 0 and 1 at 1; Back overshoots (to about -0.1 for InBack, 1.1 for
// OutBack), Elastic swings around the end points, Bounce rebounds off them.
//   Quad t², Cubic t³, Quart t⁴, Quint t⁵   (In forms; Out(t) = 1 − In(1 − t))
//   Sine 1 − cos(πt/2)   Expo 2^(10t − 10)   Circ 1 − √(1 − t²)
//   Back c₃t³ − c₁t² with c₁ = 1.70158, c₃ = c₁ + 1 (InOut uses c₁ × 1.525)
//   Elastic −2^(10t − 10) · sin((10t − 10.75) · 2π/3)   (InOut: period 2π/4.5)
//   Bounce  Out form: four parabolas of heights 1, 0.75, 0.9375, 0.984375
// Expo and Elastic are exactly 0 at 0 and 1 at 1. Progress outside 0..1 is clamped.

#include <optional>
#include <string_view>

namespace Engine {

// The numbering is the script API's too (Velmora.Tweening.Ease): keep it.
enum class Ease {
  Linear = 0,
  InQuad, OutQuad, InOutQuad,
  InCubic, OutCubic, InOutCubic,
  InQuart, OutQuart, InOutQuart,
  InQuint, OutQuint, InOutQuint,
  InSine, OutSine, InOutSine,
  InExpo, OutExpo, InOutExpo,
  InCirc, OutCirc, InOutCirc,
  InBack, OutBack, InOutBack,
  InElastic, OutElastic, InOutElastic,
  InBounce, OutBounce, InOutBounce,
};
inline constexpr int kEaseCount = static_cast<int>(Ease::InOutBounce) + 1;

// The share of the way at `progress` (clamped to 0..1).
float Evaluate(Ease ease, float progress);

// "Linear", "InQuad", ...; ParseEase answers nothing for an unknown name.
const char* EaseName(Ease ease);
std::optional<Ease> ParseEase(std::string_view name);

}  // namespace Engine
