#pragma once
// The engine's built-in assets, made on first use and shared by everyone.
// A built-in that was destroyed is made again on the next call.

#include <memory>

namespace Engine {

class Texture2D;

class BuiltIn {
 public:
  // 4 x 4 RGBA32, opaque white, readable.
  static std::shared_ptr<Texture2D> WhiteTexture();
};

}  // namespace Engine
