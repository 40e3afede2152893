#include "engine/assets/AssetStore.h"

#include <unordered_map>
#include <vector>

namespace Engine {
namespace {

// Never destroyed: assets may outlive static destruction order at exit.
std::unordered_map<const Object*, std::shared_ptr<Object>>& Registered() {
  static auto* assets = new std::unordered_map<const Object*, std::shared_ptr<Object>>();
  return *assets;
}

}  // namespace

void AssetStore::Register(std::shared_ptr<Object> asset) {
  if (!asset) return;
  const Object* key = asset.get();
  Registered().emplace(key, std::move(asset));
}

std::shared_ptr<Object> AssetStore::Find(const Object& asset) {
  auto found = Registered().find(&asset);
  return found == Registered().end() ? nullptr : found->second;
}

size_t AssetStore::UnloadUnusedAssets() {
  auto& assets = Registered();
  size_t released = 0;
  // Releasing one asset (a sprite) may leave another (its texture) unused, so repeat until nothing changes.
  for (bool changed = true; changed;) {
    changed = false;
    std::vector<std::shared_ptr<Object>> unused;
    for (auto it = assets.begin(); it != assets.end();) {
      if (it->second.use_count() == 1) {
        unused.push_back(std::move(it->second));
        it = assets.erase(it);
      } else {
        ++it;
      }
    }
    released += unused.size();
    changed = !unused.empty();
    unused.clear();  // frees them here, outside the walk over the map
  }
  return released;
}

void AssetStore::DestroyAsset(Object& asset) {
  std::shared_ptr<Object> keep;
  auto& assets = Registered();
  if (auto it = assets.find(&asset); it != assets.end()) {
    keep = std::move(it->second);
    assets.erase(it);
  }
  Destroy(asset);
}

size_t AssetStore::registeredCount() { return Registered().size(); }

void AssetStore::Clear() {
  auto assets = std::move(Registered());
  Registered().clear();
}

}  // namespace Engine
