/*
 * Checks render texture settings and makes the GL objects behind them on demand. The factories
 * only store size, depth and format, so they need no graphics context; framebuffer() and
 * colorTexture() go through the member Create(), which allocates on the GPU and remembers a
 * failure until Release(). The active target and the pool of temporaries are shared by the whole
 * process: a pool entry is marked in use, marked free, then dropped by SweepTemporaries once idle
 * long enough.
 */
#include "engine/assets/RenderTexture.h"

#include <vector>

#include "engine/assets/StoredJson.h"
#include "engine/gpu/GraphicsContext.h"
#include "engine/scene/Log.h"

namespace Engine {
namespace {

std::optional<std::string> Problem(int width, int height, int depth) {
  if (width < 1 || height < 1 || width > RenderTexture::kMaxSize || height > RenderTexture::kMaxSize)
    return "size " + std::to_string(width) + " x " + std::to_string(height) + " is out of 1.." +
           std::to_string(RenderTexture::kMaxSize);
  if (depth != 0 && depth != 16 && depth != 24 && depth != 32)
    return "depth " + std::to_string(depth) + " is not 0, 16, 24 or 32";
  return std::nullopt;
}

}  // namespace

std::shared_ptr<RenderTexture> RenderTexture::Create(int width, int height, int depth, std::string format,
                                                     std::string name) {
  if (auto problem = Problem(width, height, depth)) {
    Log::Error("RenderTexture '" + name + "': " + *problem);
    return nullptr;
  }
  std::shared_ptr<RenderTexture> texture(new RenderTexture());
  texture->name = std::move(name);
  texture->width_ = width;
  texture->height_ = height;
  texture->depth_ = depth;
  texture->format_ = std::move(format);
  return texture;
}

std::shared_ptr<RenderTexture> RenderTexture::FromJson(std::string_view json, std::string name, std::string& error) {
  auto document = StoredJson::ParseObject(json, error);
  if (!document) return nullptr;
  int64_t width = 0, height = 0, depth = 24;
  auto widthIt = document->find("width");
  auto heightIt = document->find("height");
  if (widthIt == document->end() || heightIt == document->end() ||
      !StoredJson::ToInt(*widthIt, 1, kMaxSize, width) || !StoredJson::ToInt(*heightIt, 1, kMaxSize, height)) {
    error = "\"width\" and \"height\" must be whole numbers in 1.." + std::to_string(kMaxSize);
    return nullptr;
  }
  // This call only bounds the number: 20 lies in 0..32 and gets through, and Problem below refuses
  // it. An absent depth keeps the 24 set above.
  if (auto depthIt = document->find("depth"); depthIt != document->end() && !StoredJson::ToInt(*depthIt, 0, 32, depth)) {
    error = "\"depth\" must be 0, 16, 24 or 32";
    return nullptr;
  }
  std::string format = "ARGB32";
  if (document->contains("format")) {
    const std::string* given = StoredJson::String(*document, "format");
    if (!given) {
      error = "\"format\" must be a text";
      return nullptr;
    }
    format = *given;
  }
  if (auto problem = Problem(static_cast<int>(width), static_cast<int>(height), static_cast<int>(depth))) {
    error = *problem;
    return nullptr;
  }
  std::shared_ptr<RenderTexture> texture(new RenderTexture());
  texture->name = std::move(name);
  texture->width_ = static_cast<int>(width);
  texture->height_ = static_cast<int>(height);
  texture->depth_ = static_cast<int>(depth);
  texture->format_ = std::move(format);
  return texture;
}

}  // namespace Engine

// ------------------------------------------------------------------ the GPU side

