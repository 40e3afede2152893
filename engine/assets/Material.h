#pragma once
// A material: a shader and its named properties (floats, vectors, colours,
// textures). Properties are set freely; a property of one kind does not answer
// as another.
//
// Stored form (JSON), textures being assets of the same bundle:
//   {"shader": "Velmora/Blur", "floats": {"_Size": 2}, "vectors": {"_Offset": [0, 0, 0, 0]},
//    "colors": {"_Color": [1, 1, 1, 1]}, "textures": {"_MainTex": "blur_noise"}}
// Every member but "shader" is optional; vectors take 2 to 4 numbers, colours
// 3 or 4; a texture may be null. A shader that is not found leaves the material without
// one (a warning), as a missing shader must not make the rest unusable.

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/AssetDecoder.h"
#include "engine/assets/AssetType.h"
#include "engine/assets/Shader.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Math.h"
#include "engine/scene/Object.h"

namespace Engine {

class RenderTexture;

class Material final : public Object {
 public:
  static constexpr AssetType kAssetType = AssetType::Material;

  static std::shared_ptr<Material> Create(std::shared_ptr<Shader> shader, std::string name = {});
  // A copy with the same shader and properties.
  static std::shared_ptr<Material> Create(const Material& source);
  // Reads the stored form; nullptr with `error` set when it is not sound.
  // `findShader` (empty: Shader::Find) lets a bundle offer the shaders it holds.
  static std::shared_ptr<Material> FromJson(std::string_view json, std::string name, const TextureLookup& findTexture,
                                            std::string& error, const ShaderLookup& findShader = {});

  std::shared_ptr<Shader> shader;
  // The shader name the stored form asked for (kept when Find did not know it).
  const std::string& shaderName() const { return shaderName_; }

  // Getters answer 0 / zero vector / clear colour / nullptr for a property that is not set.
  float GetFloat(std::string_view property) const;
  void SetFloat(std::string_view property, float value);
  bool HasFloat(std::string_view property) const;
  Vector4 GetVector(std::string_view property) const;
  void SetVector(std::string_view property, Vector4 value);
  bool HasVector(std::string_view property) const;
  Color GetColor(std::string_view property) const;
  void SetColor(std::string_view property, Color value);
  bool HasColor(std::string_view property) const;
  std::shared_ptr<Texture2D> GetTexture(std::string_view property) const;
  void SetTexture(std::string_view property, std::shared_ptr<Texture2D> texture);
  bool HasTexture(std::string_view property) const;
  // A render texture as a texture property: what a camera drew, shown by the
  // mesh or graphic that draws with this material. It and a Texture2D of the
  // same name replace each other; HasTexture answers for both.
  std::shared_ptr<RenderTexture> GetRenderTexture(std::string_view property) const;
  void SetRenderTexture(std::string_view property, std::shared_ptr<RenderTexture> texture);
  // Set as any kind.
  bool HasProperty(std::string_view property) const;

  // "_Color" and "_MainTex", the properties most shaders read.
  Color color() const { return GetColor("_Color"); }
  std::shared_ptr<Texture2D> mainTexture() const { return GetTexture("_MainTex"); }

 private:
  Material() : Object(IdSpace::Asset) {}
  std::string shaderName_;
  std::map<std::string, float, std::less<>> floats_;
  std::map<std::string, Vector4, std::less<>> vectors_;
  std::map<std::string, Color, std::less<>> colors_;
  std::map<std::string, std::shared_ptr<Texture2D>, std::less<>> textures_;
  std::map<std::string, std::shared_ptr<RenderTexture>, std::less<>> renderTextures_;
};

}  // namespace Engine
