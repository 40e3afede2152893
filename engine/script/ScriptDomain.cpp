#include "engine/script/ScriptDomain.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <thread>
#include <utility>

#include <mono/jit/jit.h>
#include <mono/metadata/appdomain.h>
#include <mono/metadata/assembly.h>
#include <mono/metadata/mono-gc.h>
#include <mono/metadata/loader.h>
#include <mono/metadata/mono-config.h>

#include "engine/scene/GarbageCollection.h"
#include "engine/scene/Log.h"

// Where the build found Mono (pkg-config mono-2); Debian's layout otherwise.
#ifndef VELMORA_MONO_ASSEMBLY_DIR
#define VELMORA_MONO_ASSEMBLY_DIR "/usr/lib"
#endif
#ifndef VELMORA_MONO_CONFIG_DIR
#define VELMORA_MONO_CONFIG_DIR "/etc"
#endif

#if defined(__SANITIZE_ADDRESS__)
#define VELMORA_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELMORA_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(VELMORA_ADDRESS_SANITIZER)
// Mono keeps runtime-lifetime allocations it never frees, some only through
// pointers LeakSanitizer cannot see at exit; the runtime is never shut down.
// An allocation with libmonosgen on its stack is taken as Mono's. The host's
// leaks are still reported, except those made by host code that a script
// called (an internal call), whose stacks pass through the runtime too.
// The JVM of the Java bridge (engine/platform/JavaBridge.h) is the same case:
// started once and never destroyed, its allocations all pass through libjvm.
// This is the program's one suppressions function; add other runtimes here.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libmonosgen-2.0.so\n"
         "leak:libjvm.so\n";
}
#endif

namespace Engine {
namespace {

ScriptDomain* theDomain = nullptr;
std::thread::id mainThread;  // set with theDomain

// Names live as long as the process, in case the runtime keeps the pointer.
const char* KeepName(std::string_view name) {
  static std::set<std::string, std::less<>> names;
  return names.emplace(name).first->c_str();
}

struct InternalCall {
  const char* name;
  const void* function;
  bool raw;
};

// The runtime's table of internal calls exists only once it has started, so
// calls added before Create wait here.
std::vector<InternalCall>& PendingCalls() {
  static std::vector<InternalCall> pending;
  return pending;
}

void Bind(const InternalCall& call) {
  if (!theDomain) {
    PendingCalls().push_back(call);
  } else if (call.raw) {
    mono_dangerous_add_raw_internal_call(call.name, call.function);
  } else {
    mono_add_internal_call(call.name, call.function);
  }
}

// The folder of the executable, with a trailing "/", and the executable's path;
// the working folder when the executable cannot be named.
std::pair<std::string, std::string> ExecutablePlace() {
  std::error_code error;
  std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || executable.empty()) executable = std::filesystem::current_path(error) / "velmora";
  return {(executable.parent_path() / "").string(), executable.string()};
}

// The domain's application base and configuration file, as the runtime's own
// launcher sets them for an .exe: without a configuration file the framework's
// configuration system cannot start, and everything that reads it fails
// (DataContractJsonSerializer: "'ExeConfigFilename' argument cannot be null").
// The file need not exist.
void SetUpConfiguration(MonoDomain* domain) {
  const std::filesystem::path machineConfig =
      std::filesystem::path(VELMORA_MONO_CONFIG_DIR) / "mono/4.5/machine.config";
  std::error_code error;
  if (!std::filesystem::is_regular_file(machineConfig, error)) {
    Log::WarningFormat("the script runtime's machine configuration {0} is missing: framework classes that read "
                       "the configuration (DataContractJsonSerializer) will fail",
                       machineConfig.string());
  }
  const auto [folder, executable] = ExecutablePlace();
  mono_domain_set_config(domain, folder.c_str(), (executable + ".config").c_str());
}

void ChooseThreadSuspend() {
  const char* chosen = std::getenv("MONO_THREADS_SUSPEND");
  if (!chosen) {
    setenv("MONO_THREADS_SUSPEND", "preemptive", 1);
  } else if (std::string_view(chosen) != "preemptive") {
    Log::WarningFormat(
        "MONO_THREADS_SUSPEND={0} was set by the user; taking a script exception's text may abort the runtime",
        chosen);
  }
}

}  // namespace

