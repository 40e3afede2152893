#pragma once
// The engine's shared random generator: one Mersenne Twister for the whole
// process, seeded from the clock at start-up. Tests call InitState with a fixed
// seed; the same seed gives the same sequence on every platform (the draws are
// mapped to ranges here, not by the standard library's distributions).
// Main thread only.

#include <cstdint>

#include "engine/scene/Math.h"

namespace Engine {

class Random {
 public:
  static void InitState(uint32_t seed);  // restart the sequence from this seed

  static float Value();                          // in [0, 1], both ends included
  static int Range(int min, int maxExclusive);   // in [min, maxExclusive); min when maxExclusive <= min
  static float Range(float min, float max);      // in [min, max], both ends included
  static Vector2 insideUnitCircle();             // a point in the disc of radius 1, evenly spread

  Random() = delete;
};

}  // namespace Engine
