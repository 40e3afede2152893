#pragma once
// Behaviour fields that hold assets, for scene files and templates.
//
// Include this header where a behaviour binds a std::shared_ptr<Sprite>,
// std::shared_ptr<Texture2D>, std::shared_ptr<AudioClip> or std::shared_ptr<Material> field. JSON forms:
//   null                                       no asset
//   {"builtin": "white"}                       the built-in white texture (BuiltIn.h)
//   {"bundle": "app/ui", "asset": "logo"}      an asset of an open bundle, by bundle and asset name
//   {"atlas": "ui_common", "sprite": "btn_ok"} (sprites) a sprite of an atlas, late-bound
//                                              through the atlas request (SpriteAtlasManager.h)
// Cloning a live tree shares the asset: assets are not copied.

#include <memory>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "engine/assets/AudioClip.h"
#include "engine/assets/Material.h"
#include "engine/assets/Sprite.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/FieldTraits.h"

namespace Engine {

template <>
struct FieldTraits<std::shared_ptr<Sprite>> {
  static std::string Kind() { return "sprite"; }
  static FieldError Read(const nlohmann::json& j, std::shared_ptr<Sprite>& v, const FieldContext& context);
  static void Copy(const std::shared_ptr<Sprite>& from, std::shared_ptr<Sprite>& to, const CloneMap&) { to = from; }
};

template <>
struct FieldTraits<std::shared_ptr<Texture2D>> {
  static std::string Kind() { return "texture"; }
  static FieldError Read(const nlohmann::json& j, std::shared_ptr<Texture2D>& v, const FieldContext& context);
  static void Copy(const std::shared_ptr<Texture2D>& from, std::shared_ptr<Texture2D>& to, const CloneMap&) {
    to = from;
  }
};

template <>
struct FieldTraits<std::shared_ptr<AudioClip>> {
  static std::string Kind() { return "audio clip"; }
  static FieldError Read(const nlohmann::json& j, std::shared_ptr<AudioClip>& v, const FieldContext& context);
  static void Copy(const std::shared_ptr<AudioClip>& from, std::shared_ptr<AudioClip>& to, const CloneMap&) {
    to = from;
  }
};

template <>
struct FieldTraits<std::shared_ptr<Material>> {
  static std::string Kind() { return "material"; }
  static FieldError Read(const nlohmann::json& j, std::shared_ptr<Material>& v, const FieldContext& context);
  static void Copy(const std::shared_ptr<Material>& from, std::shared_ptr<Material>& to, const CloneMap&) {
    to = from;
  }
};

}  // namespace Engine
