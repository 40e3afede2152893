// Engine overhead of the frame loop and of instantiating templates (Release build).
//
//   BM_FrameOf10000Behaviours   one World::Step with 10,000 enabled behaviours whose
//                               Update does nothing; the "time_per_behaviour" counter
//                               is the figure to hold at or below 50 ns.
//   BM_DirectCallsOf10000       the reference: the same 10,000 Update calls made
//                               straight through a vector, no engine around them.
//   BM_InstantiateTemplate      building a 1,000-object template (one behaviour with
//                               a few fields and a reference per object), with the
//                               "time_per_object" counter (seconds, "u" = microseconds).
//   BM_CloneLiveTree            copying the same tree once it is live.

#include <benchmark/benchmark.h>

#include <string>

#include <nlohmann/json.hpp>

#include "engine/scene/ObjectTemplate.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/TypeRegistry.h"
#include "engine/scene/World.h"

namespace {

using namespace Engine;

class Idle : public Behaviour {
 public:
  static constexpr const char* kTypeName = "Bench.Idle";
  static void Bind(TypeBinder<Idle>& type) {
    type.Field("speed", &Idle::speed).Field("label", &Idle::label).Field("next", &Idle::next);
  }
  float speed = 0;
  std::string label;
  Ref<SceneObject> next;
  void Update() override {}
};

constexpr int kBehaviours = 10000;

void BM_FrameOf10000Behaviours(benchmark::State& state) {
  World::Reset();
  for (int i = 0; i < kBehaviours / 10; ++i) {
    SceneObject& object = SceneObject::Create("o" + std::to_string(i));
    for (int j = 0; j < 10; ++j) object.AddBehaviour<Idle>();
  }
  World::Get().Step();  // the first frame runs Start
  for (auto _ : state) World::Get().Step();
  state.counters["time_per_behaviour"] =
      benchmark::Counter(kBehaviours, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  World::Reset();
}
BENCHMARK(BM_FrameOf10000Behaviours)->Unit(benchmark::kMicrosecond);

// The floor: 10,000 virtual calls of an empty method on plain objects.
struct Plain {
  virtual ~Plain() = default;
  virtual void Tick();
};
void Plain::Tick() {}

void BM_DirectCallsOf10000(benchmark::State& state) {
  std::vector<std::unique_ptr<Plain>> plain;
  for (int i = 0; i < kBehaviours; ++i) plain.push_back(std::make_unique<Plain>());
  for (auto _ : state)
    for (auto& p : plain) {
      p->Tick();
      benchmark::ClobberMemory();
    }
  state.counters["time_per_behaviour"] =
      benchmark::Counter(kBehaviours, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DirectCallsOf10000)->Unit(benchmark::kMicrosecond);

// A root with 999 descendants in chains of nine, each object referring to its parent.
std::shared_ptr<ObjectTemplate> ThousandObjects() {
  using nlohmann::json;
  auto object = [](int id, int parent) {
    return json{{"id", id},
                {"name", "n" + std::to_string(id)},
                {"transform", {{"position", {1, 2, 3}}}},
                {"behaviours", json::array({{{"type", "Bench.Idle"},
                                             {"fields", {{"speed", 2.5}, {"label", "x"}, {"next", parent}}}}})}};
  };
  json root = object(0, 0);
  root["children"] = json::array();
  for (int id = 1; id < 1000;) {
    json chain = object(id, 0);
    json* tip = &chain;
    for (int depth = 1; depth < 9 && ++id < 1000; ++depth) {
      (*tip)["children"] = json::array({object(id, id - 1)});
      tip = &(*tip)["children"][0];
    }
    ++id;
    root["children"].push_back(std::move(chain));
  }
  return ObjectTemplate::FromText(json{{"objects", {root}}}.dump(), "bench");
}

int CountTree(const SceneObject& o) {
  int n = 1;
  for (auto* child : o.transform().children()) n += CountTree(*child);
  return n;
}

void BM_InstantiateTemplate(benchmark::State& state) {
  World::Reset();
  TypeRegistry::Register<Idle>();
  auto objectTemplate = ThousandObjects();
  int objects = CountTree(*Instantiate(*objectTemplate));
  for (auto _ : state) {
    SceneObject* root = Instantiate(*objectTemplate);
    state.PauseTiming();
    Destroy(root);
    World::Get().Step();
    state.ResumeTiming();
  }
  state.counters["objects"] = objects;
  state.counters["time_per_object"] =
      benchmark::Counter(objects, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  World::Reset();
}
BENCHMARK(BM_InstantiateTemplate)->Unit(benchmark::kMicrosecond);

void BM_CloneLiveTree(benchmark::State& state) {
  World::Reset();
  TypeRegistry::Register<Idle>();
  SceneObject* original = Instantiate(*ThousandObjects());
  int objects = CountTree(*original);
  for (auto _ : state) {
    SceneObject& copy = Instantiate(*original);
    state.PauseTiming();
    Destroy(copy);
    World::Get().Step();
    state.ResumeTiming();
  }
  state.counters["time_per_object"] =
      benchmark::Counter(objects, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  World::Reset();
}
BENCHMARK(BM_CloneLiveTree)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
