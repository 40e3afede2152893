/*
 * Builds sprites either from a texture and a rectangle or as references into an atlas that may
 * load later. Direct sprites pass through Problem before Make fills them, whether the values come
 * from a caller or from JSON. Atlas sprites are returned at once and take their texture and shape
 * through BindTo when the atlas is at hand, so until then a caller can hold one that is not yet
 * bound.
 */
#include "engine/assets/Sprite.h"

#include <cmath>
#include <cstdio>

#include "engine/assets/SpriteAtlas.h"
#include "engine/assets/SpriteAtlasManager.h"
#include "engine/assets/StoredJson.h"
#include "engine/scene/Log.h"

namespace Engine {
namespace {

std::string Number(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
  return text;
}

// Why a sprite of these values would be unsound, or nothing.
std::optional<std::string> Problem(const Texture2D* texture, Rect rect, Vector2 pivot, float pixelsPerUnit) {
  // Comes first because the bounds test below reads the texture's size.
  if (!texture) return "has no texture";
  // Written as a negated comparison so that NaN, which compares false with everything, is refused
  // too.
  if (!(pixelsPerUnit > 0) || !std::isfinite(pixelsPerUnit)) return "pixelsPerUnit must be a positive number";
  if (!std::isfinite(pivot.x) || !std::isfinite(pivot.y)) return "pivot must be finite";
  // Edges may touch the border: in a 64 x 64 texture, x = 32 with width 32 ends at 64 and passes,
  // while width 33 ends at 65 and fails. A NaN makes a comparison false and is refused as well.
  const bool inside = rect.x >= 0 && rect.y >= 0 && rect.width > 0 && rect.height > 0 &&
                      rect.x + rect.width <= static_cast<float>(texture->width()) &&
                      rect.y + rect.height <= static_cast<float>(texture->height());
  if (!inside)
    return "rect [" + Number(rect.x) + ", " + Number(rect.y) + ", " + Number(rect.width) + ", " + Number(rect.height) +
           "] does not lie inside the " + std::to_string(texture->width()) +
           " x " + std::to_string(texture->height()) + " texture";
  return std::nullopt;
}

// Reads "rect", "pivot" and "pixelsPerUnit" of a stored sprite (here or inside an atlas).
std::optional<std::string> ReadShape(const nlohmann::json& object, Rect& rect, Vector2& pivot, float& pixelsPerUnit) {
  auto rectIt = object.find("rect");
  if (rectIt == object.end()) return "has no \"rect\"";
  auto values = StoredJson::ToFloats(*rectIt, 4, 4);
  if (!values) return "\"rect\" must be [x, y, width, height]";
  rect = {(*values)[0], (*values)[1], (*values)[2], (*values)[3]};
  pivot = {0.5f, 0.5f};
  if (auto pivotIt = object.find("pivot"); pivotIt != object.end()) {
    auto p = StoredJson::ToFloats(*pivotIt, 2, 2);
    if (!p) return "\"pivot\" must be [x, y]";
    pivot = {(*p)[0], (*p)[1]};
  }
  pixelsPerUnit = Sprite::kDefaultPixelsPerUnit;
  if (auto ppu = object.find("pixelsPerUnit"); ppu != object.end() && !StoredJson::ToFloat(*ppu, pixelsPerUnit))
    return "\"pixelsPerUnit\" must be a number";
  return std::nullopt;
}

}  // namespace

std::shared_ptr<Sprite> Sprite::Create(std::shared_ptr<Texture2D> texture, Rect rect, Vector2 pivot,
                                       float pixelsPerUnit, std::string name) {
  if (auto problem = Problem(texture.get(), rect, pivot, pixelsPerUnit)) {
    Log::Error("Sprite '" + name + "': " + *problem);
    return nullptr;
  }
  return Make(std::move(texture), rect, pivot, pixelsPerUnit, std::move(name));
}

std::shared_ptr<Sprite> Sprite::FromAtlas(std::string atlasTag, std::string spriteName) {
  std::shared_ptr<Sprite> sprite(new Sprite());
  sprite->name = spriteName;
  sprite->atlasTag_ = atlasTag;
  // Captures its strings by value, because the callback below may run after this function has
  // returned. A name the atlas lacks gives a warning and leaves the sprite unbound.
  auto bind = [spriteName, atlasTag](Sprite& target, const SpriteAtlas& atlas) {
    if (auto source = atlas.GetSprite(spriteName))
      target.BindTo(*source);
    else
      Log::Warning("Sprite atlas '" + atlasTag + "' has no sprite '" + spriteName + "'");
  };
  if (auto atlas = SpriteAtlasManager::FindLoaded(atlasTag)) {
    bind(*sprite, *atlas);
    return sprite;
  }
  // The pending request holds the sprite weakly, so waiting for an atlas does not keep alive a
  // sprite that nobody uses.
  std::weak_ptr<Sprite> weak = sprite;
  SpriteAtlasManager::RequestAtlas(atlasTag, [weak, bind](std::shared_ptr<SpriteAtlas> atlas) {
    auto target = weak.lock();
    if (!target || target->IsDestroyed() || !atlas) return;  // no answer: the manager has said so
    bind(*target, *atlas);
  });
  return sprite;
}

std::shared_ptr<Sprite> Sprite::FromJson(std::string_view json, std::string name, const TextureLookup& findTexture,
                                         std::string& error) {
  auto document = StoredJson::ParseObject(json, error);
  if (!document) return nullptr;
  // "atlas" takes precedence: when it is present, a "texture" member is not looked at.
  if (document->contains("atlas")) {
    const std::string* tag = StoredJson::String(*document, "atlas");
    const std::string* spriteName = StoredJson::String(*document, "sprite");
    if (!tag || !spriteName) {
      error = "an atlas sprite needs the texts \"atlas\" and \"sprite\"";
      return nullptr;
    }
    auto sprite = FromAtlas(*tag, *spriteName);
    // Replaces the name FromAtlas gave. The atlas lookup is unaffected, since its callback holds
    // its own copy of the sprite name.
    sprite->name = std::move(name);
    return sprite;
  }
  const std::string* textureName = StoredJson::String(*document, "texture");
  if (!textureName) {
    error = "expected a \"texture\" or an \"atlas\"";
    return nullptr;
  }
  // Calling an empty std::function would throw, so a missing lookup counts as a texture not found.
  auto texture = findTexture ? findTexture(*textureName) : nullptr;
  if (!texture) {
    error = "the texture '" + *textureName + "' is not in the bundle";
    return nullptr;
  }
  return FromShape(*document, std::move(texture), std::move(name), error);
}

std::shared_ptr<Sprite> Sprite::FromShape(const nlohmann::json& shape, std::shared_ptr<Texture2D> texture,
                                          std::string name, std::string& error) {
  Rect rect;
  Vector2 pivot;
  // Has no value until ReadShape sets it; a problem returned from there ends the function before
  // it is read.
  float pixelsPerUnit;
  if (auto problem = ReadShape(shape, rect, pivot, pixelsPerUnit)) {
    error = *problem;
    return nullptr;
  }
  if (auto problem = Problem(texture.get(), rect, pivot, pixelsPerUnit)) {
    error = *problem;
    return nullptr;
  }
  Vector4 border;
  if (auto borderIt = shape.find("border"); borderIt != shape.end()) {
    auto b = StoredJson::ToFloats(*borderIt, 4, 4);
    // The null test must stay first, as the others dereference b. Zero is allowed on each side.
    if (!b || (*b)[0] < 0 || (*b)[1] < 0 || (*b)[2] < 0 || (*b)[3] < 0) {
      error = "\"border\" must be [left, bottom, right, top], none negative";
      return nullptr;
    }
    border = {(*b)[0], (*b)[1], (*b)[2], (*b)[3]};
  }
  // The values were checked above, and Make returns a sprite for whatever it is given, so the
  // result is used without a null test.
  auto sprite = Make(std::move(texture), rect, pivot, pixelsPerUnit, std::move(name));
  sprite->border = border;
  return sprite;
}

// Checks nothing itself: callers must have run Problem on these values first.
std::shared_ptr<Sprite> Sprite::Make(std::shared_ptr<Texture2D> texture, Rect rect, Vector2 pivot,
                                     float pixelsPerUnit, std::string name) {
  std::shared_ptr<Sprite> sprite(new Sprite());
  sprite->name = std::move(name);
  sprite->texture_ = std::move(texture);
  sprite->rect_ = rect;
  sprite->pivot_ = pivot;
  sprite->pixelsPerUnit_ = pixelsPerUnit;
  return sprite;
}

// Shares the source's texture and copies its shape and border. The name and atlasTag_ stay the
// target's own, so a bound sprite still tells which atlas it refers to.
void Sprite::BindTo(const Sprite& source) {
  texture_ = source.texture_;
  rect_ = source.rect_;
  pivot_ = source.pivot_;
  pixelsPerUnit_ = source.pixelsPerUnit_;
  border = source.border;
}

}  // namespace Engine
