/*
 * Turns a collider's local fields and its object's transform into a WorldShape, and ties being
 * enabled to being in the physics step. Each ComputeWorldShape reads the transform afresh through
 * Pose and stores nothing, so moving the object needs no notice to the collider. The Bind
 * functions name the scene fields, each shape adding its own to those of Collider.
 */
#include "engine/physics/Collider.h"

#include <algorithm>
#include <cmath>

#include "engine/physics/Physics.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/TypeRegistry.h"

namespace Engine {
namespace {

struct Pose {
  Vector3 position;
  Quaternion rotation;
  Vector3 scale;
  explicit Pose(const Transform& t) : position(t.position()), rotation(t.rotation()), scale(t.lossyScale()) {}
  // Scales, then rotates, then moves. With position (5, 0, 0), scale 2 and a quarter turn taking x
  // to y, local (1, 0, 0) becomes (5, 2, 0).
  Vector3 Point(Vector3 local) const { return position + rotation * Scale(scale, local); }
};

Vector3 Abs(Vector3 v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }
float Largest(float a, float b, float c = 0) { return std::max({std::fabs(a), std::fabs(b), std::fabs(c)}); }

}  // namespace

void Collider::Bind(TypeBinder<Collider>& type) { type.Field("isTrigger", &Collider::isTrigger); }

// Physics keeps raw pointers, so a collider still joined must leave before its memory goes. No
// exits are reported, because the derived part is already destroyed here and listeners would be
// handed a half-dead collider.
Collider::~Collider() {
  if (inPhysics_) Physics::Leave(*this, /*report=*/false);
}

void Collider::OnEnable() { Physics::Join(*this); }
// Pairs whose enter was told get their exit during this call, not at the next step.
void Collider::OnDisable() { Physics::Leave(*this, /*report=*/true); }

void BoxCollider::Bind(TypeBinder<BoxCollider>& type) {
  type.Base<Collider>().Field("center", &BoxCollider::center).Field("size", &BoxCollider::size);
}

WorldShape BoxCollider::ComputeWorldShape() const {
  Pose pose(transform());
  WorldShape shape;
  shape.kind = WorldShape::Kind::Box;
  shape.center = pose.Point(center);
  shape.axes[0] = pose.rotation * Vector3{1, 0, 0};
  shape.axes[1] = pose.rotation * Vector3{0, 1, 0};
  shape.axes[2] = pose.rotation * Vector3{0, 0, 1};
  // Half extents must not be negative, or the overlap tests would see gaps that are not there. Abs
  // covers mirrored scales: size 2 with scale -3 gives 3.
  shape.halfExtents = Abs(Scale(size, pose.scale)) * 0.5f;
  return shape;
}

void SphereCollider::Bind(TypeBinder<SphereCollider>& type) {
  type.Base<Collider>().Field("center", &SphereCollider::center).Field("radius", &SphereCollider::radius);
}

WorldShape SphereCollider::ComputeWorldShape() const {
  Pose pose(transform());
  WorldShape shape;
  shape.kind = WorldShape::Kind::Sphere;
  shape.center = pose.Point(center);
  // A sphere stays round under uneven scale: radius 0.5 with scale (1, -4, 2) gives 2.
  shape.radius = std::fabs(radius) * Largest(pose.scale.x, pose.scale.y, pose.scale.z);
  return shape;
}

void BoxCollider2D::Bind(TypeBinder<BoxCollider2D>& type) {
  type.Base<Collider>().Field("offset", &BoxCollider2D::offset).Field("size", &BoxCollider2D::size);
}

WorldShape BoxCollider2D::ComputeWorldShape() const {
  Pose pose(transform());
  WorldShape shape;
  shape.kind = WorldShape::Kind::Box2D;
  shape.center = pose.Point({offset.x, offset.y, 0});
  // Only the turn about z counts in the plane.
  Vector3 x = pose.rotation * Vector3{1, 0, 0};
  float length = std::sqrt(x.x * x.x + x.y * x.y);
  // When the object's x axis points almost straight along z, it has no usable direction in the
  // plane; world x stands in, which avoids dividing by nearly zero.
  Vector3 u = length > 1e-6f ? Vector3{x.x / length, x.y / length, 0} : Vector3{1, 0, 0};
  shape.axes[0] = u;
  // Built from u by a quarter turn, not from the rotated y axis, so the two stay perpendicular
  // however the object is tilted.
  shape.axes[1] = {-u.y, u.x, 0};
  shape.axes[2] = {0, 0, 1};
  shape.halfExtents = {std::fabs(size.x * pose.scale.x) * 0.5f, std::fabs(size.y * pose.scale.y) * 0.5f, 0};
  return shape;
}

void CircleCollider2D::Bind(TypeBinder<CircleCollider2D>& type) {
  type.Base<Collider>().Field("offset", &CircleCollider2D::offset).Field("radius", &CircleCollider2D::radius);
}

WorldShape CircleCollider2D::ComputeWorldShape() const {
  Pose pose(transform());
  WorldShape shape;
  shape.kind = WorldShape::Kind::Circle2D;
  shape.center = pose.Point({offset.x, offset.y, 0});
  // The z scale is left out, since it has no effect in the plane.
  shape.radius = std::fabs(radius) * Largest(pose.scale.x, pose.scale.y);
  return shape;
}

}  // namespace Engine
