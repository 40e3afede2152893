#pragma once
// The kinds of asset a bundle holds, as stored in its table.

#include <cstdint>
#include <optional>
#include <string_view>

namespace Engine {

enum class AssetType : uint8_t {
  Text = 1,            // bytes, readable as UTF-8 text (TextAsset)
  Texture = 2,         // PNG or JPEG, decoded to a readable Texture2D
  Sprite = 3,          // JSON: texture (or atlas tag), rect, pivot, pixels per unit
  SpriteAtlas = 4,     // JSON: tag, texture, sprites by name
  AudioClip = 5,       // WAV or Ogg Vorbis
  Material = 6,        // JSON: shader name and properties
  Shader = 7,          // JSON: shader name
  Font = 8,            // TTF bytes
  ObjectTemplate = 9,  // the scene and template JSON format
  RenderTexture = 10,  // JSON descriptor
  Manifest = 11,       // JSON: the bundle manifest ("AssetBundleManifest")
  Skeleton = 12,       // JSON: bones, slots, attachments and animations (engine/anim/SkeletonData.h)
};

// "Text", "Texture", ...; nullptr for a value that is not a known type.
const char* AssetTypeName(AssetType type);
std::optional<AssetType> ParseAssetType(std::string_view name);  // the names above

}  // namespace Engine
