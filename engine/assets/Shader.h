#pragma once
// A shader, known by name. The engine is headless: a shader is its name, which
// materials refer to and Find looks up.
//
// Find answers a loaded shader (created, or taken from a bundle and still held)
// or one of the built-ins, which are made on first request: "UI/Default",
// "Sprites/Default", "Unlit/Texture", "Unlit/Color", "Unlit/Transparent",
// "Velmora/Blur". Any other name gives nullptr.
// Stored form (JSON): {"name": "Velmora/Blur"}.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/AssetType.h"
#include "engine/scene/Object.h"

namespace Engine {

class Shader final : public Object {
 public:
  static constexpr AssetType kAssetType = AssetType::Shader;

  // A shader of that name, known to Find while it is held; a later one of the same name wins.
  static std::shared_ptr<Shader> Create(std::string name);
  // Reads the stored form; nullptr with `error` set when it is not sound.
  static std::shared_ptr<Shader> FromJson(std::string_view json, std::string assetName, std::string& error);
  static std::shared_ptr<Shader> Find(std::string_view name);
  static const std::vector<std::string>& BuiltInNames();

  const std::string& shaderName() const { return name; }

 private:
  Shader() : Object(IdSpace::Asset) {}
};

}  // namespace Engine
