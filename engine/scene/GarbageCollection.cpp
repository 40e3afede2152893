#include "engine/scene/GarbageCollection.h"

namespace Engine {

namespace {
std::function<void()>& Collector() {
  static std::function<void()> collector;
  return collector;
}
}  // namespace

void GarbageCollection::SetCollector(std::function<void()> collector) { Collector() = std::move(collector); }

bool GarbageCollection::hasCollector() { return static_cast<bool>(Collector()); }

void GarbageCollection::Collect() {
  // A copy: the collector may replace itself (a runtime shutting down).
  std::function<void()> collector = Collector();
  if (!collector) return;
  collector();
}

}  // namespace Engine
