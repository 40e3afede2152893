/*
 * Builds a rotation from three Euler angles as a product of half-angle quaternions, one per axis;
 * the rightmost factor, z, acts first.
 */
#include "engine/scene/Math.h"

namespace Engine {

Quaternion Quaternion::Euler(float xDeg, float yDeg, float zDeg) {
  constexpr float kHalfRad = 3.14159265358979f / 360.0f;
  auto axis = [](float angle, float ax, float ay, float az) {
    float s = std::sin(angle * kHalfRad), c = std::cos(angle * kHalfRad);
    return Quaternion{ax * s, ay * s, az * s, c};
  };
  return axis(yDeg, 0, 1, 0) * axis(xDeg, 1, 0, 0) * axis(zDeg, 0, 0, 1);
}

}  // namespace Engine
