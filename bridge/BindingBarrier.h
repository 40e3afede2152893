#pragma once
// The barrier between the script runtime and the bindings (bridge/bindings/).
//
// The runtime never calls a binding directly: the build generates, for every
// internal call of Velmora.dll, a noexcept trampoline (ScriptBindings.g.cpp,
// managed/tools/BindGen.cs) that calls the binding inside a try block and
// calls these two functions. A C++ exception must not cross the runtime's
// frames, so one that escapes a binding becomes a managed exception in the
// script, with the exception's message:
//   std::bad_alloc        System.OutOfMemoryException
//   any other exception   System.InvalidOperationException
// Bindings still report the errors they expect with RaiseInScript, choosing
// the exception type; the barrier is for what they did not expect.
//
// The script API is main thread only: the host's state has no locks, so a
// script thread calling a binding races it. Debug builds (the sanitizer suite
// among them) check it in every trampoline: a call from another thread is not
// made, and raises InvalidOperationException naming the binding instead.
// Release builds skip the check.

namespace Velmora::ScriptApi {

// In a catch block: raises the exception being handled in the script, as above.
// `binding` ("Velmora.Engine.Log.Info") names it when the exception has no text.
void RaiseCaughtException(const char* binding) noexcept;

// True on the thread that runs the script runtime. Otherwise (debug builds
// only) raises InvalidOperationException: "<binding> was called from a thread
// other than the main thread; the script API is main thread only".
#ifdef NDEBUG
inline bool OnBindingThread(const char*) noexcept { return true; }
#else
bool OnBindingThread(const char* binding) noexcept;
#endif

}  // namespace Velmora::ScriptApi
