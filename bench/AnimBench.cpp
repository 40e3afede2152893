// Engine animation costs per frame (Release build).
//
//   BM_FrameOf10000Tweens      one World::Step with 10,000 running float tweens
//                              (OutQuad, looping for ever, each writing its own
//                              float through a setter); "time_per_tween" is the
//                              figure to hold at or below 30 ns.
//   BM_PlainEasingOf10000      the reference: the same easing math and writes in a
//                              plain loop over arrays, no engine around it.
//   BM_FrameOf50Skeletons      50 skeletons of 30 bones, each playing a looping
//                              animation that keys every bone: the world pose of
//                              every bone and slot per frame; "time_per_frame" is the
//                              figure to hold at or below 0.5 ms.
//   BM_PlainPoseOf50x30        the reference: the same sampling and affine products
//                              in a plain loop over arrays.

#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/anim/AnimationState.h"
#include "engine/anim/Ease.h"
#include "engine/anim/Skeleton.h"
#include "engine/anim/SkeletonGraphic.h"
#include "engine/anim/Tween.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/World.h"

namespace {

using namespace Engine;

constexpr int kTweens = 10000;
constexpr double kFrame = 1.0 / 60;

void BM_FrameOf10000Tweens(benchmark::State& state) {
  World::Reset(std::make_unique<SteppingClock>(kFrame));
  std::vector<float> values(kTweens, 0.0f);
  for (int i = 0; i < kTweens; ++i) {
    float* value = &values[i];
    Tween::To([value] { return *value; }, [value](float v) { *value = v; }, 1.0f + i % 7, 0.5f + (i % 5) * 0.1f)
        .SetEase(Ease::OutQuad)
        .SetLoops(-1, LoopType::Yoyo);
  }
  World::Get().Step();  // made in this frame: they first move in the next
  for (auto _ : state) World::Get().Step();
  benchmark::DoNotOptimize(values.data());
  state.counters["time_per_tween"] =
      benchmark::Counter(kTweens, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  World::Reset();
}
BENCHMARK(BM_FrameOf10000Tweens)->Unit(benchmark::kMicrosecond);

void BM_PlainEasingOf10000(benchmark::State& state) {
  std::vector<float> values(kTweens, 0.0f), from(kTweens, 0.0f), to(kTweens), duration(kTweens);
  std::vector<double> position(kTweens, 0.0);
  for (int i = 0; i < kTweens; ++i) {
    to[i] = 1.0f + i % 7;
    duration[i] = 0.5f + (i % 5) * 0.1f;
  }
  for (auto _ : state) {
    for (int i = 0; i < kTweens; ++i) {
      position[i] += kFrame;
      const double loop = std::floor(position[i] / duration[i]);
      double local = position[i] - loop * duration[i];
      if (static_cast<int64_t>(loop) % 2 == 1) local = duration[i] - local;
      const float share = Evaluate(Ease::OutQuad, static_cast<float>(local / duration[i]));
      values[i] = from[i] + (to[i] - from[i]) * share;
    }
    benchmark::DoNotOptimize(values.data());
  }
  state.counters["time_per_tween"] =
      benchmark::Counter(kTweens, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PlainEasingOf10000)->Unit(benchmark::kMicrosecond);

constexpr int kSkeletons = 50;
constexpr int kBones = 30;
constexpr int kSlots = 15;

// A tree of 30 bones (each the child of bone i / 2), a slot on every second
// bone, and a looping animation of 1 s that rotates every bone through four
// keys and moves every third one.
std::shared_ptr<SkeletonData> BenchSkeleton() {
  using Json = nlohmann::json;
  Json bones = Json::array(), slots = Json::array(), keyed = Json::object();
  for (int i = 0; i < kBones; ++i) {
    Json bone = {{"name", "b" + std::to_string(i)}, {"x", 10}, {"rotation", i * 3}};
    if (i > 0) bone["parent"] = "b" + std::to_string(i / 2);
    bones.push_back(bone);
    Json timelines = {{"rotate", Json::array()}};
    for (int k = 0; k < 4; ++k) timelines["rotate"].push_back({{"time", k / 3.0}, {"value", (k % 2) * 40 - 20}});
    if (i % 3 == 0) timelines["translate"] = {{{"time", 0}, {"x", 10}, {"y", 0}}, {{"time", 1}, {"x", 14}, {"y", 4}}};
    keyed["b" + std::to_string(i)] = timelines;
  }
  for (int i = 0; i < kSlots; ++i)
    slots.push_back({{"name", "s" + std::to_string(i)}, {"bone", "b" + std::to_string(i * 2)}, {"attachment", "part"}});
  Json file = {{"bones", bones},
               {"slots", slots},
               {"attachments", {{"part", {{"sprite", {{"texture", "t"}, {"rect", {0, 0, 16, 16}}}}}}}},
               {"animations", {{"swing", {{"duration", 1}, {"bones", keyed}}}}}};
  static auto texture = Texture2D::Create(16, 16, TextureFormat::RGBA32);
  std::string error;
  return SkeletonData::FromJson(file.dump(), "bench", [](const std::string&) { return texture; }, error);
}

void BM_FrameOf50Skeletons(benchmark::State& state) {
  World::Reset(std::make_unique<SteppingClock>(kFrame));
  auto data = BenchSkeleton();
  for (int i = 0; i < kSkeletons; ++i) {
    auto& graphic = SceneObject::Create("s" + std::to_string(i)).AddBehaviour<SkeletonGraphic>();
    graphic.startingAnimation = "swing";
    graphic.startingLoop = true;
    graphic.SetSkeletonData(data);
  }
  World::Get().Step();
  for (auto _ : state) World::Get().Step();
  state.counters["time_per_frame"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate |
                                                               benchmark::Counter::kInvert);
  World::Reset();
}
BENCHMARK(BM_FrameOf50Skeletons)->Unit(benchmark::kMicrosecond);

// The same keys sampled and the same affine products, in flat arrays.
void BM_PlainPoseOf50x30(benchmark::State& state) {
  auto data = BenchSkeleton();
  const auto& animation = data->animations()[0];
  std::vector<Affine2D> world(kBones * kSkeletons);
  std::vector<BoneTransform> locals(kBones);
  std::vector<Vector2> corners(kSlots * 4 * kSkeletons);
  double time = 0;
  for (auto _ : state) {
    time += kFrame;
    const float t = static_cast<float>(std::fmod(time, 1.0));
    for (int s = 0; s < kSkeletons; ++s) {
      for (int i = 0; i < kBones; ++i) locals[i] = data->bones()[i].setup;
      for (const auto& timeline : animation.bones) {
        const auto& keys = timeline.keys;
        size_t k = 1;
        while (k < keys.size() - 1 && keys[k].time <= t) ++k;
        const auto& a = keys[k - 1];
        const auto& b = keys[k];
        const float share = std::clamp((t - a.time) / (b.time - a.time), 0.0f, 1.0f);
        if (timeline.property == BoneTimeline::Property::Rotate) {
          locals[timeline.bone].rotation = a.a + (b.a - a.a) * share;
        } else {
          locals[timeline.bone].x = a.a + (b.a - a.a) * share;
          locals[timeline.bone].y = a.b + (b.b - a.b) * share;
        }
      }
      Affine2D* w = &world[s * kBones];
      for (int i = 0; i < kBones; ++i) {
        const BoneTransform& l = locals[i];
        const Affine2D local = Affine2D::Of(l.x, l.y, l.rotation, l.scaleX, l.scaleY);
        const int parent = data->bones()[i].parent;
        w[i] = parent < 0 ? local : w[parent] * local;
      }
      for (int i = 0; i < kSlots; ++i) {
        const Affine2D& m = w[data->slots()[i].bone];
        Vector2* c = &corners[(s * kSlots + i) * 4];
        c[0] = m.Apply({-8, -8});
        c[1] = m.Apply({8, -8});
        c[2] = m.Apply({8, 8});
        c[3] = m.Apply({-8, 8});
      }
    }
    benchmark::DoNotOptimize(corners.data());
  }
  state.counters["time_per_frame"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate |
                                                               benchmark::Counter::kInvert);
}
BENCHMARK(BM_PlainPoseOf50x30)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
