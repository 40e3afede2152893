// The widgets (Release build).
//
//   BM_ScrollListFirstFill/N     a list of N items (200 x 40 items in a 200 x 400
//                                window: 10 lines show) filled for the first
//                                time: measuring, cloning the 12 kept lines'
//                                items and rendering them: at or below 2 ms.
//   BM_ScrollListScrollStep/N    the list's own work in one frame of continuous
//                                scrolling (7 pixels a frame, so a new line every
//                                few frames, down and back): at or below 20 us,
//                                the same for 1,000 and 100,000 items. "alive"
//                                (the open clones) is at most 10 + 2 lines;
//                                "clones" the pool, one more while a line enters.
//   BM_ScrollListLineStep/N      the same, 40 pixels a frame: a line enters in
//                                every frame (the costliest scrolling frame).
//   BM_ScrollListFrame/N         a whole engine frame of that scrolling, with the
//                                mouse over the list (so the pointer event system
//                                raycasts what is alive); "heap_KiB" is the
//                                heap the list and its clones took.
//   BM_NaiveListFirstFill/N,     the baseline: one clone per item, each placed and
//   BM_NaiveListFrame/N          rendered once, none recycled; the same frame and
//                                memory figures, in the same run.
//   BM_PaintingBoardRebuild      the mesh of a 1,000-point stroke rebuilt: at or
//                                below 100 us.

#include <benchmark/benchmark.h>

#include <cmath>
#include <malloc.h>
#include <string>

#include "bridge/HostTypes.h"
#include "engine/input/Input.h"
#include "engine/platform/Device.h"
#include "engine/scene/ObjectTemplate.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/World.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/ScrollRect.h"
#include "ui/PaintingBoard.h"
#include "ui/ScrollList.h"
#include "views/Trigger.h"

namespace {

using namespace Engine;
using Velmora::UI::ScrollList;

// Heap bytes in use (the allocator keeps freed pages, so resident memory would not show a list's own).
double HeapKiB() { return static_cast<double>(mallinfo2().uordblks) / 1024; }

// Scrolls 7 pixels a frame down to the end and back up, as a finger flicking through the list does.
struct Scroller {
  float end;
  float y = 0, step = 7;
  float Next() {
    if (y + step > end || y + step < 0) step = -step;
    return y += step;
  }
};

double Alive(const ScrollList& list) {
  double open = 0;
  for (const auto& item : list.items()) open += item.open ? 1 : 0;
  return open;
}

SceneObject& Make(const std::string& name, SceneObject& parent, Vector2 size, bool pinned) {
  SceneObject& object = SceneObject::Create(name, &parent);
  RectTransform& rect = object.AddRectTransform();
  rect.sizeDelta = size;
  if (pinned) rect.anchorMin = rect.anchorMax = rect.pivot = {0, 1};
  return object;
}

struct Scene {
  SceneObject* list = nullptr;
  SceneObject* content = nullptr;
  SceneObject* item = nullptr;
  ScrollRect* scroll = nullptr;
};

// A fresh world: a 720 x 1280 screen, a canvas, a 200 x 400 scroll view with
// its content and an item template (an image with a trigger) pinned to its top-left corner.
Scene BuildScene() {
  World::Reset(std::make_unique<SteppingClock>(1.0 / 60));
  static bool registered = (Velmora::RegisterHostTypes(), true);
  (void)registered;
  Device::setScreenWidth(720);
  Device::setScreenHeight(1280);
  SceneObject& root = SceneObject::Create("Canvas");
  root.AddBehaviour<Canvas>();
  Scene scene;
  scene.list = &Make("List", root, {200, 400}, false);
  scene.list->SetActive(false);
  scene.list->AddBehaviour<RectMask2D>();
  scene.content = &Make("Content", *scene.list, {200, 0}, true);
  scene.item = &Make("Item", *scene.list, {200, 40}, true);
  scene.item->AddBehaviour<Image>();
  scene.item->AddBehaviour<Velmora::Trigger>();
  scene.scroll = &scene.list->AddBehaviour<ScrollRect>();
  scene.scroll->content = scene.content;
  scene.scroll->horizontal = false;
  scene.scroll->inertia = false;
  scene.scroll->movementType = MovementType::Unrestricted;
  return scene;
}

// What a script's renderer does to an item: a few writes.
void Render(int32_t index, SceneObject* item) { item->name.assign("Item ").append(std::to_string(index)); }

ScrollList& AddList(Scene& scene, int32_t count) {
  auto& list = scene.list->AddBehaviour<ScrollList>();
  list.itemRenderer = scene.item;
  list.handleRenderer.Add(Render);
  list.SetItemCount(count);
  return list;
}

// The mouse over the list's window, so each frame's raycast meets what is alive.
void HoverTheList() {
  InputEvent e;
  e.kind = InputEvent::Kind::MouseMoved;
  e.position = {360, 640};
  Input::Post(e);
}

void BM_ScrollListFirstFill(benchmark::State& state) {
  const auto count = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    Scene scene = BuildScene();
    ScrollList& list = AddList(scene, count);
    state.ResumeTiming();
    scene.list->SetActive(true);
    World::Get().Step();  // starts the list: Build
    benchmark::DoNotOptimize(list.items().size());
  }
  World::Reset();
}
BENCHMARK(BM_ScrollListFirstFill)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void ScrollSteps(benchmark::State& state, float pixels) {
  const auto count = static_cast<int32_t>(state.range(0));
  Scene scene = BuildScene();
  ScrollList& list = AddList(scene, count);
  scene.list->SetActive(true);
  World::Get().Step();
  RectTransform& content = *scene.content->rectTransform();
  Scroller scroller{content.sizeDelta.y - 400, 0, pixels};
  for (auto _ : state) {
    content.anchoredPosition.y = scroller.Next();
    scene.scroll->onValueChanged.Invoke();  // what the scroll view calls when the content moved
  }
  state.counters["alive"] = Alive(list);
  state.counters["clones"] = static_cast<double>(list.items().size());
  World::Reset();
}
void BM_ScrollListScrollStep(benchmark::State& state) { ScrollSteps(state, 7); }
BENCHMARK(BM_ScrollListScrollStep)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
void BM_ScrollListLineStep(benchmark::State& state) { ScrollSteps(state, 40); }
BENCHMARK(BM_ScrollListLineStep)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_ScrollListFrame(benchmark::State& state) {
  const auto count = static_cast<int32_t>(state.range(0));
  const double before = HeapKiB();
  Scene scene = BuildScene();
  ScrollList& list = AddList(scene, count);
  scene.list->SetActive(true);
  HoverTheList();
  World::Get().Step();
  const double after = HeapKiB();
  RectTransform& content = *scene.content->rectTransform();
  Scroller scroller{content.sizeDelta.y - 400};
  for (auto _ : state) {
    content.anchoredPosition.y = scroller.Next();
    World::Get().Step();
  }
  state.counters["alive"] = Alive(list);
  state.counters["clones"] = static_cast<double>(list.items().size());
  state.counters["heap_KiB"] = after - before;
  World::Reset();
}
BENCHMARK(BM_ScrollListFrame)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// The baseline: a clone per item under the content, each placed on its line and rendered once.
void FillNaively(Scene& scene, int32_t count) {
  scene.content->rectTransform()->sizeDelta.y = 40.0f * static_cast<float>(count);
  for (int32_t i = 0; i < count; ++i) {
    SceneObject& clone = Instantiate(*scene.item, scene.content);
    clone.rectTransform()->anchoredPosition = {0, -40.0f * static_cast<float>(i)};
    clone.SetActive(true);
    Render(i, &clone);
  }
  scene.item->SetActive(false);
}

