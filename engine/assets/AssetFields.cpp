/*
 * Reads asset references from JSON into behaviour fields. Each Read tells the accepted forms apart
 * by their keys, and the forms with "bundle" share FromBundle, which looks only among bundles that
 * are already open. An empty FieldError means success, and a text says what is wrong. The field is
 * assigned only on success, so a failed read leaves its old value.
 */
#include "engine/assets/AssetFields.h"

#include <nlohmann/json.hpp>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/BuiltIn.h"

namespace Engine {
namespace {

// Gives nullptr both for a missing key and for a value that is not a string. The pointer refers to
// the string inside j, so it holds only while j lives unchanged.
const std::string* Text(const nlohmann::json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
}

// {"bundle": ..., "asset": ...}: the asset of type T in an open bundle.
template <class T>
FieldError FromBundle(const nlohmann::json& j, std::shared_ptr<T>& v) {
  const std::string* bundleName = Text(j, "bundle");
  const std::string* assetName = Text(j, "asset");
  if (!bundleName || !assetName) return "expects \"bundle\" and \"asset\" texts";
  AssetBundle* bundle = AssetBundle::FindLoaded(*bundleName);
  if (!bundle) return "names the bundle '" + *bundleName + "', which is not open";
  // T selects the asset type to load, so one template serves sprites, textures, audio clips and
  // materials.
  auto asset = bundle->LoadAsset<T>(*assetName);
  if (!asset) return "names the asset '" + *assetName + "', which the bundle '" + *bundleName + "' does not give";
  v = std::move(asset);
  return {};
}

}  // namespace

FieldError FieldTraits<std::shared_ptr<Sprite>>::Read(const nlohmann::json& j, std::shared_ptr<Sprite>& v,
                                                      const FieldContext&) {
  if (j.is_null()) {
    v = nullptr;
    return {};
  }
  if (!j.is_object()) return "expects null, {\"atlas\", \"sprite\"} or {\"bundle\", \"asset\"}";
  // Tested before "bundle", so an object with both keys is read as an atlas sprite.
  if (j.contains("atlas")) {
    const std::string* tag = Text(j, "atlas");
    const std::string* sprite = Text(j, "sprite");
    if (!tag || !sprite) return "expects \"atlas\" and \"sprite\" texts";
    // The result is not checked for null here, unlike an asset from a bundle, because the atlas
    // may be bound later.
    v = Sprite::FromAtlas(*tag, *sprite);
    return {};
  }
  if (j.contains("bundle")) return FromBundle(j, v);
  return "expects null, {\"atlas\", \"sprite\"} or {\"bundle\", \"asset\"}";
}

FieldError FieldTraits<std::shared_ptr<Texture2D>>::Read(const nlohmann::json& j, std::shared_ptr<Texture2D>& v,
                                                         const FieldContext&) {
  if (j.is_null()) {
    v = nullptr;
    return {};
  }
  if (!j.is_object()) return "expects null, {\"builtin\": \"white\"} or {\"bundle\", \"asset\"}";
  if (j.contains("builtin")) {
    const std::string* which = Text(j, "builtin");
    // A null pointer here means the value is not a string; it gets the same message as an unknown
    // name.
    if (!which || *which != "white") return "knows only the built-in texture \"white\"";
    v = BuiltIn::WhiteTexture();
    return {};
  }
  if (j.contains("bundle")) return FromBundle(j, v);
  return "expects null, {\"builtin\": \"white\"} or {\"bundle\", \"asset\"}";
}

FieldError FieldTraits<std::shared_ptr<AudioClip>>::Read(const nlohmann::json& j, std::shared_ptr<AudioClip>& v,
                                                         const FieldContext&) {
  if (j.is_null()) {
    v = nullptr;
    return {};
  }
  // The test for an object comes first, so numbers, texts and lists get the same message as an
  // object without "bundle".
  if (j.is_object() && j.contains("bundle")) return FromBundle(j, v);
  return "expects null or {\"bundle\", \"asset\"}";
}

FieldError FieldTraits<std::shared_ptr<Material>>::Read(const nlohmann::json& j, std::shared_ptr<Material>& v,
                                                        const FieldContext&) {
  if (j.is_null()) {
    v = nullptr;
    return {};
  }
  // Materials have no built-in form here: apart from null, only a bundle reference is taken.
  if (j.is_object() && j.contains("bundle")) return FromBundle(j, v);
  return "expects null or {\"bundle\", \"asset\"}";
}

}  // namespace Engine
