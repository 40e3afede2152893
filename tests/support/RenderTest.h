#pragma once
// A fresh world on a small screen drawn by the headless graphics context (one
// per test program, made on first use), and pixels read back from it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/gpu/GraphicsContext.h"
#include "engine/platform/Device.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"
#include "tests/support/EngineTest.h"

namespace Engine::Testing {

class RenderTest : public EngineTest {
 protected:
  static constexpr int kWidth = 64;
  static constexpr int kHeight = 48;

  RenderTest() {
    Device::setScreenWidth(kWidth);
    Device::setScreenHeight(kHeight);
    if (!GraphicsContext::Current()) {
      std::string error;
      auto context = GraphicsContext::CreateHeadless(kWidth, kHeight, error);
      if (!context) ADD_FAILURE() << "no headless graphics context: " << error;
      GraphicsContext::Install(std::move(context));
    }
    Renderer::Attach();
  }
  ~RenderTest() override { Device::Reset(); }

  // Steps one frame (which draws it) and reads the screen back.
  static std::shared_ptr<Texture2D> Frame() {
    Step();
    return Renderer::CaptureScreen();
  }
  static Color32 PixelAt(const Texture2D& picture, int x, int y) {
    const uint8_t* p = picture.data().data() + (static_cast<size_t>(y) * static_cast<size_t>(picture.width()) +
                                                static_cast<size_t>(x)) * 4;
    return {p[0], p[1], p[2], p[3]};
  }
  // A texture sampled by nearest pixel, so that edges stay exact.
  static std::shared_ptr<Texture2D> Sharp(int width, int height) {
    auto texture = Texture2D::Create(width, height, TextureFormat::RGBA32);
    texture->filterMode = FilterMode::Point;
    return texture;
  }
  // A solid texture of one colour.
  static std::shared_ptr<Texture2D> Solid(int width, int height, Color32 color) {
    auto texture = Sharp(width, height);
    std::vector<Color32> pixels(static_cast<size_t>(width * height), color);
    texture->SetPixels32(pixels);
    texture->Apply();
    return texture;
  }
};

// Within 2 of each channel (llvmpipe rounds blends and filtering).
inline ::testing::AssertionResult Near(Color32 expected, Color32 actual, int tolerance = 2) {
  auto off = [tolerance](uint8_t a, uint8_t b) { return std::abs(int(a) - int(b)) > tolerance; };
  if (off(expected.r, actual.r) || off(expected.g, actual.g) || off(expected.b, actual.b) ||
      off(expected.a, actual.a))
    return ::testing::AssertionFailure() << "expected (" << int(expected.r) << ", " << int(expected.g) << ", "
                                         << int(expected.b) << ", " << int(expected.a) << "), got (" << int(actual.r)
                                         << ", " << int(actual.g) << ", " << int(actual.b) << ", " << int(actual.a)
                                         << ")";
  return ::testing::AssertionSuccess();
}

}  // namespace Engine::Testing
