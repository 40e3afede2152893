#include "engine/gpu/GraphicsContext.h"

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
  glGenRenderbuffers(1, &colour_);
  glBindRenderbuffer(GL_RENDERBUFFER, colour_);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
  glGenRenderbuffers(1, &depth_);
  glBindRenderbuffer(GL_RENDERBUFFER, depth_);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
  glGenFramebuffers(1, &framebuffer_);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth_);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    error = "the screen framebuffer is incomplete";
    DestroyScreen();
    return false;
  }
  width_ = width;
  height_ = height;
  return true;
}

bool GraphicsContext::ResizeScreen(int width, int height, std::string& error) {
  if (width == width_ && height == height_) return true;
  const int oldWidth = width_, oldHeight = height_;
  DestroyScreen();
  if (CreateScreen(width, height, error)) return true;
  std::string ignored;
  CreateScreen(oldWidth, oldHeight, ignored);
  return false;
}

void GraphicsContext::DestroyScreen() {
  if (framebuffer_) glDeleteFramebuffers(1, &framebuffer_);
  if (colour_) glDeleteRenderbuffers(1, &colour_);
  if (depth_) glDeleteRenderbuffers(1, &depth_);
  framebuffer_ = colour_ = depth_ = 0;
  width_ = height_ = 0;
}

}  // namespace Engine
