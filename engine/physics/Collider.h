#pragma once
// Colliders: the shapes of trigger zones, and what the pointer and the script
// aim at with Physics::Raycast and Physics::OverlapPoint2D.
//
// A collider is a behaviour; while it is enabled on an active object it takes
// part in the physics step (engine/physics/Physics.h). Its shape follows its
// object's world position, rotation and scale each step. Shapes are tested for
// overlap only: nothing is pushed apart, nothing falls.
//
//   BoxCollider       a box: `center` and `size` in the object's local space
//   SphereCollider    a sphere: `center`, `radius` (scaled by the largest axis of the scale)
//   BoxCollider2D     a rectangle in the XY plane: `offset`, `size` (turned by the rotation about z)
//   CircleCollider2D  a circle in the XY plane: `offset`, `radius`
//
// 2D colliders meet 2D colliders only, 3D colliders 3D ones. A collider marked
// `isTrigger` is a trigger zone: each pair of overlapping colliders of which at
// least one is a trigger reports enter and exit events to the behaviours of
// both objects (Behaviour::OnTriggerEnter / OnTriggerExit). Two colliders of
// one object, or of an object and one of its descendants, are one body and
// never pair.
//
// Scene fields: "isTrigger" (bool, default false), and per shape "center" /
// "offset" ([x, y, z] / [x, y]), "size" ([x, y, z] / [x, y], default all 1),
// "radius" (number, default 0.5).

#include <cstdint>

#include "engine/scene/Behaviour.h"
#include "engine/scene/Math.h"

namespace Engine {

template <class T>
class TypeBinder;

// A collider's shape in world space, as the physics step and queries see it.
struct WorldShape {
  enum class Kind : uint8_t { Box, Sphere, Box2D, Circle2D };
  Kind kind = Kind::Box;
  Vector3 center;
  Vector3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};  // unit axes of a box (2D: the first two, in XY)
  Vector3 halfExtents;                                   // along the axes (boxes)
  float radius = 0;                                      // spheres and circles
  bool is2D() const { return kind == Kind::Box2D || kind == Kind::Circle2D; }
};

class Collider : public Behaviour {
 public:
  static constexpr const char* kTypeName = "Engine.Collider";
  static void Bind(TypeBinder<Collider>& type);  // isTrigger
  ~Collider() override;

  bool isTrigger = false;

  virtual bool is2D() const = 0;
  // The shape where the object now is.
  virtual WorldShape ComputeWorldShape() const = 0;
  // Whether the collider takes part in the physics step now (enabled on an active object, not destroyed).
  bool isInPhysics() const { return inPhysics_; }

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class Physics;
  bool inPhysics_ = false;
  uint32_t serial_ = 0;  // stable order of pairs; given each time it joins the step
};

class BoxCollider final : public Collider {
 public:
  static constexpr const char* kTypeName = "Engine.BoxCollider";
  static void Bind(TypeBinder<BoxCollider>& type);
  Vector3 center;
  Vector3 size = Vector3::One();
  bool is2D() const override { return false; }
  WorldShape ComputeWorldShape() const override;
};

class SphereCollider final : public Collider {
 public:
  static constexpr const char* kTypeName = "Engine.SphereCollider";
  static void Bind(TypeBinder<SphereCollider>& type);
  Vector3 center;
  float radius = 0.5f;
  bool is2D() const override { return false; }
  WorldShape ComputeWorldShape() const override;
};

class BoxCollider2D final : public Collider {
 public:
  static constexpr const char* kTypeName = "Engine.BoxCollider2D";
  static void Bind(TypeBinder<BoxCollider2D>& type);
  Vector2 offset;
  Vector2 size{1, 1};
  bool is2D() const override { return true; }
  WorldShape ComputeWorldShape() const override;
};

class CircleCollider2D final : public Collider {
 public:
  static constexpr const char* kTypeName = "Engine.CircleCollider2D";
  static void Bind(TypeBinder<CircleCollider2D>& type);
  Vector2 offset;
  float radius = 0.5f;
  bool is2D() const override { return true; }
  WorldShape ComputeWorldShape() const override;
};

}  // namespace Engine
