#pragma once
// Turns the stored bytes of one bundle entry into its asset object.
//
// Each asset type reads its own stored form (see AssetType.h); the decoder
// picks the reader by type. Assets that refer to textures of the same bundle
// (sprites, atlases, materials) find them through `findTexture`, which the
// bundle answers by loading that entry. Damaged bytes give nullptr and an
// error text; the caller logs it (the bundle names itself and the asset).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/AssetType.h"

namespace Engine {

class Object;
class Shader;
class Texture2D;

// A texture of the same bundle by asset name; nullptr when there is none.
using TextureLookup = std::function<std::shared_ptr<Texture2D>(const std::string& assetName)>;
// A shader by shader name; nullptr when none is known.
using ShaderLookup = std::function<std::shared_ptr<Shader>(const std::string& shaderName)>;

struct AssetDecodeContext {
  std::string source;  // "AssetBundle 'app/ui', asset 'logo'": the origin given to object templates
  TextureLookup findTexture;
  ShaderLookup findShader;  // empty: Shader::Find
};

// The asset, named `name`; nullptr with `error` set when the bytes are not a sound asset of that type.
std::shared_ptr<Object> DecodeAsset(AssetType type, std::vector<uint8_t> bytes, const std::string& name,
                                    const AssetDecodeContext& context, std::string& error);

}  // namespace Engine
