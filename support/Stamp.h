#pragma once
// The stamp: a small picture built into the host (an egg in a ring), shown by
// the hidden easter egg (Egg.h).
//
//   std::shared_ptr<Engine::Texture2D> picture = Velmora::Core::Stamp::Load();
//
// Main thread only.

#include <memory>
#include <string_view>

#include "engine/render/Texture2D.h"

namespace Velmora::Core {

class Stamp {
 public:
  static constexpr int kSize = 128;  // width and height in pixels

  // The picture as a new readable texture of kSize x kSize RGB24 pixels without
  // mipmaps, on every call; the caller owns it.
  static std::shared_ptr<Engine::Texture2D> Load();

 private:
  // Standard Base64 of the raw pixels, row after row from the bottom (StampData.cpp).
  static const std::string_view Data;
};

}  // namespace Velmora::Core
