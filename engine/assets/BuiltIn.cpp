/*
 * Makes a small white texture on first use and hands out the same shared one until it reports
 * itself destroyed, when the next call replaces it.
 */
#include "engine/assets/BuiltIn.h"

#include <algorithm>

#include "engine/render/Texture2D.h"

namespace Engine {

std::shared_ptr<Texture2D> BuiltIn::WhiteTexture() {
  static auto* white = new std::shared_ptr<Texture2D>();  // never destroyed, like the engine's other registries
  if (!*white || (*white)->IsDestroyed()) {
    *white = Texture2D::Create(4, 4, TextureFormat::RGBA32);
    (*white)->name = "White";
    std::fill((*white)->data().begin(), (*white)->data().end(), uint8_t{255});
    (*white)->Apply(false, false);
  }
  return *white;
}

}  // namespace Engine
