#include "engine/physics/Physics.h"

#include <algorithm>
#include <exception>

#include "engine/scene/Log.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/TypeRegistry.h"

namespace Engine {
namespace {

struct Pair {
  uint64_t key;  // the two serials, the smaller first
  Collider* a;   // the one with the smaller serial
  Collider* b;
  bool entered = false;  // enter reported; only then is an exit owed
};

// Everything in the step. Made on first use and never deleted: colliders may
// leave while the world is torn down at exit.
struct PhysicsState {
  std::vector<Collider*> colliders;  // in sweep order (by the left edge of the bounds as of the last step)
  std::vector<Pair> pairs;           // sorted by key
  uint32_t nextSerial = 1;
  bool stepping = false;
  // Scratch of the step, kept to spare allocations.
  std::vector<WorldShape> shapes;
  std::vector<Bounds> bounds;
  std::vector<Pair> found;
};

PhysicsState& State() {
  static PhysicsState* state = new PhysicsState;
  return *state;
}

uint64_t KeyOf(uint32_t sa, uint32_t sb) {
  return sa < sb ? (uint64_t{sa} << 32) | sb : (uint64_t{sb} << 32) | sa;
}

bool OneBody(const Collider& a, const Collider& b) {
  const Transform& ta = a.sceneObject().transform();
  const Transform& tb = b.sceneObject().transform();
  return ta.IsChildOf(b.sceneObject()) || tb.IsChildOf(a.sceneObject());
}

Pair* FindPair(uint64_t key) {
  auto& pairs = State().pairs;
  auto it = std::lower_bound(pairs.begin(), pairs.end(), key, [](const Pair& p, uint64_t k) { return p.key < k; });
  return it != pairs.end() && it->key == key ? &*it : nullptr;
}

const char* TypeNameOf(const Behaviour& behaviour) {
  return behaviour.type() ? behaviour.type()->name.c_str() : "behaviour";
}

bool InMask(const Collider& c, int32_t layerMask) {
  const int layer = c.sceneObject().layer;
  return layer >= 0 && layer < 32 && (static_cast<uint32_t>(layerMask) & (1u << layer)) != 0;
}

}  // namespace

// Calls the hooks of the behaviours on `self`'s object, `other` being the collider met.
struct TriggerDelivery {
  static void To(Collider& self, Collider& other, bool enter) {
    std::vector<Ref<Behaviour>> listeners;
    for (const auto& b : self.sceneObject().behaviours()) listeners.emplace_back(b.get());
    for (const Ref<Behaviour>& ref : listeners) {
      Behaviour* b = ref.get();
      if (!b || !b->enabled_ || !b->awoken_) continue;
      const char* what = enter ? "OnTriggerEnter" : "OnTriggerExit";
      try {
        if (enter)
          b->OnTriggerEnter(other);
        else
          b->OnTriggerExit(other);
      } catch (const std::exception& e) {
        Log::ErrorFormat("{0}.{1} on \"{2}\" failed: {3}", TypeNameOf(*b), what, b->sceneObject().Path(), e.what());
      } catch (...) {
        Log::ErrorFormat("{0}.{1} on \"{2}\" failed", TypeNameOf(*b), what, b->sceneObject().Path());
      }
    }
  }
  static void Exit(const Pair& pair) {
    To(*pair.a, *pair.b, false);
    To(*pair.b, *pair.a, false);
  }
};

void Physics::Join(Collider& collider) {
  PhysicsState& state = State();
  if (collider.inPhysics_) return;
  collider.inPhysics_ = true;
  collider.serial_ = state.nextSerial++;
  state.colliders.push_back(&collider);
}

void Physics::Leave(Collider& collider, bool report) {
  PhysicsState& state = State();
  if (!collider.inPhysics_) return;
  collider.inPhysics_ = false;
  std::erase(state.colliders, &collider);
  std::vector<Pair> ended;
  std::erase_if(state.pairs, [&](const Pair& p) {
    if (p.a != &collider && p.b != &collider) return false;
    if (p.entered) ended.push_back(p);
    return true;
  });
  if (report)
    for (const Pair& pair : ended) TriggerDelivery::Exit(pair);
}

void Physics::Step() {
  PhysicsState& state = State();
  if (state.stepping) return;
  state.stepping = true;

  auto& colliders = state.colliders;
  const size_t n = colliders.size();
  auto& shapes = state.shapes;
  auto& bounds = state.bounds;
  shapes.resize(n);
  bounds.resize(n);
  for (size_t i = 0; i < n; ++i) {
    shapes[i] = colliders[i]->ComputeWorldShape();
    bounds[i] = BoundsOf(shapes[i]);
  }
  // Keep the sweep order: an insertion sort by the left edge, nearly sorted already.
  for (size_t i = 1; i < n; ++i) {
    for (size_t j = i; j > 0 && bounds[j].min.x < bounds[j - 1].min.x; --j) {
      std::swap(bounds[j], bounds[j - 1]);
      std::swap(shapes[j], shapes[j - 1]);
      std::swap(colliders[j], colliders[j - 1]);
    }
  }

  auto& found = state.found;
  found.clear();
  auto consider = [&](size_t i, size_t j) {
    Collider& a = *colliders[i];
    Collider& b = *colliders[j];
    if (!a.isTrigger && !b.isTrigger) return;
    if (shapes[i].is2D() != shapes[j].is2D()) return;
    if (!bounds[i].Intersects(bounds[j], shapes[i].is2D())) return;
    if (a.IsDestroyed() || b.IsDestroyed()) return;  // destroyed this frame: their pairs end now
    if (!Overlaps(shapes[i], shapes[j]) || OneBody(a, b)) return;
    const bool aFirst = a.serial_ < b.serial_;
    found.push_back(Pair{KeyOf(a.serial_, b.serial_), aFirst ? &a : &b, aFirst ? &b : &a});
  };
  if (broadPhase == BroadPhase::AllPairs) {
    for (size_t i = 0; i < n; ++i)
      for (size_t j = i + 1; j < n; ++j) consider(i, j);
  } else {
    for (size_t i = 0; i < n; ++i)
      for (size_t j = i + 1; j < n && bounds[j].min.x <= bounds[i].max.x; ++j) consider(i, j);
  }
  std::sort(found.begin(), found.end(), [](const Pair& p, const Pair& q) { return p.key < q.key; });

  // Compare with the last step: what ended owes an exit (if its enter was
  // told), what is new an enter; what goes on keeps its state.
  std::vector<Pair> exits;
  std::vector<uint64_t> enters;
  {
    auto old = state.pairs.begin(), oldEnd = state.pairs.end();
    for (Pair& pair : found) {
      while (old != oldEnd && old->key < pair.key) {
        if (old->entered) exits.push_back(*old);
        ++old;
      }
      if (old != oldEnd && old->key == pair.key) {
        pair.entered = old->entered;
        ++old;
      }
      if (!pair.entered) enters.push_back(pair.key);
    }
    for (; old != oldEnd; ++old)
      if (old->entered) exits.push_back(*old);
  }
  state.pairs.swap(found);

  // Callbacks may change the pairs (a collider that leaves takes its pairs
  // along and reports them), so each enter looks its pair up again.
  for (const Pair& pair : exits) TriggerDelivery::Exit(pair);
  for (uint64_t key : enters) {
    Pair* pair = FindPair(key);
    if (!pair) continue;
    pair->entered = true;
    Collider* a = pair->a;
    Collider* b = pair->b;
    TriggerDelivery::To(*a, *b, true);
    if (!FindPair(key)) continue;  // left while the first side heard it
    TriggerDelivery::To(*b, *a, true);
  }
  state.stepping = false;
}

std::optional<RaycastHit> Physics::Raycast(const Ray& ray, float maxDistance, int32_t layerMask, bool hitTriggers) {
  std::optional<RaycastHit> nearest;
  for (Collider* c : State().colliders) {
    if (c->is2D() || c->IsDestroyed() || (!hitTriggers && c->isTrigger) || !InMask(*c, layerMask)) continue;
    const float limit = nearest ? nearest->distance : maxDistance;
    if (auto hit = Intersect(ray, c->ComputeWorldShape(), limit)) {
      if (nearest && hit->distance >= nearest->distance) continue;
      nearest = RaycastHit{c, hit->distance, hit->point, hit->normal};
    }
  }
  return nearest;
}

std::vector<Collider*> Physics::OverlapPoint2D(Vector2 point, int32_t layerMask) {
  std::vector<std::pair<float, Collider*>> under;
  std::vector<Collider*> all(State().colliders);
  std::sort(all.begin(), all.end(), [](const Collider* p, const Collider* q) { return p->serial_ < q->serial_; });
  for (Collider* c : all) {
    if (!c->is2D() || c->IsDestroyed() || !InMask(*c, layerMask)) continue;
    WorldShape shape = c->ComputeWorldShape();
    if (ContainsPoint2D(shape, point)) under.emplace_back(shape.center.z, c);
  }
  std::stable_sort(under.begin(), under.end(), [](const auto& p, const auto& q) { return p.first < q.first; });
  std::vector<Collider*> result;
  for (auto& [z, c] : under) result.push_back(c);
  return result;
}

size_t Physics::pairCount() { return State().pairs.size(); }
size_t Physics::colliderCount() { return State().colliders.size(); }

}  // namespace Engine