void BM_NaiveListFirstFill(benchmark::State& state) {
  const auto count = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    Scene scene = BuildScene();
    state.ResumeTiming();
    scene.list->SetActive(true);
    FillNaively(scene, count);
    World::Get().Step();
  }
  World::Reset();
}
BENCHMARK(BM_NaiveListFirstFill)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_NaiveListFrame(benchmark::State& state) {
  const auto count = static_cast<int32_t>(state.range(0));
  const double before = HeapKiB();
  Scene scene = BuildScene();
  scene.list->SetActive(true);
  FillNaively(scene, count);
  HoverTheList();
  World::Get().Step();
  const double after = HeapKiB();
  RectTransform& content = *scene.content->rectTransform();
  Scroller scroller{content.sizeDelta.y - 400};
  for (auto _ : state) {
    content.anchoredPosition.y = scroller.Next();
    World::Get().Step();
  }
  state.counters["alive"] = static_cast<double>(count);
  state.counters["clones"] = static_cast<double>(count);
  state.counters["heap_KiB"] = after - before;
  World::Reset();
}
BENCHMARK(BM_NaiveListFrame)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_PaintingBoardRebuild(benchmark::State& state) {
  World::Reset();
  SceneObject& canvas = SceneObject::Create("Canvas");
  canvas.AddBehaviour<Canvas>();
  SceneObject& object = SceneObject::Create("Board", &canvas);
  object.AddRectTransform();
  auto& board = object.AddBehaviour<Velmora::UI::PaintingBoard>();
  // A wavy stroke of 1,000 points.
  for (int i = 0; i < 1000; ++i)
    board.AddPoint({static_cast<float>(i) * 0.7f - 350, 100 * std::sin(static_cast<float>(i) * 0.05f)});
  for (auto _ : state) {
    board.Rebuild();
    benchmark::DoNotOptimize(board.mesh().vertices.data());
  }
  state.counters["quads"] = static_cast<double>(board.mesh().vertices.size() / 4);
  World::Reset();
}
BENCHMARK(BM_PaintingBoardRebuild)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
