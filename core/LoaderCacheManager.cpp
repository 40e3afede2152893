/*
 * Stamps each entry with the engine time of its write, which only the timeout sweep compares with
 * the clock; a read neither checks an entry's age nor extends it.
 */
#include "core/LoaderCacheManager.h"

#include "engine/scene/Time.h"

namespace Velmora {

void LoaderCacheManager::Write(const std::string& name, std::shared_ptr<Engine::Object> data, float life) {
  caches[name] = LoaderCache{name, Engine::Time::time(), life, std::move(data)};
}

LoaderCache* LoaderCacheManager::Read(const std::string& name) {
  auto it = caches.find(name);
  return it == caches.end() ? nullptr : &it->second;
}

int32_t LoaderCacheManager::Clear() {
  auto count = static_cast<int32_t>(caches.size());
  caches.clear();
  return count;
}

int32_t LoaderCacheManager::ClearTimeout() {
  const float now = Engine::Time::time();
  int32_t removed = 0;
  for (auto it = caches.begin(); it != caches.end();) {
    const LoaderCache& entry = it->second;
    // Written at 10 with life 5, an entry stays at 15 and goes at the first later time.
    if (entry.life >= 0 && now > entry.time + entry.life) {
      // Erasing invalidates the iterator, so the loop continues from the one returned.
      it = caches.erase(it);
      ++removed;
    } else {
      ++it;
    }
  }
  return removed;
}

}  // namespace Velmora
