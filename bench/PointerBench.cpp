// The pointer event system (Release build).
//
//   BM_RaycastOver1000Graphics  one pointer raycast against 1,000 raycast-target
//                               images on an overlay canvas (40 panels of 25
//                               images, one panel under a mask), the point over
//                               none of them so every graphic is visited: the
//                               figure to hold at or below 20 us per frame.
//   BM_RaycastTopmostHit        the same tree, the point over the last drawn image.
//   BM_DispatchClick            sending one click to the nearest handler, three
//                               objects up from the one hit: at or below 1 us.

#include <benchmark/benchmark.h>

#include <string>

#include "engine/platform/Device.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/World.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectMask2D.h"

namespace {

using namespace Engine;

SceneObject& Make(const std::string& name, SceneObject& parent, Vector2 at, Vector2 size) {
  SceneObject& object = SceneObject::Create(name, &parent);
  RectTransform& rect = object.AddRectTransform();
  rect.anchoredPosition = at;
  rect.sizeDelta = size;
  return object;
}

// 40 panels of 5x5 images of 20x20 pixels; panel p at x = 20 * p, the images across its 100x100.
Canvas& BuildTree() {
  World::Reset();
  Device::setScreenWidth(1280);
  Device::setScreenHeight(720);
  SceneObject& root = SceneObject::Create("Canvas");
  auto& canvas = root.AddBehaviour<Canvas>();
  for (int p = 0; p < 40; ++p) {
    SceneObject& panel = Make("Panel", root, {-600.0f + 30.0f * static_cast<float>(p), 0}, {100, 100});
    if (p == 0) panel.AddBehaviour<RectMask2D>();
    for (int i = 0; i < 25; ++i)
      Make("Image", panel, {-40.0f + 20.0f * static_cast<float>(i % 5), -40.0f + 20.0f * static_cast<float>(i / 5)},
           {20, 20})
          .AddBehaviour<Image>();
  }
  return canvas;
}

void BM_RaycastOver1000Graphics(benchmark::State& state) {
  BuildTree();
  for (auto _ : state) benchmark::DoNotOptimize(EventSystem::RaycastGraphics({1200, 700}));
  World::Reset();
}
BENCHMARK(BM_RaycastOver1000Graphics)->Unit(benchmark::kMicrosecond);

void BM_RaycastTopmostHit(benchmark::State& state) {
  BuildTree();
  // The last panel's centre (x 640 - 600 + 30 * 39 = 1210 on the screen), over its middle image.
  for (auto _ : state) benchmark::DoNotOptimize(EventSystem::RaycastGraphics({1210, 360}));
  World::Reset();
}
BENCHMARK(BM_RaycastTopmostHit)->Unit(benchmark::kMicrosecond);

class Counter : public Behaviour, public IPointerClickHandler {
 public:
  int clicks = 0;
  void OnPointerClick(PointerEventData&) override { ++clicks; }
};

void BM_DispatchClick(benchmark::State& state) {
  World::Reset();
  SceneObject& top = SceneObject::Create("Top");
  auto& counter = top.AddBehaviour<Counter>();
  SceneObject& middle = SceneObject::Create("Middle", &top);
  middle.AddBehaviour<Image>();
  SceneObject& low = SceneObject::Create("Low", &middle);
  low.AddBehaviour<Image>();
  SceneObject& hit = SceneObject::Create("Hit", &low);
  hit.AddBehaviour<Image>();
  PointerEventData data;
  for (auto _ : state) benchmark::DoNotOptimize(ExecuteHierarchy(&hit, data, &IPointerClickHandler::OnPointerClick));
  benchmark::DoNotOptimize(counter.clicks);
  World::Reset();
}
BENCHMARK(BM_DispatchClick);

}  // namespace

BENCHMARK_MAIN();
