/*
 * Builds atlases, either from ready sprites or from their stored JSON, and looks sprites up by
 * name. FromJson checks the whole document first and then passes its sprites to Create, which
 * marks them with the tag and makes the atlas known to SpriteAtlasManager. A document that fails
 * part way therefore registers nothing.
 */
#include "engine/assets/SpriteAtlas.h"

#include <set>

#include "engine/assets/SpriteAtlasManager.h"
#include "engine/assets/StoredJson.h"

namespace Engine {

std::shared_ptr<SpriteAtlas> SpriteAtlas::Create(std::string tag, std::vector<std::shared_ptr<Sprite>> sprites,
                                                 std::string name) {
  std::shared_ptr<SpriteAtlas> atlas(new SpriteAtlas());
  // The tag is copied here when there is no name, so this must come before the tag is moved away.
  atlas->name = name.empty() ? tag : std::move(name);
  atlas->tag_ = std::move(tag);
  // Null entries are dropped, so GetSprite can read each sprite without a check.
  for (auto& sprite : sprites)
    if (sprite) {
      sprite->atlasTag_ = atlas->tag_;
      atlas->sprites_.push_back(std::move(sprite));
    }
  // The manager keeps only a weak reference, so the caller must hold the result.
  SpriteAtlasManager::RegisterLoaded(atlas);
  return atlas;
}

std::shared_ptr<SpriteAtlas> SpriteAtlas::FromJson(std::string_view json, std::string name,
                                                   const TextureLookup& findTexture, std::string& error) {
  auto document = StoredJson::ParseObject(json, error);
  if (!document) return nullptr;
  const std::string* tag = StoredJson::String(*document, "tag");
  const std::string* textureName = StoredJson::String(*document, "texture");
  auto list = document->find("sprites");
  if (!tag || tag->empty() || !textureName || list == document->end() || !list->is_array()) {
    error = "expected a \"tag\", a \"texture\" and a \"sprites\" list";
    return nullptr;
  }
  auto texture = findTexture ? findTexture(*textureName) : nullptr;
  if (!texture) {
    error = "the texture '" + *textureName + "' is not in the bundle";
    return nullptr;
  }
  std::vector<std::shared_ptr<Sprite>> sprites;
  std::set<std::string, std::less<>> names;
  for (size_t i = 0; i < list->size(); ++i) {
    const nlohmann::json& entry = (*list)[i];
    const std::string* spriteName = entry.is_object() ? StoredJson::String(entry, "name") : nullptr;
    if (!spriteName) {
      error = "sprite " + std::to_string(i) + " has no \"name\"";
      return nullptr;
    }
    // GetSprite returns the first match, so a second sprite of the same name could not be reached
    // by name.
    if (!names.insert(*spriteName).second) {
      error = "the sprite name '" + *spriteName + "' is used twice";
      return nullptr;
    }
    auto sprite = Sprite::FromShape(entry, texture, *spriteName, error);
    if (!sprite) {
      // FromShape's reason is kept and the sprite's name put before it.
      error = "sprite '" + *spriteName + "': " + error;
      return nullptr;
    }
    sprites.push_back(std::move(sprite));
  }
  return Create(*tag, std::move(sprites), std::move(name));
}

std::shared_ptr<Sprite> SpriteAtlas::GetSprite(std::string_view spriteName) const {
  for (const auto& sprite : sprites_)
    if (sprite->name == spriteName) return sprite;
  return nullptr;
}

}  // namespace Engine
