#pragma once
// A graphics context: an OpenGL ES 3 context and the screen it draws to.
//
// The screen is an offscreen framebuffer of the device's screen size
// (Device::screenWidth x screenHeight), made by the context: everything draws
// into it, and Present() shows it where the context can (a window copies it to
// its surface; the headless context has nowhere to show it and only finishes
// the frame). Screenshots read it back.
//
// The process has at most one current context, installed at start-up
// (Install). Without one the engine does not draw: the renderer's frame step
// and the GPU-side calls are no-ops, and everything CPU-side still works. An
// installed context is kept until the process exits: tearing the driver down
// at exit gains nothing and unloads code that still owns allocations.
// Main thread only.

#include <memory>
#include <string>

#include "engine/gpu/Gl.h"

namespace Engine {

class GraphicsContext {
 public:
  virtual ~GraphicsContext();

  // Makes the context current on this thread; false if the platform refused.
  virtual bool MakeCurrent() = 0;
  // Shows the screen framebuffer; called once per drawn frame.
  virtual void Present() = 0;
  // "OpenGL ES 3.2 Mesa ... (llvmpipe ...)", for the start-up log line.
  virtual std::string description() const;

  // The framebuffer the screen is drawn into, and its size in pixels.
  GLuint screenFramebuffer() const { return framebuffer_; }
  int screenWidth() const { return width_; }
  int screenHeight() const { return height_; }
  // Remakes the screen framebuffer at a new size (a window resized, a test's screen).
  bool ResizeScreen(int width, int height, std::string& error);

  // The installed context, or nullptr when the engine does not draw.
  static GraphicsContext* Current();
  // Makes `context` current and the engine's; nullptr removes the installed one.
  static void Install(std::unique_ptr<GraphicsContext> context);

  // An EGL context on Mesa's surfaceless platform, with a screen of the given
  // size; nullptr with `error` saying why there is none.
  static std::unique_ptr<GraphicsContext> CreateHeadless(int width, int height, std::string& error);

 protected:
  GraphicsContext() = default;
  // Called with the context current, once it can draw.
  bool CreateScreen(int width, int height, std::string& error);
  void DestroyScreen();

 private:
  GLuint framebuffer_ = 0;
  GLuint colour_ = 0;  // a texture
  int width_ = 0;
  int height_ = 0;
};

}  // namespace Engine
