#pragma once
// A render texture: a target cameras and blits draw into, a framebuffer on
// the GPU with a colour texture (sampled when the render texture is drawn or
// blitted from) and, when `depth` is not 0, a depth buffer.
//
// The framebuffer is made on first use (or by Create()) while a graphics
// context is installed; without one, or when the driver refuses the size, that
// is one error line and the render texture draws nothing. Formats: "ARGB32",
// "RGBA32", "BGRA32", "Default" (8 bits a channel), "RGB565", "R8"; another
// name is kept as given and drawn as ARGB32.
//
// Temporary render textures come from a pool: GetTemporary answers a free one
// of that size, depth and format (or a new one) and ReleaseTemporary gives it
// back; the renderer frees those left unused for a few frames.
//
// Stored form (JSON): {"width": 512, "height": 512, "depth": 24, "format": "ARGB32"}
// "depth" (0, 16, 24 or 32 bits) and "format" are optional. Main thread only.

#include <memory>
#include <string>
#include <string_view>

#include "engine/assets/AssetType.h"
#include "engine/gpu/Gl.h"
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

  ~RenderTexture() override;
  // Makes the framebuffer now; false (with an error line, once) if it cannot be made.
  bool Create();
  bool IsCreated() const { return framebuffer_ != 0; }
  // Frees the framebuffer; the next use makes it again (empty).
  void Release();
  // The framebuffer and its colour texture, made on first use; 0 when they cannot be.
  GLuint framebuffer();
  GLuint colorTexture();

  // The render texture ReadPixels reads from and Graphics::Blit with no target
  // draws into; nullptr: the screen.
  static RenderTexture* active();
  static void SetActive(RenderTexture* target);

  static std::shared_ptr<RenderTexture> GetTemporary(int width, int height, int depth = 0,
                                                     std::string format = "ARGB32");
  static void ReleaseTemporary(const std::shared_ptr<RenderTexture>& texture);
  // Frees the pooled render textures released more than `frames` calls ago; the
  // renderer calls it once a frame.
  static void SweepTemporaries(int frames = 15);
  // Pooled render textures, in use or free.
  static int temporaryCount();

 private:
  RenderTexture() : Object(IdSpace::Asset) {}
  int width_ = 0;
  int height_ = 0;
  int depth_ = 24;
  std::string format_ = "ARGB32";
  GLuint framebuffer_ = 0;
  GLuint color_ = 0;
  GLuint depthBuffer_ = 0;
  bool failed_ = false;  // the error was logged; not tried again until Release
};

}  // namespace Engine
