#pragma once
// The late-binding atlas request.
//
// A sprite stored as {"atlas": tag, "sprite": name} refers to an atlas that
// lives in another bundle. When no atlas of that tag is loaded, the engine
// raises RequestAtlas: every `atlasRequested` subscriber is called with the tag
// and a callback, and whoever can find the atlas (typically by loading its
// bundle, at once or frames later) answers through the callback. The first
// answer counts; later ones are ignored. With no subscriber the callback gets
// nullptr at once and a warning is logged.
//
// Loaded atlases are known here by tag (weakly: the atlas lives as long as its
// holders), so later sprites of the same tag bind without a request.
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace Engine {

class SpriteAtlas;

class SpriteAtlasManager {
 public:
  using AtlasCallback = std::function<void(std::shared_ptr<SpriteAtlas>)>;
  using AtlasRequested = std::function<void(const std::string& tag, AtlasCallback callback)>;
  using SubscriberId = uint32_t;

  // Subscribes to the request; the id removes the subscription.
  static SubscriberId AddAtlasRequested(AtlasRequested subscriber);
  static void RemoveAtlasRequested(SubscriberId id);
  static size_t subscriberCount();

  // Raises the request for `tag`; `callback` is called at most once.
  static void RequestAtlas(const std::string& tag, AtlasCallback callback);

  // A loaded atlas of that tag that is still alive, or nullptr.
  static std::shared_ptr<SpriteAtlas> FindLoaded(std::string_view tag);
  // Makes an atlas known by its tag (SpriteAtlas::Create and FromJson do this).
  static void RegisterLoaded(const std::shared_ptr<SpriteAtlas>& atlas);

  static void Clear();  // tests: no subscribers, no known atlases
};

}  // namespace Engine
