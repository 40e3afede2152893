#pragma once
// The engine's store of loaded assets.
//
// Every asset taken from a bundle is registered here, so it stays loaded after
// its bundle is unloaded without destroying its assets, like any engine
// resource, until the unused-resource pass finds that nothing else holds it.

#include <cstddef>
#include <memory>

#include "engine/scene/Object.h"

namespace Engine {

class AssetStore {
 public:
  static void Register(std::shared_ptr<Object> asset);
  // The store's owner of a registered asset, or nullptr (to share an asset known by its id).
  static std::shared_ptr<Object> Find(const Object& asset);
  // Releases every registered asset that nobody else holds; returns how many.
  static size_t UnloadUnusedAssets();
  // Destroys a registered asset at once (its holders then fail the live test).
  static void DestroyAsset(Object& asset);
  static size_t registeredCount();
  static void Clear();  // tests: forget everything
};

}  // namespace Engine
