#pragma once
// The loader's small time-limited cache of resources by path (templates, audio
// clips, sprite atlases), so repeated requests do not open a bundle again.
//
// The cache holds references only: dropping an entry does not destroy the
// resource, it lets the engine's unused-resource pass reclaim it once nothing
// else refers to it. Names compare ordinally and case-sensitively. Entries come
// only from Write and leave only through ClearTimeout and Clear. Owned by the
// loader's static state; main thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/LoaderCache.h"

namespace Velmora {

class LoaderCacheManager {
 public:
  // Stores {name, now, life, data}, replacing an entry of that name (its life restarts).
  void Write(const std::string& name, std::shared_ptr<Engine::Object> data, float life);

  // The entry under `name`, or nullptr.
  LoaderCache* Read(const std::string& name);

  // The entry's data if it is a live T; nullptr when there is no entry, it is empty, or of another type.
  template <class T>
  std::shared_ptr<T> Read(const std::string& name) {
    LoaderCache* entry = Read(name);
    if (!entry || !entry->data || entry->data->IsDestroyed()) return nullptr;
    return std::dynamic_pointer_cast<T>(entry->data);
  }

  // The data of every entry that holds a live T, in name order; destroyed data
  // is left out, as the typed Read reports it absent.
  template <class T>
  std::vector<std::shared_ptr<T>> ReadAll() const {
    std::vector<std::shared_ptr<T>> all;
    for (const auto& [name, entry] : caches)
      if (entry.data && !entry.data->IsDestroyed())
        if (auto data = std::dynamic_pointer_cast<T>(entry.data)) all.push_back(std::move(data));
    return all;
  }

  // Removes every entry; returns how many there were.
  int32_t Clear();
  // Removes the entries with life >= 0 whose time + life is before now; returns how many.
  int32_t ClearTimeout();

  std::map<std::string, LoaderCache> caches;
};

}  // namespace Velmora
