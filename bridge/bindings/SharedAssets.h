#pragma once
// Assets across the script boundary. The script holds an asset by id, so the
// asset store keeps every asset handed to the script loaded, and a binding
// that stores an asset takes the store's shared owner of it.
//
// Main thread only.

#include <memory>

#include <mono/metadata/object-forward.h>

#include "bridge/ScriptApi.h"
#include "engine/assets/AssetStore.h"

namespace Velmora::ScriptApi {

// The asset a wrapper holds, shared with the store: nullptr for null; raises
// for a destroyed or unregistered one (`ok` false), which must not silently
// clear what the binding sets.
template <class T>
std::shared_ptr<T> SharedAsset(MonoObject* wrapper, const char* what, bool& ok) {
  ok = true;
  if (!wrapper) return nullptr;
  T* asset = Unwrap<T>(wrapper);
  std::shared_ptr<Engine::Object> owner = asset ? Engine::AssetStore::Find(*asset) : nullptr;
  if (!owner) {
    RaiseDestroyed(what);
    ok = false;
    return nullptr;
  }
  return std::static_pointer_cast<T>(owner);
}

// The wrapper of an asset handed to the script, registered with the store; null for nullptr.
template <class T>
MonoObject* HandAsset(const std::shared_ptr<T>& asset) {
  if (asset) Engine::AssetStore::Register(asset);
  return WrapRaw(asset.get());
}

}  // namespace Velmora::ScriptApi
