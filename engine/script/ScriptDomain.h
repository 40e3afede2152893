#pragma once
// The script domain: the one embedded Mono runtime of the process.
//
// Create starts the runtime on its first call; it lives until the process ends
// (Mono can neither shut down cleanly nor start a second root domain), so every
// later Create, in any test or subsystem, answers the same domain. Starting it:
//   - sets MONO_THREADS_SUSPEND=preemptive unless the user set it: Debian's Mono
//     6.8 otherwise aborts when an exception's full text (its stack trace) is
//     taken, and calls into managed code are several times slower. It only
//     counts before the runtime starts, which is why the host does it here;
//   - points Mono at the system's assemblies and configuration (mono_set_dirs,
//     mono_config_parse), as a Debian install needs when Mono is embedded, so the
//     framework's assemblies (System.Runtime.Serialization, ...) load from the
//     system's assembly cache and its machine.config is found;
//   - gives the domain what the runtime's launcher gives an .exe: the
//     executable's folder as the application base and "<executable>.config" as
//     its configuration file (it need not exist). The framework's configuration
//     system, and so DataContractJsonSerializer, cannot start without one;
//   - checks that the core library is installed, so a missing Mono is an error
//     line and a null domain instead of the runtime aborting the process.
//
// Assemblies load from bytes (a script shipped in a resource bundle). Loading
// an assembly whose name is already loaded answers the loaded one when the
// bytes are the same, and an error when they differ: the runtime would
// otherwise silently keep running the old code, since it cannot unload it.
// The name checked is both the name given to LoadAssembly and the assembly's
// own name from its metadata. A new version of a script takes a restart.
//
// Internal calls bind a managed `extern` method marked
// [MethodImpl(MethodImplOptions.InternalCall)] to a C++ function, by the name
// "Namespace.Type::Method". Register them before the managed code that calls
// them first runs (binding happens when that code is compiled); they may be
// registered before Create. A function must not throw C++ exceptions (they
// cannot cross managed frames) and receives and returns managed types as
// their raw counterparts: int32_t, uint8_t for bool (MonoBoolean), MonoObject*
// for references (see ScriptObject::ReadString / NewString). A raw internal
// call skips the runtime's transition to native code, about three times
// cheaper; only for functions that never block, never call back into managed
// code and never allocate managed objects.
//
// Under AddressSanitizer nothing needs setting: Mono's own signal handlers (it
// turns SIGSEGV and SIGFPE into NullReference and DivideByZero exceptions)
// replace ASan's as usual, and ScriptDomain.cpp tells LeakSanitizer that leaks
// allocated inside libmonosgen are the runtime's (it is never shut down), so
// the host's own leaks are still reported.
//
// Main thread only: every call into the domain is made from the thread that
// created it.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <mono/utils/mono-forward.h>

#include "engine/script/ScriptAssembly.h"
#include "engine/script/ScriptError.h"
#include "engine/script/ScriptType.h"

namespace Engine {

class ScriptDomain {
 public:
  ScriptDomain(const ScriptDomain&) = delete;
  ScriptDomain& operator=(const ScriptDomain&) = delete;

  // Starts the runtime with this root domain name on the first call; later
  // calls answer the same domain (a different name is logged and ignored).
  // nullptr, with an error line, when Mono is not installed.
  static ScriptDomain* Create(std::string_view name);
  static ScriptDomain* Get();  // the domain, or nullptr before Create
  // Whether the caller runs on the main thread: the one that started the
  // runtime (any thread before Create). The script API's debug check.
  static bool IsMainThread();

  const std::string& name() const { return name_; }
  MonoDomain* get() const { return domain_; }

  // Loads an assembly from its bytes (copied; the caller's buffer may go).
  // `name` labels it ("Game.dll") in messages and for the same-name check.
  // Errors: bytes that are not an assembly, and a name loaded with other bytes.
  ScriptResult<ScriptAssembly> LoadAssembly(std::span<const uint8_t> bytes, std::string_view name);
  // A loaded assembly by its own name ("Game") or by the name it was loaded
  // with ("Game.dll"); the empty handle when none.
  ScriptAssembly FindAssembly(std::string_view name) const;
  // A type by full name in the assemblies loaded here (in load order), then
  // in the core library ("System.String"); or "type X is not loaded".
  ScriptResult<ScriptType> GetType(std::string_view fullName) const;

  static void AddInternalCall(std::string_view name, const void* function);
  static void AddRawInternalCall(std::string_view name, const void* function);
  template <class R, class... Args>
  static void AddInternalCall(std::string_view name, R (*function)(Args...)) {
    AddInternalCall(name, reinterpret_cast<const void*>(function));
  }
  template <class R, class... Args>
  static void AddRawInternalCall(std::string_view name, R (*function)(Args...)) {
    AddRawInternalCall(name, reinterpret_cast<const void*>(function));
  }

 private:
  struct Loaded {
    std::string label;          // the name given to LoadAssembly
    std::string assemblyName;   // from the metadata
    std::vector<uint8_t> bytes; // the image reads them in place for as long as the process runs
    ScriptAssembly assembly;
  };

  ScriptDomain(std::string name, MonoDomain* domain) : name_(std::move(name)), domain_(domain) {}
  const Loaded* FindLoaded(std::string_view name) const;

  std::string name_;
  MonoDomain* domain_ = nullptr;
  std::vector<std::unique_ptr<Loaded>> loaded_;
};

}  // namespace Engine
