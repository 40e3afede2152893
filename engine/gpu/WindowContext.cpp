#include "engine/gpu/WindowContext.h"

#include <SDL.h>

#include "engine/input/SdlInput.h"
#include "engine/scene/World.h"

namespace Engine {

std::unique_ptr<WindowContext> WindowContext::Open(int width, int height, std::string_view title,
                                                   std::string& error) {
  // EGL on X11 as well: the OpenGL ES drivers of the headless context, and of Android.
  SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    error = std::string("SDL cannot open the video system: ") + SDL_GetError();
    return nullptr;
  }
  // Without a display SDL falls back to drivers that show nothing; a window
  // nobody can see or click is no window (headless runs draw without one).
  const std::string_view driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  if (driver.empty() || driver == "offscreen" || driver == "dummy" || driver == "evdev") {
    error = "SDL cannot open a window: no display (its video driver is \"" + std::string(driver) +
            "\"; is DISPLAY set?)";
    return nullptr;
  }
  // Loaded once and kept: SDL would unload the driver with its last window,
  // and the driver's libraries still own allocations then.
  static const bool driverLoaded = SDL_GL_LoadLibrary(nullptr) == 0;
  if (!driverLoaded) {
    error = std::string("SDL cannot load the OpenGL ES driver: ") + SDL_GetError();
    return nullptr;
  }
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_Window* window = SDL_CreateWindow(std::string(title).c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
  if (!window) {
    error = std::string("SDL cannot open a window: ") + SDL_GetError();
    return nullptr;
  }
  SDL_GLContext context = SDL_GL_CreateContext(window);
  if (!context) {
    error = std::string("SDL cannot make an OpenGL ES 3 context for the window: ") + SDL_GetError();
    SDL_DestroyWindow(window);
    return nullptr;
  }
  std::unique_ptr<WindowContext> opened(new WindowContext(window, context));
  if (!opened->MakeCurrent()) {
    error = std::string("SDL cannot make the window's context current: ") + SDL_GetError();
    return nullptr;
  }
  SDL_GL_SetSwapInterval(0);  // the world's clock paces the frames
  if (!opened->CreateScreen(width, height, error)) return nullptr;
  return opened;
}

WindowContext::~WindowContext() {
  if (MakeCurrent()) DestroyScreen();
  SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
  SDL_DestroyWindow(window_);
  // SDL's video system stays up until the process ends: quitting it unloads
  // the X11 and D-Bus libraries it opened, which still own allocations.
}

bool WindowContext::MakeCurrent() {
  return SDL_GL_MakeCurrent(window_, static_cast<SDL_GLContext>(context_)) == 0;
}

void WindowContext::Present() {
  int width = 0, height = 0;
  SDL_GL_GetDrawableSize(window_, &width, &height);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, screenFramebuffer());
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glBlitFramebuffer(0, 0, screenWidth(), screenHeight(), 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_LINEAR);
  glBindFramebuffer(GL_FRAMEBUFFER, screenFramebuffer());
  SDL_GL_SwapWindow(window_);
}

void WindowContext::PollEvents() {
  for (SDL_Event event; SDL_PollEvent(&event);) {
    if (event.type == SDL_QUIT ||
        (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE)) {
      World::Get().RequestQuit();
      continue;
    }
    TranslateSdlEvent(event);
  }
}

}  // namespace Engine
