#pragma once
// A sprite: a rectangle of a texture with a pivot and a scale.
//
// `rect` is in pixels of the texture, measured like the texture's rows from the
// bottom (y = 0 is the bottom row); `pivot` is normalised inside the rect
// ((0.5, 0.5) the centre); `pixelsPerUnit` maps pixels to world units.
//
// Stored form (JSON), the texture being an asset of the same bundle:
//   {"texture": "ui_atlas", "rect": [x, y, w, h], "pivot": [0.5, 0.5], "pixelsPerUnit": 100}
// "pivot", "pixelsPerUnit" and "border" ([left, bottom, right, top] in pixels,
// the edges a sliced image keeps unstretched) are optional; the rect must lie
// inside the texture.
// A sprite that lives in an atlas of another bundle is stored as
//   {"atlas": "ui_common", "sprite": "btn_ok"}
// and loads late-bound: it is bound at once when an atlas with that tag is
// loaded, otherwise when the atlas request (SpriteAtlasManager.h) is answered.
// Until bound it has no texture and an empty rect. Main thread only.

#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "engine/assets/AssetDecoder.h"
#include "engine/assets/AssetType.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Math.h"
#include "engine/scene/Object.h"

namespace Engine {

class Sprite final : public Object {
 public:
  static constexpr AssetType kAssetType = AssetType::Sprite;
  static constexpr float kDefaultPixelsPerUnit = 100;

  // nullptr with an error line when the texture is missing, the rect does not
  // lie inside it, or pixelsPerUnit is not positive.
  static std::shared_ptr<Sprite> Create(std::shared_ptr<Texture2D> texture, Rect rect,
                                        Vector2 pivot = {0.5f, 0.5f},
                                        float pixelsPerUnit = kDefaultPixelsPerUnit, std::string name = {});
  // The sprite `spriteName` of the atlas tagged `atlasTag`, late-bound (see above).
  static std::shared_ptr<Sprite> FromAtlas(std::string atlasTag, std::string spriteName);
  // Reads the stored form; nullptr with `error` set when it is not sound.
  static std::shared_ptr<Sprite> FromJson(std::string_view json, std::string name, const TextureLookup& findTexture,
                                          std::string& error);

  const std::shared_ptr<Texture2D>& texture() const { return texture_; }
  Rect rect() const { return rect_; }
  Vector2 pivot() const { return pivot_; }
  float pixelsPerUnit() const { return pixelsPerUnit_; }
  // Edges kept unstretched when sliced, in pixels: x left, y bottom, z right, w top.
  Vector4 border;
  // Size in world units (rect size / pixelsPerUnit).
  Vector2 size() const { return {rect_.width / pixelsPerUnit_, rect_.height / pixelsPerUnit_}; }

  // The atlas tag for a sprite made by an atlas or bound late; empty otherwise.
  const std::string& atlasTag() const { return atlasTag_; }
  // False only for a late-bound sprite whose atlas has not answered (or answered without it).
  bool isBound() const { return texture_ != nullptr; }

 private:
  friend class SpriteAtlas;
  Sprite() : Object(IdSpace::Asset) {}
  void BindTo(const Sprite& source);  // takes texture, rect, pivot and scale of the atlas's sprite
  // A sprite of `texture` from the "rect", "pivot" and "pixelsPerUnit" of a stored object.
  static std::shared_ptr<Sprite> FromShape(const nlohmann::json& shape, std::shared_ptr<Texture2D> texture,
                                           std::string name, std::string& error);
  // A sprite of values already found sound.
  static std::shared_ptr<Sprite> Make(std::shared_ptr<Texture2D> texture, Rect rect, Vector2 pivot,
                                      float pixelsPerUnit, std::string name);

  std::shared_ptr<Texture2D> texture_;
  Rect rect_;
  Vector2 pivot_{0.5f, 0.5f};
  float pixelsPerUnit_ = kDefaultPixelsPerUnit;
  std::string atlasTag_;
};

}  // namespace Engine
