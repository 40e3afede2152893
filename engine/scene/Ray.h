#pragma once
// A ray: an origin and a direction of unit length; what cameras cast from the
// screen and what Physics::Raycast follows.

#include "engine/scene/Math.h"

namespace Engine {

struct Ray {
  Vector3 origin;
  Vector3 direction{0, 0, 1};  // unit length
  Vector3 GetPoint(float distance) const { return origin + direction * distance; }
};

}  // namespace Engine