namespace Engine {
namespace {

struct PooledTexture {
  std::shared_ptr<RenderTexture> texture;
  bool inUse = false;
  int idleSweeps = 0;
};

// Allocated once and never destroyed, so the pool does not run texture destructors, with their GL
// calls, during static teardown at exit.
std::vector<PooledTexture>& Pool() {
  static auto* pool = new std::vector<PooledTexture>();
  return *pool;
}

RenderTexture*& Active() {
  static RenderTexture* active = nullptr;
  return active;
}

struct GlFormat {
  GLenum internal, format, type;
};

// Names compare exactly; a name other than the two tested, "BGRA32" included, gets 8-bit RGBA
// storage.
GlFormat FormatOf(const std::string& name) {
  if (name == "RGB565") return {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5};
  if (name == "R8") return {GL_R8, GL_RED, GL_UNSIGNED_BYTE};
  return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
}

}  // namespace

RenderTexture::~RenderTexture() {
  if (Active() == this) Active() = nullptr;
  Release();
}

bool RenderTexture::Create() {
  // A nonzero framebuffer_ counts as finished, so a failure after glGenFramebuffers must zero it
  // again, which fail does through Release.
  if (framebuffer_) return true;
  if (failed_) return false;
  auto fail = [this](const std::string& why) {
    failed_ = true;
    Log::Error("RenderTexture '" + name + "' (" + std::to_string(width_) + " x " + std::to_string(height_) +
               "): " + why);
    Release();
    // Release clears failed_, so it is set again here; otherwise each use would retry and log the
    // error once more.
    failed_ = true;
    return false;
  };
  if (!GraphicsContext::Current()) return fail("no graphics context to make it in");
  GLint maxSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  if (width_ > maxSize || height_ > maxSize)
    return fail("larger than the driver's limit of " + std::to_string(maxSize));
  // Drains errors left by earlier GL calls, so that the checks below answer for this function's
  // calls alone.
  while (glGetError() != GL_NO_ERROR) {
  }
  const GlFormat format = FormatOf(format_);
  glGenTextures(1, &color_);
  glBindTexture(GL_TEXTURE_2D, color_);
  glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format.internal), width_, height_, 0, format.format, format.type,
               nullptr);
  // The default minifying filter expects mipmaps; with the single level allocated here the texture
  // would be incomplete when sampled.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  if (glGetError() != GL_NO_ERROR) return fail("the driver refused its colour texture");
  glGenFramebuffers(1, &framebuffer_);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color_, 0);
  if (depth_ > 0) {
    glGenRenderbuffers(1, &depthBuffer_);
    glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer_);
    // Depth 16 gets a plain depth buffer; 24 and 32 both get packed 24-bit depth with 8-bit
    // stencil, which needs the combined attachment point.
    glRenderbufferStorage(GL_RENDERBUFFER, depth_ == 16 ? GL_DEPTH_COMPONENT16 : GL_DEPTH24_STENCIL8, width_, height_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, depth_ == 16 ? GL_DEPTH_ATTACHMENT : GL_DEPTH_STENCIL_ATTACHMENT,
                              GL_RENDERBUFFER, depthBuffer_);
  }
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  // Completeness had to be read while this framebuffer was bound. The screen's framebuffer is
  // bound now, not the earlier one, so a caller drawing elsewhere must bind its target again.
  glBindFramebuffer(GL_FRAMEBUFFER, GraphicsContext::Current()->screenFramebuffer());
  if (!complete || glGetError() != GL_NO_ERROR) return fail("the driver refused its framebuffer");
  return true;
}

void RenderTexture::Release() {
  // Cleared ahead of the early return, so that a texture which failed and holds no GL names can
  // still be tried again.
  failed_ = false;
  if (!framebuffer_ && !color_ && !depthBuffer_) return;
  if (GraphicsContext::Current()) {
    if (framebuffer_) glDeleteFramebuffers(1, &framebuffer_);
    if (color_) glDeleteTextures(1, &color_);
    if (depthBuffer_) glDeleteRenderbuffers(1, &depthBuffer_);
  }
  framebuffer_ = color_ = depthBuffer_ = 0;
}

GLuint RenderTexture::framebuffer() { return Create() ? framebuffer_ : 0; }

GLuint RenderTexture::colorTexture() { return Create() ? color_ : 0; }

RenderTexture* RenderTexture::active() { return Active(); }

void RenderTexture::SetActive(RenderTexture* target) { Active() = target; }

std::shared_ptr<RenderTexture> RenderTexture::GetTemporary(int width, int height, int depth, std::string format) {
  for (PooledTexture& pooled : Pool()) {
    const RenderTexture& t = *pooled.texture;
    // Formats match as text: a free "Default" texture does not serve an "ARGB32" request, though
    // both get the same storage. A reused texture is not cleared here.
    if (!pooled.inUse && t.width_ == width && t.height_ == height && t.depth_ == depth && t.format_ == format) {
      pooled.inUse = true;
      pooled.idleSweeps = 0;
      return pooled.texture;
    }
  }
  auto texture = Create(width, height, depth, std::move(format), "temporary");
  if (texture) Pool().push_back({texture, true, 0});
  return texture;
}

// Null or a texture outside the pool matches no entry and changes nothing. The pool keeps its
// reference, ready for the next matching request.
void RenderTexture::ReleaseTemporary(const std::shared_ptr<RenderTexture>& texture) {
  for (PooledTexture& pooled : Pool())
    if (pooled.texture == texture) {
      pooled.inUse = false;
      pooled.idleSweeps = 0;
    }
}

void RenderTexture::SweepTemporaries(int frames) {
  // Entries in use are not counted, as the test stops at inUse. With frames = 15 a released
  // texture survives 15 sweeps and goes at the 16th.
  std::erase_if(Pool(), [frames](PooledTexture& pooled) { return !pooled.inUse && ++pooled.idleSweeps > frames; });
}

int RenderTexture::temporaryCount() { return static_cast<int>(Pool().size()); }

}  // namespace Engine
