#pragma once
// A shader: a GLSL ES program known by name, which materials refer to and Find
// looks up. Its source is one text for both stages (engine/render/BuiltInShaders.h
// says how it is written and what the engine feeds it); the renderer compiles it
// on first use. A shader that does not compile is one error naming it with the
// compiler's message, and what uses it draws with the default program
// (texture times vertex colour).
//
// Find answers a loaded shader (created, or taken from a bundle and still held)
// or one of the built-ins, which are made on first request: "UI/Default",
// "Sprites/Default", "Unlit/Texture", "Unlit/Color", "Unlit/Transparent",
// "UI/Text", "Velmora/Blur", "Velmora/FXAA", "Hidden/BlitCopy". Any other name gives nullptr.
// Stored form (JSON): {"name": "Game/Wave", "glsl": "..."}; without "glsl" the
// shader takes the source of the built-in of that name (none: the default program).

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
  static std::shared_ptr<Shader> Create(std::string name, std::string glsl = {});
  // Reads the stored form; nullptr with `error` set when it is not sound.
  static std::shared_ptr<Shader> FromJson(std::string_view json, std::string assetName, std::string& error);
  static std::shared_ptr<Shader> Find(std::string_view name);
  static const std::vector<std::string>& BuiltInNames();

  const std::string& shaderName() const { return name; }
  // The GLSL source; empty: drawn with the default program.
  const std::string& source() const { return source_; }

 private:
  Shader() : Object(IdSpace::Asset) {}
  std::string source_;
};

}  // namespace Engine
