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

#include "engine/anim/Ease.h"
#include "engine/anim/Tween.h"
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

}  // namespace

BENCHMARK_MAIN();
