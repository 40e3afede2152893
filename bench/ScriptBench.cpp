// Cost of crossing between the host and scripts (Release build).
//
//   BM_ThunkCall              a static int Step(int) called through its ScriptThunk:
//                             the per-frame path. ns per call = Time.
//   BM_InvocationContext      the same method through InvocationContext
//                             (mono_runtime_invoke, the result boxed and held).
//   BM_RuntimeInvoke          mono_runtime_invoke alone, for what the context adds.
//   BM_HoldObject             taking and giving back one GC handle (a ScriptObject),
//                             which the context pays for its boxed result.
//   BM_InternalCall           C# calling a C++ internal call in a managed loop of
//                             1,000; "per_call" is the time of one call.
//   BM_RawInternalCall        the same through a raw internal call.
//   BM_ManagedCall            the same loop calling a managed method that is not
//                             inlined: the loop's own cost, for comparison.
//
// The scripts are compiled by mcs when the program starts (mono-mcs from
// scripts/setup.sh); the domain sets MONO_THREADS_SUSPEND=preemptive itself.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <mono/metadata/object.h>

#include "engine/platform/FileSystem.h"
#include "engine/script/InvocationContext.h"
#include "engine/script/ScriptDomain.h"
#include "engine/script/ScriptThunk.h"

namespace {

using namespace Engine;

constexpr int kLoop = 1000;

const char* kSource = R"(
using System.Runtime.CompilerServices;
public static class Bench {
  [MethodImpl(MethodImplOptions.InternalCall)] static extern int Native(int value);
  [MethodImpl(MethodImplOptions.InternalCall)] static extern int NativeRaw(int value);
  [MethodImpl(MethodImplOptions.NoInlining)] static int Managed(int value) { return value + 1; }

  public static int Step(int value) { return value + 1; }
  public static int LoopNative(int count) { int sum = 0; for (int i = 0; i < count; i++) sum += Native(i); return sum; }
  public static int LoopNativeRaw(int count) { int sum = 0; for (int i = 0; i < count; i++) sum += NativeRaw(i); return sum; }
  public static int LoopManaged(int count) { int sum = 0; for (int i = 0; i < count; i++) sum += Managed(i); return sum; }
}
)";

int32_t Native(int32_t value) { return value + 1; }

ScriptType benchType;

bool CompileAndLoad() {
  ScriptDomain::AddInternalCall("Bench::Native", &Native);
  ScriptDomain::AddRawInternalCall("Bench::NativeRaw", &Native);
  ScriptDomain* domain = ScriptDomain::Create("VelmoraBench");
  if (!domain) return false;
  std::filesystem::path folder = std::filesystem::temp_directory_path() / "velmora-script-bench";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "Bench.cs") << kSource;
  std::string command = "mcs -nologo -optimize+ -target:library -out:" + (folder / "Bench.dll").string() + " " +
                        (folder / "Bench.cs").string();
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "mcs failed: %s\n", command.c_str());
    return false;
  }
  auto bytes = ReadWholeFile(folder / "Bench.dll");
  if (!bytes) return false;
  auto assembly = domain->LoadAssembly(*bytes, "Bench.dll");
  if (!assembly) return false;
  auto type = assembly->GetType("Bench");
  if (!type) return false;
  benchType = type.value();
  return true;
}

ScriptMethod Method(const char* name) { return benchType.GetMethod(name, 1); }

void BM_ThunkCall(benchmark::State& state) {
  auto step = ScriptThunk<int32_t(int32_t)>::Create(Method("Step")).value();
  int32_t value = 0;
  for (auto _ : state) {
    value = step.Call(value).value();
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(BM_ThunkCall);

void BM_InvocationContext(benchmark::State& state) {
  ScriptMethod step = Method("Step");
  int32_t value = 0;
  for (auto _ : state) {
    InvocationContext call(step);
    call.PushInt32(value);
    value = call.Invoke().value().AsInt32();
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(BM_InvocationContext);

void BM_RuntimeInvoke(benchmark::State& state) {
  MonoMethod* step = Method("Step").get();
  int32_t value = 0;
  for (auto _ : state) {
    void* args[] = {&value};
    MonoObject* exception = nullptr;
    MonoObject* result = mono_runtime_invoke(step, nullptr, args, &exception);
    value = *static_cast<int32_t*>(mono_object_unbox(result));
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(BM_RuntimeInvoke);

void BM_HoldObject(benchmark::State& state) {
  ScriptObject text = ScriptObject::FromString("held");
  MonoObject* object = text.get();
  for (auto _ : state) {
    ScriptObject held(object);
    benchmark::DoNotOptimize(held);
  }
}
BENCHMARK(BM_HoldObject);

void LoopBenchmark(benchmark::State& state, const char* method) {
  auto loop = ScriptThunk<int32_t(int32_t)>::Create(Method(method)).value();
  for (auto _ : state) benchmark::DoNotOptimize(loop.Call(kLoop).value());
  state.counters["per_call"] =
      benchmark::Counter(kLoop, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
void BM_InternalCall(benchmark::State& state) { LoopBenchmark(state, "LoopNative"); }
void BM_RawInternalCall(benchmark::State& state) { LoopBenchmark(state, "LoopNativeRaw"); }
void BM_ManagedCall(benchmark::State& state) { LoopBenchmark(state, "LoopManaged"); }
BENCHMARK(BM_InternalCall)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawInternalCall)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ManagedCall)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (!CompileAndLoad()) {
    std::fprintf(stderr, "ScriptBench: the script runtime or the bench script is not available\n");
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
