#pragma once
// The physics step: trigger zones and collider queries. Overlap only: there
// are no bodies, forces or contacts that push apart.
//
// Place in the frame. World::Step runs Physics::Step once per frame, after
// LateUpdate and before the routines waiting for the end of the frame
// (engine/scene/World.h), so a move made in Update, a routine or LateUpdate
// is seen in the same frame. The step takes every collider in the step (see
// Collider::isInPhysics), finds the overlapping pairs of which at least one is
// a trigger, and compares them with the last step's pairs: first every exit,
// then every enter, each pair in a stable order, each event to the behaviours
// of both objects (first the object of the collider that joined the step
// earlier). A pair that still overlaps reports nothing.
//
// Leaving. A collider that is disabled, whose object is deactivated, or that
// is destroyed ends its pairs: a disabled or deactivated one at once, as it
// leaves; a destroyed one at the physics step of that frame, or, when it was
// destroyed after the step, as it is removed at the end of the frame. Either
// way each of its pairs reports exit exactly once, in the frame it left, and
// no behaviour that is destroyed hears it; the collider handed to the other
// side may be one whose object is being destroyed (IsDestroyed()).
//
// Who hears. Every behaviour of the object that is enabled, has woken and is
// not destroyed gets OnTriggerEnter(other) / OnTriggerExit(other). An error
// escaping one is logged and the others still run. Callbacks may move,
// enable, disable, create and destroy colliders.
//
// Broad phase: sweep and prune along x over the colliders' world bounds, the
// order kept from step to step (an insertion sort, nearly free while things
// move a little). broadPhase = AllPairs tests every pair instead; it gives the
// same events and is there to compare with.
//
// Queries: Raycast finds the nearest 3D collider a ray meets, OverlapPoint2D
// the 2D colliders under a point; both read where the colliders are now.
// Main thread only.

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/physics/Collider.h"
#include "engine/physics/Overlap.h"

namespace Engine {

struct RaycastHit {
  Collider* collider = nullptr;
  float distance = 0;
  Vector3 point;
  Vector3 normal;
};

class Physics {
 public:
  static constexpr int32_t kAllLayers = -1;
  enum class BroadPhase { SweepAndPrune, AllPairs };
  static inline BroadPhase broadPhase = BroadPhase::SweepAndPrune;

  // One step: pairs that ended report exit, new pairs enter.
  static void Step();

  // The nearest 3D collider in the step that the ray meets within maxDistance
  // and whose object's layer is in layerMask (bit 1 << layer); triggers count
  // unless hitTriggers is false.
  static std::optional<RaycastHit> Raycast(const Ray& ray, float maxDistance, int32_t layerMask = kAllLayers,
                                           bool hitTriggers = true);
  // The 2D colliders in the step under the XY point whose layer is in
  // layerMask, nearest first for a camera looking along +z (the smaller world
  // z first; ties keep the order in which they joined the step).
  static std::vector<Collider*> OverlapPoint2D(Vector2 point, int32_t layerMask = kAllLayers);

  // Pairs that overlap as of the last step (for tests and tools).
  static size_t pairCount();
  static size_t colliderCount();

 private:
  friend class Collider;
  static void Join(Collider& collider);
  static void Leave(Collider& collider, bool report);
};

}  // namespace Engine
