/*
 * Holds the process's installed context and builds the offscreen framebuffer that the platform
 * contexts draw into. A derived class makes its GL context current and then calls CreateScreen;
 * ResizeScreen later replaces that screen. The GL calls here act on whichever context is current,
 * so the right one must be current first.
 */
#include "engine/gpu/GraphicsContext.h"

#include <cstring>

#include <GLES2/gl2ext.h>

namespace Engine {
namespace {

std::unique_ptr<GraphicsContext>& Installed() {
  // Never destroyed at exit: the driver may already be gone by then.
  static auto* installed = new std::unique_ptr<GraphicsContext>();
  return *installed;
}

}  // namespace

GraphicsContext::~GraphicsContext() = default;

std::string GraphicsContext::description() const {
  const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  return std::string(version ? version : "?") + " (" + (renderer ? renderer : "?") + ")";
}

GraphicsContext* GraphicsContext::Current() { return Installed().get(); }

void GraphicsContext::Install(std::unique_ptr<GraphicsContext> context) {
  if (context) context->MakeCurrent();
  Installed() = std::move(context);
}

bool GraphicsContext::CreateScreen(int width, int height, std::string& error) {
  GLint maxSize = 0;
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxSize);
  if (width < 1 || height < 1 || width > maxSize || height > maxSize) {
    error = "a screen of " + std::to_string(width) + " x " + std::to_string(height) +
            " pixels is beyond the driver's limit of " + std::to_string(maxSize);
    return false;
  }
  // BGRA where the driver has it: the layout of window surfaces, and the one
  // llvmpipe's fast paths for plain 2D drawing write.
  const auto* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  const bool bgra = extensions && std::strstr(extensions, "GL_EXT_texture_format_BGRA8888");
  const GLenum format = bgra ? GL_BGRA_EXT : GL_RGBA;
  glGenTextures(1, &colour_);
  glBindTexture(GL_TEXTURE_2D, colour_);
  // The BGRA extension wants the same unsized name as internal and external format, so one value
  // serves both arguments. The null pointer allocates storage without filling it.
  glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), width, height, 0, format, GL_UNSIGNED_BYTE, nullptr);
  glGenFramebuffers(1, &framebuffer_);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour_, 0);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    error = "the screen framebuffer is incomplete";
    // Deletes the half-built texture and framebuffer. The size is stored only after this check, so
    // a non-zero size means a complete screen.
    DestroyScreen();
    return false;
  }
  width_ = width;
  height_ = height;
  return true;
}

bool GraphicsContext::ResizeScreen(int width, int height, std::string& error) {
  if (width == width_ && height == height_) return true;
  // Saved first because DestroyScreen zeroes them.
  const int oldWidth = width_, oldHeight = height_;
  DestroyScreen();
  if (CreateScreen(width, height, error)) return true;
  std::string ignored;
  // Asking for 0 x 720 on a 1280 x 720 screen fails and remakes 1280 x 720, with its old contents
  // lost. The separate string keeps the first failure's reason for the caller.
  CreateScreen(oldWidth, oldHeight, ignored);
  return false;
}

void GraphicsContext::DestroyScreen() {
  if (framebuffer_) glDeleteFramebuffers(1, &framebuffer_);
  if (colour_) glDeleteTextures(1, &colour_);
  // Zeroed names make a second call harmless.
  framebuffer_ = colour_ = 0;
  width_ = height_ = 0;
}

}  // namespace Engine
