// Trigger zones: one physics step over 1,000 colliders that move every frame
// (Release build).
//
//   BM_TriggerStep/0    the engine's broad phase (sweep and prune); its time per
//                       step is the figure to hold at or below 0.5 ms
//   BM_TriggerStep/1    the reference in the same run: every pair tested
//   BM_TriggerStep2D/…  the same with 2D boxes and circles
//
// 200 trigger zones (boxes) stand still; 800 movers (spheres and boxes, half of
// them triggers too) cross a 160 x 160 field, so a few hundred pairs overlap
// and some tens enter and exit each frame ("events_per_step"). Moving the
// objects is outside the timing; the step computes every collider's world
// shape, sorts, sweeps, tests the candidates and delivers the events.

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/World.h"

namespace {

using namespace Engine;

constexpr int kZones = 200;
constexpr int kMovers = 800;
constexpr float kField = 160;

long events = 0;

class Counter : public Behaviour {
 protected:
  void OnTriggerEnter(Collider&) override { ++events; }
  void OnTriggerExit(Collider&) override { ++events; }
};

struct Mover {
  Transform* transform;
  Vector3 velocity;
};

std::vector<Mover> BuildField(bool flat) {
  World::Reset();
  std::mt19937 random(42);
  std::uniform_real_distribution<float> place(0, kField), speed(-0.3f, 0.3f), depth(-2, 2);
  std::vector<Mover> movers;
  for (int i = 0; i < kZones + kMovers; ++i) {
    SceneObject& object = SceneObject::Create("c" + std::to_string(i));
    object.transform().localPosition = {place(random), place(random), flat ? 0 : depth(random)};
    Collider* collider;
    if (i < kZones) {
      if (flat)
        object.AddBehaviour<BoxCollider2D>().size = {3, 3};
      else
        object.AddBehaviour<BoxCollider>().size = {3, 3, 3};
      collider = object.GetBehaviour<Collider>();
      collider->isTrigger = true;
      object.AddBehaviour<Counter>();
      continue;
    }
    if (i % 2 == 0)
      collider = flat ? static_cast<Collider*>(&object.AddBehaviour<CircleCollider2D>())
                      : static_cast<Collider*>(&object.AddBehaviour<SphereCollider>());
    else
      collider = flat ? static_cast<Collider*>(&object.AddBehaviour<BoxCollider2D>())
                      : static_cast<Collider*>(&object.AddBehaviour<BoxCollider>());
    collider->isTrigger = i % 4 == 1;
    movers.push_back({&object.transform(), {speed(random), speed(random), 0}});
  }
  return movers;
}

void MoveAll(std::vector<Mover>& movers) {
  for (Mover& m : movers) {
    Vector3 p = m.transform->localPosition + m.velocity;
    if (p.x < 0 || p.x > kField) m.velocity.x = -m.velocity.x;
    if (p.y < 0 || p.y > kField) m.velocity.y = -m.velocity.y;
    m.transform->localPosition = p;
  }
}

void Run(benchmark::State& state, bool flat) {
  auto movers = BuildField(flat);
  Physics::broadPhase = state.range(0) == 0 ? Physics::BroadPhase::SweepAndPrune : Physics::BroadPhase::AllPairs;
  Physics::Step();  // the first step enters everything that starts overlapped
  events = 0;
  long pairs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    MoveAll(movers);
    state.ResumeTiming();
    Physics::Step();
    pairs += static_cast<long>(Physics::pairCount());
  }
  const double steps = static_cast<double>(state.iterations());
  state.counters["events_per_step"] = static_cast<double>(events) / steps;
  state.counters["pairs"] = static_cast<double>(pairs) / steps;
  state.SetLabel(state.range(0) == 0 ? "SweepAndPrune" : "AllPairs");
  Physics::broadPhase = Physics::BroadPhase::SweepAndPrune;
  World::Reset();
}

void BM_TriggerStep(benchmark::State& state) { Run(state, false); }
void BM_TriggerStep2D(benchmark::State& state) { Run(state, true); }
BENCHMARK(BM_TriggerStep)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TriggerStep2D)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
