/*
 * Holds a material's shader and its named floats, vectors, colours and textures, built from a
 * shader, from another material or from stored JSON. Each kind of value has its own map, so one
 * name may exist in several kinds at once. Plain and render textures are the exception: their
 * setters remove the name from the other map. Reads of missing names give a default value, and the
 * Has methods tell a missing property from a stored default.
 */
#include "engine/assets/Material.h"

#include "engine/assets/RenderTexture.h"
#include "engine/assets/StoredJson.h"
#include "engine/scene/Log.h"

namespace Engine {
namespace {

// Sets or replaces a value. Looking up by string_view first means a key string is built only for a
// new name.
template <class Map, class Value>
void Put(Map& map, std::string_view key, Value value) {
  if (auto it = map.find(key); it != map.end())
    it->second = std::move(value);
  else
    map.emplace(std::string(key), std::move(value));
}

// Returns a copy, or a value-initialised result for a missing name: 0 for a float, null for a
// texture pointer. It never adds an entry.
template <class Map>
typename Map::mapped_type Get(const Map& map, std::string_view key) {
  auto it = map.find(key);
  return it == map.end() ? typename Map::mapped_type{} : it->second;
}

// The members of an optional property group; nullptr (and `error`) when present but not an object.
const nlohmann::json* Group(const nlohmann::json& document, const char* key, std::string& error) {
  // A missing group yields this shared empty object, so callers can loop over the result without a
  // special case. It is static because its address is returned.
  static const nlohmann::json empty = nlohmann::json::object();
  auto it = document.find(key);
  if (it == document.end()) return &empty;
  if (!it->is_object()) {
    error = std::string("\"") + key + "\" must be an object";
    return nullptr;
  }
  return &*it;
}

}  // namespace

std::shared_ptr<Material> Material::Create(std::shared_ptr<Shader> shader, std::string name) {
  std::shared_ptr<Material> material(new Material());
  material->name = std::move(name);
  // The name must be read before shader is moved from on the next line.
  if (shader) material->shaderName_ = shader->shaderName();
  material->shader = std::move(shader);
  return material;
}

// Copies the maps, so later property changes on one material do not affect the other. Shader and
// textures are shared pointers, so both materials refer to the same objects.
std::shared_ptr<Material> Material::Create(const Material& source) {
  std::shared_ptr<Material> material(new Material());
  material->name = source.name;
  material->shader = source.shader;
  material->shaderName_ = source.shaderName_;
  material->floats_ = source.floats_;
  material->vectors_ = source.vectors_;
  material->colors_ = source.colors_;
  material->textures_ = source.textures_;
  material->renderTextures_ = source.renderTextures_;
  return material;
}

// The material is filled only after the shader name and all groups have the right shape. A bad
// value later returns null, which drops the half-filled material. A missing texture fails the
// load, but a missing shader does not.
std::shared_ptr<Material> Material::FromJson(std::string_view json, std::string name, const TextureLookup& findTexture,
                                             std::string& error, const ShaderLookup& findShader) {
  auto document = StoredJson::ParseObject(json, error);
  if (!document) return nullptr;
  const std::string* shaderName = StoredJson::String(*document, "shader");
  if (!shaderName) {
    error = "expected a \"shader\" name";
    return nullptr;
  }
  // Each group is looked up only if the one before it was valid, so error keeps the first problem.
  // A null textures pointer therefore means that some group failed, not necessarily the last.
  const nlohmann::json* floats = Group(*document, "floats", error);
  const nlohmann::json* vectors = floats ? Group(*document, "vectors", error) : nullptr;
  const nlohmann::json* colors = vectors ? Group(*document, "colors", error) : nullptr;
  const nlohmann::json* textures = colors ? Group(*document, "textures", error) : nullptr;
  if (!textures) return nullptr;

  std::shared_ptr<Material> material(new Material());
  material->name = std::move(name);
  material->shaderName_ = *shaderName;
  for (const auto& [key, value] : floats->items()) {
    float number;
    if (!StoredJson::ToFloat(value, number)) {
      error = "float \"" + key + "\" is not a number";
      return nullptr;
    }
    material->floats_[key] = number;
  }
  for (const auto& [key, value] : vectors->items()) {
    auto numbers = StoredJson::ToFloats(value, 2, 4);
    if (!numbers) {
      error = "vector \"" + key + "\" must be 2 to 4 numbers";
      return nullptr;
    }
    // Missing components become 0: [1, 2] is stored as (1, 2, 0, 0).
    numbers->resize(4, 0.0f);
    material->vectors_[key] = {(*numbers)[0], (*numbers)[1], (*numbers)[2], (*numbers)[3]};
  }
  for (const auto& [key, value] : colors->items()) {
    auto numbers = StoredJson::ToFloats(value, 3, 4);
    if (!numbers) {
      error = "colour \"" + key + "\" must be 3 or 4 numbers";
      return nullptr;
    }
    // A missing alpha becomes 1, so [1, 0.5, 0] is stored as the opaque colour (1, 0.5, 0, 1).
    numbers->resize(4, 1.0f);
    material->colors_[key] = {(*numbers)[0], (*numbers)[1], (*numbers)[2], (*numbers)[3]};
  }
  for (const auto& [key, value] : textures->items()) {
    // An explicit null still creates an entry, so HasTexture is true for it while GetTexture
    // returns null.
    if (value.is_null()) {
      material->textures_[key] = nullptr;
      continue;
    }
    if (!value.is_string()) {
      error = "texture \"" + key + "\" must be the name of a texture of the bundle, or null";
      return nullptr;
    }
    // Without a lookup function every named texture counts as missing, so only null entries can
    // load.
    auto texture = findTexture ? findTexture(value.get<std::string>()) : nullptr;
    if (!texture) {
      error = "texture \"" + key + "\": the texture '" + value.get<std::string>() + "' is not in the bundle";
      return nullptr;
    }
    material->textures_[key] = std::move(texture);
  }
  // A given findShader replaces the global search entirely; there is no fallback to Shader::Find.
  // If no shader is found, shaderName_ still records which one was wanted.
  material->shader = findShader ? findShader(*shaderName) : Shader::Find(*shaderName);
  if (!material->shader)
    Log::Warning("Material '" + material->name + "': the shader '" + *shaderName + "' is not loaded");
  return material;
}

float Material::GetFloat(std::string_view property) const { return Get(floats_, property); }
void Material::SetFloat(std::string_view property, float value) { Put(floats_, property, value); }
bool Material::HasFloat(std::string_view property) const { return floats_.find(property) != floats_.end(); }

Vector4 Material::GetVector(std::string_view property) const { return Get(vectors_, property); }
void Material::SetVector(std::string_view property, Vector4 value) { Put(vectors_, property, value); }
bool Material::HasVector(std::string_view property) const { return vectors_.find(property) != vectors_.end(); }

Color Material::GetColor(std::string_view property) const { return Get(colors_, property); }
void Material::SetColor(std::string_view property, Color value) { Put(colors_, property, value); }
bool Material::HasColor(std::string_view property) const { return colors_.find(property) != colors_.end(); }

// Also returns null when the property holds a render texture, which only GetRenderTexture returns.
std::shared_ptr<Texture2D> Material::GetTexture(std::string_view property) const { return Get(textures_, property); }
// Removing the render texture first keeps a name in at most one of the two maps. This holds for a
// null texture too: it clears the render texture and leaves a null entry.
void Material::SetTexture(std::string_view property, std::shared_ptr<Texture2D> texture) {
  if (auto it = renderTextures_.find(property); it != renderTextures_.end()) renderTextures_.erase(it);
  Put(textures_, property, std::move(texture));
}
// Tests for an entry, not for a usable texture, so a property set to null still counts.
bool Material::HasTexture(std::string_view property) const {
  return textures_.find(property) != textures_.end() || renderTextures_.find(property) != renderTextures_.end();
}
std::shared_ptr<RenderTexture> Material::GetRenderTexture(std::string_view property) const {
  return Get(renderTextures_, property);
}
// The mirror of SetTexture: a plain texture under the same name is dropped.
void Material::SetRenderTexture(std::string_view property, std::shared_ptr<RenderTexture> texture) {
  if (auto it = textures_.find(property); it != textures_.end()) textures_.erase(it);
  Put(renderTextures_, property, std::move(texture));
}

// True if any kind of value has this name, render textures included through HasTexture.
bool Material::HasProperty(std::string_view property) const {
  return HasFloat(property) || HasVector(property) || HasColor(property) || HasTexture(property);
}

}  // namespace Engine