ScriptDomain* ScriptDomain::Create(std::string_view name) {
  if (theDomain) {
    if (name != theDomain->name_) {
      Log::WarningFormat("script domain {0} requested; the process already runs {1}, which is answered",
                         std::string(name), theDomain->name_);
    }
    return theDomain;
  }
  // mono_jit_init aborts the process when the core library is missing.
  std::filesystem::path corlib = std::filesystem::path(VELMORA_MONO_ASSEMBLY_DIR) / "mono/4.5/mscorlib.dll";
  std::error_code error;
  if (!std::filesystem::exists(corlib, error)) {
    Log::ErrorFormat("the script runtime cannot start: {0} is missing (install mono-devel)", corlib.string());
    return nullptr;
  }
  const auto started = std::chrono::steady_clock::now();
  ChooseThreadSuspend();
  mono_set_dirs(VELMORA_MONO_ASSEMBLY_DIR, VELMORA_MONO_CONFIG_DIR);
  mono_config_parse(nullptr);
  std::string domainName(name.empty() ? "Velmora" : name);
  MonoDomain* domain = mono_jit_init_version(domainName.c_str(), "v4.0.30319");
  if (!domain) {
    Log::Error("the script runtime failed to start");
    return nullptr;
  }
  SetUpConfiguration(domain);
  theDomain = new ScriptDomain(domainName, domain);  // lives as long as the process
  mainThread = std::this_thread::get_id();
  // The host's requests for a full collection (the loader's unused-resource pass) reach this runtime.
  GarbageCollection::SetCollector([] { mono_gc_collect(mono_gc_max_generation()); });
  for (const InternalCall& call : PendingCalls()) Bind(call);
  PendingCalls().clear();
  char* build = mono_get_runtime_build_info();
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  Log::InfoFormat("script runtime started in {0:f1} ms: Mono {1}", ms, std::string(build));
  mono_free(build);
  return theDomain;
}

ScriptDomain* ScriptDomain::Get() { return theDomain; }

bool ScriptDomain::IsMainThread() { return !theDomain || std::this_thread::get_id() == mainThread; }

const ScriptDomain::Loaded* ScriptDomain::FindLoaded(std::string_view name) const {
  for (const auto& loaded : loaded_) {
    if (loaded->label == name || loaded->assemblyName == name) return loaded.get();
  }
  return nullptr;
}

ScriptAssembly ScriptDomain::FindAssembly(std::string_view name) const {
  const Loaded* loaded = FindLoaded(name);
  return loaded ? loaded->assembly : ScriptAssembly();
}

ScriptResult<ScriptAssembly> ScriptDomain::LoadAssembly(std::span<const uint8_t> bytes, std::string_view name) {
  std::string label(name);
  auto alreadyLoaded = [&](const Loaded& loaded) -> ScriptResult<ScriptAssembly> {
    if (std::equal(bytes.begin(), bytes.end(), loaded.bytes.begin(), loaded.bytes.end())) return loaded.assembly;
    ScriptError error = ScriptError::Host(
        "assembly " + loaded.assemblyName + " (" + label + ") is already loaded with other contents; the runtime cannot " +
        "unload it, so the new version needs a restart");
    Log::Error(error.message);
    return error;
  };
  if (const Loaded* loaded = FindLoaded(label)) return alreadyLoaded(*loaded);
  if (bytes.empty()) {
    ScriptError error = ScriptError::Host(label + " is not an assembly: it has no bytes");
    Log::Error(error.message);
    return error;
  }

  auto entry = std::make_unique<Loaded>();
  entry->label = label;
  entry->bytes.assign(bytes.begin(), bytes.end());
  // The image reads the entry's bytes in place; entries live as long as the process.
  MonoImageOpenStatus status = MONO_IMAGE_OK;
  MonoImage* image = mono_image_open_from_data_with_name(reinterpret_cast<char*>(entry->bytes.data()),
                                                         static_cast<uint32_t>(entry->bytes.size()),
                                                         /*need_copy=*/false, &status, /*refonly=*/false,
                                                         label.c_str());
  if (!image || status != MONO_IMAGE_OK) {
    ScriptError error = ScriptError::Host(label + " is not an assembly: " + mono_image_strerror(status));
    Log::Error(error.message);
    return error;
  }
  entry->assemblyName = mono_image_get_name(image);
  if (const Loaded* loaded = FindLoaded(entry->assemblyName)) {
    mono_image_close(image);
    return alreadyLoaded(*loaded);
  }
  MonoAssembly* assembly = mono_assembly_load_from_full(image, label.c_str(), &status, /*refonly=*/false);
  if (!assembly || status != MONO_IMAGE_OK || mono_assembly_get_image(assembly) != image) {
    // The runtime answers its own assembly of that name (a system library) instead.
    mono_image_close(image);
    ScriptError error = ScriptError::Host("assembly " + entry->assemblyName + " (" + label +
                                          ") cannot be loaded: " +
                                          (assembly ? "the runtime already has an assembly of that name"
                                                    : mono_image_strerror(status)));
    Log::Error(error.message);
    return error;
  }
  entry->assembly = ScriptAssembly(assembly, image);
  loaded_.push_back(std::move(entry));
  return loaded_.back()->assembly;
}

ScriptResult<ScriptType> ScriptDomain::GetType(std::string_view fullName) const {
  for (const auto& loaded : loaded_) {
    if (ScriptType type = ScriptType::Find(loaded->assembly.image(), fullName)) return type;
  }
  if (ScriptType type = ScriptType::Find(mono_get_corlib(), fullName)) return type;
  return ScriptType::NotLoaded(fullName);
}

void ScriptDomain::AddInternalCall(std::string_view name, const void* function) {
  Bind({KeepName(name), function, /*raw=*/false});
}

void ScriptDomain::AddRawInternalCall(std::string_view name, const void* function) {
  Bind({KeepName(name), function, /*raw=*/true});
}

}  // namespace Engine
