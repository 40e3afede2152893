// The headless graphics context: EGL on Mesa's surfaceless platform, which
// needs no display server and no GPU (llvmpipe draws on the CPU).

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdio>
#include <string_view>

#include "engine/gpu/GraphicsContext.h"

namespace Engine {
namespace {

// Owns the display and the context from construction on, so CreateHeadless terminates the display
// by hand only before this object exists.
class HeadlessContext final : public GraphicsContext {
 public:
  HeadlessContext(EGLDisplay display, EGLContext context) : display_(display), context_(context) {}
  ~HeadlessContext() override {
    // The screen's GL objects can be deleted only while their context is current. The context is
    // released next, because EGL puts off destroying one that is still current.
    if (MakeCurrent()) DestroyScreen();
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display_, context_);
    eglTerminate(display_);
  }
  // There is no surface, hence no default framebuffer to draw on; drawing needs the one
  // CreateScreen makes.
  bool MakeCurrent() override { return eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) == EGL_TRUE; }
  // Submits the frame's commands without waiting for them to finish.
  void Present() override { glFlush(); }
  bool Open(int width, int height, std::string& error) { return CreateScreen(width, height, error); }

 private:
  EGLDisplay display_;
  EGLContext context_;
};

// eglGetError reports the latest EGL call on this thread and resets it, so this must run before
// any other EGL call.
std::string EglError(const char* what) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%04X", static_cast<unsigned>(eglGetError()));
  return std::string(what) + " failed (EGL error " + code + ")";
}

}  // namespace

std::unique_ptr<GraphicsContext> GraphicsContext::CreateHeadless(int width, int height, std::string& error) {
  // Without a display this query lists the client extensions, which tell whether the platform
  // exists before one is opened. It returns null where EGL does not support the query.
  const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (!clientExtensions || std::string_view(clientExtensions).find("EGL_MESA_platform_surfaceless") == std::string_view::npos) {
    error = "EGL has no surfaceless platform (Mesa's EGL_MESA_platform_surfaceless)";
    return nullptr;
  }
  auto getPlatformDisplay =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (!getPlatformDisplay) {
    error = "EGL lacks eglGetPlatformDisplayEXT";
    return nullptr;
  }
  EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (display == EGL_NO_DISPLAY) {
    error = EglError("eglGetPlatformDisplayEXT");
    return nullptr;
  }
  EGLint major = 0, minor = 0;
  if (!eglInitialize(display, &major, &minor)) {
    error = EglError("eglInitialize");
    return nullptr;
  }
  const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};
  EGLContext context = EGL_NO_CONTEXT;
  // Selects the API that eglCreateContext makes a context for. If it fails, context stays
  // EGL_NO_CONTEXT and takes the error path below. No config is named, as there is no surface to
  // match.
  if (eglBindAPI(EGL_OPENGL_ES_API))
    context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
  if (context == EGL_NO_CONTEXT) {
    // Read before eglTerminate, which would replace the error code.
    error = EglError("creating an OpenGL ES 3 context");
    eglTerminate(display);
    return nullptr;
  }
  auto headless = std::make_unique<HeadlessContext>(display, context);
  if (!headless->MakeCurrent()) {
    error = EglError("eglMakeCurrent");
    return nullptr;
  }
  // On failure error already holds CreateScreen's reason, and the destructor releases the context
  // and display.
  if (!headless->Open(width, height, error)) return nullptr;
  return headless;
}

}  // namespace Engine
