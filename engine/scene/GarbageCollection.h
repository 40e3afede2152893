#pragma once
// The script runtime's full garbage collection, as one hook.
//
// Host code asks for a collection (the loader's unused-resource pass does, when
// told to) without knowing which runtime, if any, is running. The script host
// installs its collector when its runtime starts and removes it when the runtime
// shuts down; with no collector installed a request does nothing. Main thread only.

#include <functional>

namespace Engine {

class GarbageCollection {
 public:
  // Installs the runtime's full collection; an empty function removes it.
  static void SetCollector(std::function<void()> collector);
  static bool hasCollector();
  // Runs the installed collector, if any.
  static void Collect();
};

}  // namespace Engine
