/*
 * Turns stored bytes into an asset object by handing them to the reader for their type.
 * DecodeAsset wraps the private Decode and gives callers one contract: either an object, or
 * nullptr with a non-empty error, with standard exceptions turned into error text as well. Lookups
 * for textures and shaders come from the context and are passed on to the readers that need them.
 */
#include "engine/assets/AssetDecoder.h"

#include <exception>

#include "engine/anim/SkeletonData.h"
#include "engine/assets/AssetBundleManifest.h"
#include "engine/assets/AudioClip.h"
#include "engine/assets/Font.h"
#include "engine/assets/ImageDecoder.h"
#include "engine/assets/Material.h"
#include "engine/assets/RenderTexture.h"
#include "engine/assets/Shader.h"
#include "engine/assets/Sprite.h"
#include "engine/assets/SpriteAtlas.h"
#include "engine/assets/StoredJson.h"
#include "engine/assets/TextAsset.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/ObjectTemplate.h"

namespace Engine {
namespace {

std::shared_ptr<Object> Decode(AssetType type, std::vector<uint8_t> bytes, const std::string& name,
                               const AssetDecodeContext& context, std::string& error) {
  // A view that can point into bytes, so the cases that move bytes into a reader must not use it
  // afterwards.
  const std::string_view text = StoredJson::AsText(bytes);
  switch (type) {
    case AssetType::Text:
      return TextAsset::Create(name, std::move(bytes));
    case AssetType::Texture: {
      // A failed decode leaves the pointer null and the reason in error; the name is set only on
      // success, and the null is returned as it is.
      auto texture = DecodeImage(bytes, error);
      if (texture) texture->name = name;
      return texture;
    }
    case AssetType::Sprite:
      return Sprite::FromJson(text, name, context.findTexture, error);
    case AssetType::SpriteAtlas:
      return SpriteAtlas::FromJson(text, name, context.findTexture, error);
    case AssetType::AudioClip:
      return AudioClip::FromBytes(std::move(bytes), name, error);
    case AssetType::Material:
      return Material::FromJson(text, name, context.findTexture, error, context.findShader);
    case AssetType::Shader:
      return Shader::FromJson(text, name, error);
    case AssetType::Font:
      return Font::FromBytes(std::move(bytes), name, error);
    case AssetType::ObjectTemplate: {
      // Checked here first so that a damaged template is reported once, by the caller.
      auto document = StoredJson::ParseObject(text, error);
      if (!document) return nullptr;
      // Only the presence of the list is checked here; its entries are left to FromText, which
      // gets the whole text again.
      auto objects = document->find("objects");
      if (objects == document->end() || !objects->is_array()) {
        error = "expected an object with an \"objects\" list";
        return nullptr;
      }
      auto objectTemplate = ObjectTemplate::FromText(text, context.source);
      if (objectTemplate) objectTemplate->name = name;
      return objectTemplate;
    }
    case AssetType::RenderTexture:
      return RenderTexture::FromJson(text, name, error);
    case AssetType::Manifest: {
      auto manifest = AssetBundleManifest::Parse(text, error);
      if (manifest) manifest->name = name;
      return manifest;
    }
    case AssetType::Skeleton:
      return SkeletonData::FromJson(text, name, context.findTexture, error);
  }
  // The switch has no default, so a type value that matches no case, such as an unknown number
  // from a damaged table, ends here.
  error = "unknown asset type " + std::to_string(static_cast<int>(type));
  return nullptr;
}

}  // namespace

std::shared_ptr<Object> DecodeAsset(AssetType type, std::vector<uint8_t> bytes, const std::string& name,
                                    const AssetDecodeContext& context, std::string& error) {
  // Old text from the caller would otherwise pass for this asset's reason in the check below.
  error.clear();
  try {
    auto asset = Decode(type, std::move(bytes), name, context, error);
    // Covers readers that return nullptr without giving a reason.
    if (!asset && error.empty()) error = "cannot be decoded";
    return asset;
  } catch (const std::exception& exception) {
    // Readers validate before they convert; this only catches what they missed (or memory running out).
    error = std::string("cannot be decoded: ") + exception.what();
    return nullptr;
  }
}

}  // namespace Engine
