/*
 * Maps asset types to names and back by searching one table, so both directions agree. Name
 * matching is exact, case included.
 */
#include "engine/assets/AssetType.h"

#include <array>
#include <utility>

namespace Engine {
namespace {

// The count must equal the number of rows: a larger one adds pairs with a null name, which the
// comparison in ParseAssetType cannot read.
constexpr std::array<std::pair<AssetType, const char*>, 12> kNames{{
    {AssetType::Text, "Text"},
    {AssetType::Texture, "Texture"},
    {AssetType::Sprite, "Sprite"},
    {AssetType::SpriteAtlas, "SpriteAtlas"},
    {AssetType::AudioClip, "AudioClip"},
    {AssetType::Material, "Material"},
    {AssetType::Shader, "Shader"},
    {AssetType::Font, "Font"},
    {AssetType::ObjectTemplate, "ObjectTemplate"},
    {AssetType::RenderTexture, "RenderTexture"},
    {AssetType::Manifest, "Manifest"},
    {AssetType::Skeleton, "Skeleton"},
}};

}  // namespace

const char* AssetTypeName(AssetType type) {
  for (const auto& [value, name] : kNames)
    if (value == type) return name;
  return nullptr;
}

std::optional<AssetType> ParseAssetType(std::string_view name) {
  for (const auto& [value, known] : kNames)
    if (name == known) return value;
  return std::nullopt;
}

}  // namespace Engine
