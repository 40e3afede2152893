#pragma once
// A window on the desktop: an SDL2 window whose OpenGL ES 3 context draws the
// engine's screen. Everything draws into the screen framebuffer as it does
// headless; Present() copies it to the window and swaps, so screenshots and
// tests read the same pixels whichever context draws.
//
// The window's events are taken once per frame (PollEvents, which `velmora
// run --window` calls from a before-update hook): pointer, key, text and gyroscope
// events go to the input state (TranslateSdlEvent), and closing the window asks
// the world to quit. The window is the screen's size and cannot be resized.
//
// On X11 the context comes through EGL (Mesa), as on Android, so the same
// OpenGL ES drivers serve the window and the headless context. Main thread only.

#include <memory>
#include <string>
#include <string_view>

#include "engine/gpu/GraphicsContext.h"

struct SDL_Window;

namespace Engine {

class WindowContext final : public GraphicsContext {
 public:
  // A shown window of width x height pixels titled `title`; nullptr with
  // `error` saying why (no display, no OpenGL ES through EGL).
  static std::unique_ptr<WindowContext> Open(int width, int height, std::string_view title, std::string& error);
  ~WindowContext() override;

  bool MakeCurrent() override;
  void Present() override;

  // Takes every event SDL has queued: input to the input state, a close to a
  // quit request. Called at the start of each frame once the window is installed.
  void PollEvents();

  SDL_Window* window() const { return window_; }

 private:
  WindowContext(SDL_Window* window, void* context) : window_(window), context_(context) {}
  SDL_Window* window_;
  void* context_;  // SDL_GLContext
};

}  // namespace Engine
