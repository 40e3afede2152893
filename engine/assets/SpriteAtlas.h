#pragma once
// A sprite atlas: many sprites cut from one texture, found by name, the whole
// atlas known by its tag.
//
// Stored form (JSON), the texture being an asset of the same bundle:
//   {"tag": "ui_common", "texture": "ui_common_tex",
//    "sprites": [{"name": "btn_ok", "rect": [x, y, w, h], "pivot": [0.5, 0.5], "pixelsPerUnit": 100}]}
// "pivot" and "pixelsPerUnit" are optional per sprite. A loaded atlas is known
// to SpriteAtlasManager by its tag, so late-bound sprites bind to it at once.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/AssetDecoder.h"
#include "engine/assets/AssetType.h"
#include "engine/assets/Sprite.h"
#include "engine/scene/Object.h"

namespace Engine {

class SpriteAtlas final : public Object {
 public:
  static constexpr AssetType kAssetType = AssetType::SpriteAtlas;

  // The sprites keep their own names; the atlas is registered with SpriteAtlasManager by tag.
  static std::shared_ptr<SpriteAtlas> Create(std::string tag, std::vector<std::shared_ptr<Sprite>> sprites,
                                             std::string name = {});
  // Reads the stored form; nullptr with `error` set when it is not sound.
  static std::shared_ptr<SpriteAtlas> FromJson(std::string_view json, std::string name,
                                               const TextureLookup& findTexture, std::string& error);

  const std::string& tag() const { return tag_; }
  // The sprite of that name (exact), or nullptr.
  std::shared_ptr<Sprite> GetSprite(std::string_view spriteName) const;
  int spriteCount() const { return static_cast<int>(sprites_.size()); }
  const std::vector<std::shared_ptr<Sprite>>& GetSprites() const { return sprites_; }

 private:
  SpriteAtlas() : Object(IdSpace::Asset) {}
  std::string tag_;
  std::vector<std::shared_ptr<Sprite>> sprites_;
};

}  // namespace Engine
