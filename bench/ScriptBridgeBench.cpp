// Cost of the script bridge's per-frame and per-event paths (Release build).
//
//   BM_BareThunk          the script's static void Update() through the runtime's
//                         unmanaged thunk, called directly: the floor for a
//                         per-frame call.
//   BM_ScriptThunk        the same through ScriptThunk (result and error check).
//   BM_ForwardedUpdate    the same Update forwarded by the Game bridge (gate,
//                         domain test, thunk call, error check), interval 0 so
//                         every call passes the gate. Target: <= 1.5 x BM_BareThunk.
//   BM_DispatchEvent      Game::DispatchEvent with a prebuilt three-element
//                         object[] (context, two pushes, call, disposal).
//   BM_ViewTrigger        View::Trigger end to end: event key text, the array
//                         of [sender wrapper, type, data], DispatchEvent.
//   BM_ScriptToHostCall   C# reading Velmora.Core.AssetBundleLoader.LoadTime
//                         through Velmora.dll in a managed loop of 1,000;
//                         "per_call" is one read. Target: median <= 30 ns.
//   BM_ManagedLoop        the same loop reading a managed static field: the
//                         loop's own cost, for comparison.
//
// The script is compiled by mcs against Velmora.dll when the program starts.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <mono/metadata/object.h>

#include "bridge/Game.h"
#include "bridge/ScriptApi.h"
#include "bridge/Shutdown.h"
#include "engine/platform/FileSystem.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Time.h"
#include "engine/scene/World.h"
#include "engine/script/ScriptThunk.h"
#include "views/View.h"

namespace {

using namespace Engine;

constexpr int kLoop = 1000;

const char* kSource = R"(
namespace BenchGame {
  public static class Game {
    static int updates, events;
    static float field = 1f;
    public static void Awake() {}
    public static void OnDestroy() {}
    public static void Update() { updates++; }
    public static void OnEvent(string key, object[] data) { events += data.Length; }
    public static int LoopLoadTime(int count) {
      float sum = 0;
      for (int i = 0; i < count; i++) sum += Velmora.Core.AssetBundleLoader.LoadTime;
      return (int)sum;
    }
    public static int LoopManaged(int count) {
      float sum = 0;
      for (int i = 0; i < count; i++) sum += field;
      return (int)sum;
    }
  }
}
)";

// The bridge's per-frame entry, reachable from here.
class BenchBridge : public Velmora::Game {
 public:
  using Game::Update;
};

ScriptType gameType;
BenchBridge* bridge = nullptr;
Velmora::View* view = nullptr;

bool Setup() {
  ScriptDomain* domain = Velmora::ScriptApi::CreateDomain();
  if (!domain) return false;
  auto folder = std::filesystem::temp_directory_path() / ("velmora-bridge-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  { std::ofstream(folder / "BenchGame.cs") << kSource; }
  std::string command = "mcs -nologo -optimize+ -target:library -r:" + std::string(VELMORA_API_DLL) + " -out:" +
                        (folder / "BenchGame.dll").string() + " " + (folder / "BenchGame.cs").string();
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "mcs failed: %s\n", command.c_str());
    return false;
  }
  auto bytes = ReadWholeFile(folder / "BenchGame.dll");
  std::filesystem::remove_all(folder);
  if (!bytes) return false;
  auto assembly = domain->LoadAssembly(*bytes, "BenchGame.dll");
  if (!assembly) return false;
  Velmora::ScriptApi::InitializeBindings(*domain);
  auto type = assembly->GetType("BenchGame.Game");
  if (!type) return false;
  gameType = type.value();

  World::Reset(std::make_unique<SteppingClock>(1.0 / 60));
  Velmora::Game::project = "BenchGame";
  Velmora::Game::appdomain = domain;
  SceneObject& host = SceneObject::Create("Game");
  bridge = &host.AddBehaviour<BenchBridge>();
  bridge->interval = 0;
  SceneObject& viewObject = SceneObject::Create("View");
  view = &viewObject.AddBehaviour<Velmora::View>();
  return Velmora::Game::IsLive();
}

void BM_BareThunk(benchmark::State& state) {
  // The runtime's thunk itself: a void(MonoException**) function pointer.
  auto* call = reinterpret_cast<void (*)(MonoException**)>(
      mono_method_get_unmanaged_thunk(gameType.GetMethod("Update", 0).get()));
  for (auto _ : state) {
    MonoException* error = nullptr;
    call(&error);
    benchmark::DoNotOptimize(error);
  }
}
BENCHMARK(BM_BareThunk);

void BM_ScriptThunk(benchmark::State& state) {
  auto thunk = ScriptThunk<void()>::Create(gameType.GetMethod("Update", 0));
  for (auto _ : state) {
    auto done = thunk->Call();
    benchmark::DoNotOptimize(done.ok());
  }
}
BENCHMARK(BM_ScriptThunk);

void BM_ForwardedUpdate(benchmark::State& state) {
  for (auto _ : state) bridge->Update();
}
BENCHMARK(BM_ForwardedUpdate);

void BM_DispatchEvent(benchmark::State& state) {
  ScriptObject items[] = {Velmora::ScriptApi::Wrap(&view->sceneObject()), ScriptObject::FromString("click"),
                          ScriptObject::FromString("")};
  ScriptObject data = Velmora::ScriptApi::NewObjectArray(items);
  for (auto _ : state) bridge->DispatchEvent("-42", data);
}
BENCHMARK(BM_DispatchEvent);

void BM_ViewTrigger(benchmark::State& state) {
  SceneObject* sender = &view->sceneObject();
  const std::string type = "click", data = "";
  for (auto _ : state) view->Trigger(sender, type, data);
}
BENCHMARK(BM_ViewTrigger);

void LoopBenchmark(benchmark::State& state, const char* method) {
  auto loop = ScriptThunk<int32_t(int32_t)>::Create(gameType.GetMethod(method, 1));
  for (auto _ : state) benchmark::DoNotOptimize(loop->Call(kLoop));
  state.counters["per_call"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kLoop,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
void BM_ScriptToHostCall(benchmark::State& state) { LoopBenchmark(state, "LoopLoadTime"); }
void BM_ManagedLoop(benchmark::State& state) { LoopBenchmark(state, "LoopManaged"); }
BENCHMARK(BM_ScriptToHostCall)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_ManagedLoop)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  if (!Setup()) {
    std::fprintf(stderr, "the bench script could not be set up\n");
    Velmora::Shutdown();
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The bridge and the view end here, with the script runtime whole.
  bridge = nullptr;
  view = nullptr;
  Velmora::Shutdown();
  return 0;
}
