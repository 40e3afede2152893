#pragma once
// Overlap and ray tests of world shapes (engine/physics/Collider.h): the
// narrow phase of the physics step and of its queries. Shapes that only touch
// (a shared face, edge or point) overlap. A 2D shape is tested in the XY plane
// alone; a 2D and a 3D shape never overlap.

#include <optional>

#include "engine/physics/Collider.h"
#include "engine/scene/Math.h"
#include "engine/scene/Ray.h"

namespace Engine {

// An axis-aligned bounding box in world space (2D shapes: z is ignored).
struct Bounds {
  Vector3 min, max;
  bool Intersects(const Bounds& other, bool is2D) const {
    return min.x <= other.max.x && other.min.x <= max.x && min.y <= other.max.y && other.min.y <= max.y &&
           (is2D || (min.z <= other.max.z && other.min.z <= max.z));
  }
};

Bounds BoundsOf(const WorldShape& shape);
bool Overlaps(const WorldShape& a, const WorldShape& b);
// Whether the XY point lies inside (or on the edge of) a 2D shape; false for 3D shapes.
bool ContainsPoint2D(const WorldShape& shape, Vector2 point);

struct RayHit {
  float distance = 0;  // along the normalised direction
  Vector3 point;
  Vector3 normal;  // of the surface hit; the reverse ray direction when the ray starts inside
};

// Where the ray first meets a 3D shape within maxDistance; nullopt for a miss and for 2D shapes.
// A direction that is not of unit length is normalised first.
std::optional<RayHit> Intersect(const Ray& ray, const WorldShape& shape, float maxDistance);

}  // namespace Engine
