#pragma once
// A render texture: the descriptor of a target cameras draw into. The engine is
// headless, so it holds the descriptor only.
//
// Stored form (JSON): {"width": 512, "height": 512, "depth": 24, "format": "ARGB32"}
// "depth" (0, 16, 24 or 32 bits) and "format" (a name, kept as given) are optional.

#include <memory>
#include <string>
#include <string_view>

#include "engine/assets/AssetType.h"
#include "engine/scene/Object.h"

namespace Engine {

class RenderTexture final : public Object {
 public:
  static constexpr AssetType kAssetType = AssetType::RenderTexture;
  static constexpr int kMaxSize = 16384;

  // nullptr with an error line for a size out of 1..kMaxSize or a depth not 0, 16, 24 or 32.
  static std::shared_ptr<RenderTexture> Create(int width, int height, int depth = 24, std::string format = "ARGB32",
                                               std::string name = {});
  // Reads the stored form; nullptr with `error` set when it is not sound.
  static std::shared_ptr<RenderTexture> FromJson(std::string_view json, std::string name, std::string& error);

  int width() const { return width_; }
  int height() const { return height_; }
  int depth() const { return depth_; }  // bits of the depth buffer
  const std::string& format() const { return format_; }

 private:
  RenderTexture() : Object(IdSpace::Asset) {}
  int width_ = 0;
  int height_ = 0;
  int depth_ = 24;
  std::string format_ = "ARGB32";
};

}  // namespace Engine
