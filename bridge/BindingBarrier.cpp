/*
 * Turns C++ exceptions and calls from the wrong thread into managed exceptions; both entry points
 * build their message strings inside a try block, because an allocation failure there would
 * otherwise break out of a noexcept function and end the process.
 */
#include "bridge/BindingBarrier.h"

#include <mono/metadata/exception.h>

#include <exception>
#include <new>
#include <string>

#include "bridge/ScriptApi.h"
#include "engine/script/ScriptDomain.h"

namespace Velmora::ScriptApi {
namespace {

// When not even a message can be made: the runtime's own exception, which needs none of ours.
void RaiseOutOfMemory() noexcept {
  // With overwrite off, an exception that is already pending stays.
  mono_runtime_set_pending_exception(mono_get_exception_out_of_memory(), /*overwrite=*/false);
}

}  // namespace

void RaiseCaughtException(const char* binding) noexcept {
  try {
    try {
      // Rethrowing recovers the exception's type for the handlers below. With no exception being
      // handled, this would call std::terminate.
      throw;
    } catch (const std::bad_alloc&) {
      RaiseInScript("System.OutOfMemoryException", std::string(binding) + ": out of memory");
    } catch (const std::exception& error) {
      const std::string message = error.what();
      RaiseInScript("System.InvalidOperationException",
                    message.empty() ? std::string(binding) + " failed" : message);
    } catch (...) {
      RaiseInScript("System.InvalidOperationException",
                    std::string(binding) + " failed with an exception that is not a std::exception");
    }
  } catch (...) {
    RaiseOutOfMemory();
  }
}

#ifndef NDEBUG
bool OnBindingThread(const char* binding) noexcept {
  if (Engine::ScriptDomain::IsMainThread()) return true;
  try {
    RaiseInScript("System.InvalidOperationException",
                  std::string(binding) +
                      " was called from a thread other than the main thread; the script API is main thread only");
  } catch (...) {
    RaiseOutOfMemory();
  }
  // False even when only the out-of-memory exception could be raised, so the caller still skips
  // the binding.
  return false;
}
#endif

}  // namespace Velmora::ScriptApi
