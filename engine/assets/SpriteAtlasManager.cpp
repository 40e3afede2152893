/*
 * Keeps the list of loaded atlases and passes requests for absent ones to the subscribers. Both
 * live in one State shared by the static methods, and an answer to a request is registered there
 * before the requester hears of it.
 */
#include "engine/assets/SpriteAtlasManager.h"

#include <map>
#include <utility>
#include <vector>

#include "engine/assets/SpriteAtlas.h"
#include "engine/scene/Log.h"

namespace Engine {
namespace {

struct State {
  std::vector<std::pair<SpriteAtlasManager::SubscriberId, SpriteAtlasManager::AtlasRequested>> subscribers;
  SpriteAtlasManager::SubscriberId nextId = 1;
  std::map<std::string, std::weak_ptr<SpriteAtlas>, std::less<>> loaded;
};

// Created on first use and never deleted, so it can still be used while other statics are
// destroyed.
State& Get() {
  static auto* state = new State();
  return *state;
}

}  // namespace

SpriteAtlasManager::SubscriberId SpriteAtlasManager::AddAtlasRequested(AtlasRequested subscriber) {
  State& state = Get();
  SubscriberId id = state.nextId++;
  state.subscribers.emplace_back(id, std::move(subscriber));
  return id;
}

void SpriteAtlasManager::RemoveAtlasRequested(SubscriberId id) {
  std::erase_if(Get().subscribers, [id](const auto& entry) { return entry.first == id; });
}

size_t SpriteAtlasManager::subscriberCount() { return Get().subscribers.size(); }

void SpriteAtlasManager::RequestAtlas(const std::string& tag, AtlasCallback callback) {
  // A copy: subscribers may subscribe or leave while they are called.
  auto subscribers = Get().subscribers;
  if (subscribers.empty()) {
    Log::Warning("Sprite atlas '" + tag + "' is not loaded and nothing answers the atlas request");
    if (callback) callback(nullptr);
    return;
  }
  // Each subscriber gets its own copy of `once`, so the flag is shared by pointer. A null answer
  // sets it too, and a later atlas is then ignored.
  auto answered = std::make_shared<bool>(false);
  auto shared = std::make_shared<AtlasCallback>(std::move(callback));
  AtlasCallback once = [answered, shared](std::shared_ptr<SpriteAtlas> atlas) {
    if (*answered) return;
    *answered = true;
    if (atlas) RegisterLoaded(atlas);
    if (*shared) (*shared)(std::move(atlas));
  };
  for (auto& [id, subscriber] : subscribers)
    if (subscriber) subscriber(tag, once);
}

std::shared_ptr<SpriteAtlas> SpriteAtlasManager::FindLoaded(std::string_view tag) {
  auto& loaded = Get().loaded;
  auto it = loaded.find(tag);
  if (it == loaded.end()) return nullptr;
  auto atlas = it->second.lock();
  // An atlas can be destroyed while pointers still hold it; either way the entry is dropped.
  if (!atlas || atlas->IsDestroyed()) {
    loaded.erase(it);
    return nullptr;
  }
  return atlas;
}

// A second atlas of the same tag replaces the first.
void SpriteAtlasManager::RegisterLoaded(const std::shared_ptr<SpriteAtlas>& atlas) {
  if (atlas && !atlas->IsDestroyed()) Get().loaded[atlas->tag()] = atlas;
}

// nextId keeps counting, so an old id cannot remove a newer subscriber.
void SpriteAtlasManager::Clear() {
  State& state = Get();
  state.subscribers.clear();
  state.loaded.clear();
}

}  // namespace Engine
