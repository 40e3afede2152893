#pragma once
// The built-in picture the hidden egg shows: a 128 x 128 seal.
//
// Load decodes the built-in data (standard Base64 of 49,152 bytes: 128 x 128
// pixels of red, green and blue, bottom row first) into a new RGB24 texture
// without mip levels, applied, on every call. Main thread only.

#include <memory>

namespace Engine {
class Texture2D;
}

namespace Velmora::Support {

class Stamp {
 public:
  static constexpr int kSize = 128;
  static std::shared_ptr<Engine::Texture2D> Load();

 private:
  static const char* const kData;
};

}  // namespace Velmora::Support
