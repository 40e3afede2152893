// The renderer against SDL2's own renderer, in one run (Release build).
//
// A 720 x 1280 screen on the headless context (llvmpipe):
//   sprites+glyphs  1,000 alpha-blended sprites of one atlas on an overlay
//                   canvas and 2,000 glyph quads of one coverage atlas drawn
//                   with the text shader. "submit" is the render step up to
//                   the present (RenderStats::submitSeconds): "build" walks
//                   the canvas and fills the batches, "driver" is the time in
//                   the calls that upload and draw them (llvmpipe shades the
//                   vertices there and then, where a GPU would not); submit
//                   is the figure to hold at or below 1 ms, with its draw
//                   calls (at most 5).
//   sprites         the 1,000 sprites alone, frame time to the finished
//                   picture (glFinish), against
//   SDL2            the same 1,000 textured, alpha-blended quads through
//                   SDL_RenderGeometry on SDL's GLES2 renderer (offscreen video
//                   driver, the same llvmpipe), frame time to glFinish.
// Each figure is the median of the frames measured. Prints one table and
// whether the targets are met (scripts/bench.sh runs on either way).
//   RenderBench [frames]    (default 200)

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <time.h>

#include "engine/assets/Material.h"
#include "engine/assets/Sprite.h"
#include "engine/gpu/GraphicsContext.h"
#include "engine/platform/Device.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/World.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"

namespace {

using namespace Engine;

constexpr int kWidth = 720, kHeight = 1280;
constexpr int kSprites = 1000, kGlyphs = 2000;
constexpr int kAtlasSize = 512, kCell = 32;

struct Quad {
  float x, y, size;
  int cell;
};

std::vector<Quad> Quads(int count, float size, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> x(0, kWidth - size), y(0, kHeight - size);
  std::vector<Quad> quads;
  for (int i = 0; i < count; ++i) quads.push_back({x(random), y(random), size, i % ((kAtlasSize / kCell) * (kAtlasSize / kCell))});
  return quads;
}

std::vector<uint8_t> AtlasPixels() {
  std::vector<uint8_t> pixels(static_cast<size_t>(kAtlasSize * kAtlasSize * 4));
  for (int y = 0; y < kAtlasSize; ++y)
    for (int x = 0; x < kAtlasSize; ++x) {
      uint8_t* p = &pixels[static_cast<size_t>((y * kAtlasSize + x) * 4)];
      const bool inside = (x % kCell - kCell / 2) * (x % kCell - kCell / 2) + (y % kCell - kCell / 2) * (y % kCell - kCell / 2) <
                          (kCell / 2) * (kCell / 2);
      p[0] = static_cast<uint8_t>(x / 2), p[1] = static_cast<uint8_t>(y / 2), p[2] = 200, p[3] = inside ? 220 : 0;
    }
  return pixels;
}

double Seconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// --------------------------------------------------------------- SDL2's renderer

// SDL's GLES2 renderer on a hidden window of the offscreen video driver, with
// the 1,000 quads ready to draw in one SDL_RenderGeometry call.
class SdlScene {
 public:
  bool Open(const std::vector<Quad>& quads) {
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengles2");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return Fail("SDL_Init");
    window_ = SDL_CreateWindow("bench", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    renderer_ = window_ ? SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED) : nullptr;
    if (!renderer_) return Fail("SDL_CreateRenderer");
    context_ = SDL_GL_GetCurrentContext();
    SDL_RendererInfo info;
    SDL_GetRendererInfo(renderer_, &info);
    name = info.name;
    finish_ = reinterpret_cast<void (*)()>(SDL_GL_GetProcAddress("glFinish"));
    auto pixels = AtlasPixels();
    atlas_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, kAtlasSize, kAtlasSize);
    SDL_UpdateTexture(atlas_, nullptr, pixels.data(), kAtlasSize * 4);
    SDL_SetTextureBlendMode(atlas_, SDL_BLENDMODE_BLEND);
    // Bilinear as ours samples (SDL's default is the nearest pixel).
    SDL_SetTextureScaleMode(atlas_, SDL_ScaleModeLinear);
    const int perRow = kAtlasSize / kCell;
    for (const Quad& q : quads) {
      const float u0 = static_cast<float>(q.cell % perRow * kCell) / kAtlasSize;
      const float v0 = static_cast<float>(q.cell / perRow * kCell) / kAtlasSize;
      const float du = static_cast<float>(kCell) / kAtlasSize;
      const SDL_Color c{255, 255, 255, 204};
      const int base = static_cast<int>(vertices_.size());
      vertices_.push_back({{q.x, q.y}, c, {u0, v0}});
      vertices_.push_back({{q.x + q.size, q.y}, c, {u0 + du, v0}});
      vertices_.push_back({{q.x + q.size, q.y + q.size}, c, {u0 + du, v0 + du}});
      vertices_.push_back({{q.x, q.y + q.size}, c, {u0, v0 + du}});
      for (int i : {0, 1, 2, 0, 2, 3}) indices_.push_back(base + i);
    }
    return true;
  }
  ~SdlScene() {
    if (atlas_) SDL_DestroyTexture(atlas_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_Quit();
  }
  // One frame to the finished picture, in seconds.
  double Frame() {
    // SDL skips making current a context it believes current; ours was made
    // current behind its back, so it is told to let go first.
    SDL_GL_MakeCurrent(window_, nullptr);
    SDL_GL_MakeCurrent(window_, context_);
    const double start = Seconds(CLOCK_MONOTONIC);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderGeometry(renderer_, atlas_, vertices_.data(), static_cast<int>(vertices_.size()), indices_.data(),
                       static_cast<int>(indices_.size()));
    SDL_RenderFlush(renderer_);
    finish_();
    return Seconds(CLOCK_MONOTONIC) - start;
  }
  std::string name;

 private:
  bool Fail(const char* what) {
    std::fprintf(stderr, "%s: %s\n", what, SDL_GetError());
    return false;
  }
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_GLContext context_ = nullptr;
  SDL_Texture* atlas_ = nullptr;
  void (*finish_)() = nullptr;
  std::vector<SDL_Vertex> vertices_;
  std::vector<int> indices_;
};

// --------------------------------------------------------------------- ours

struct Ours {
  double build = 0;   // the render step without the driver's calls
  double driver = 0;  // the driver's calls that upload and draw the batches
  double submit = 0;  // the render step up to the present
  double frame = 0;   // to the finished picture
  int drawCalls = 0;
};

// Our frames, each followed by `between` (SDL's frame, when compared side by side).
Ours Measure(int frames, auto between) {
  Ours ours;
  std::vector<double> build, driver, submit, frame;
  for (int i = 0; i < frames + 10; ++i) {
    GraphicsContext::Current()->MakeCurrent();
    const double start = Seconds(CLOCK_MONOTONIC);
    Renderer::RenderFrame();
    glFinish();
    if (i >= 10) {
      const RenderStats& stats = Renderer::lastFrame();
      submit.push_back(stats.submitSeconds);
      driver.push_back(stats.driverSeconds);
      build.push_back(stats.submitSeconds - stats.driverSeconds);
      frame.push_back(Seconds(CLOCK_MONOTONIC) - start);
    }
    between(i >= 10);
  }
  ours.submit = Median(submit);
  ours.build = Median(build);
  ours.driver = Median(driver);
  ours.frame = Median(frame);
  ours.drawCalls = Renderer::lastFrame().drawCalls;
  return ours;
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  const std::vector<Quad> sprites = Quads(kSprites, 48, 1);
  const std::vector<Quad> glyphs = Quads(kGlyphs, 12, 2);


  Device::setScreenWidth(kWidth);
  Device::setScreenHeight(kHeight);
  std::string error;
  auto context = GraphicsContext::CreateHeadless(kWidth, kHeight, error);
  if (!context) {
    std::fprintf(stderr, "no headless context: %s\n", error.c_str());
    return 1;
  }
  const std::string description = context->description();
  GraphicsContext::Install(std::move(context));
  World::Reset();

  auto atlas = Texture2D::Create(kAtlasSize, kAtlasSize, TextureFormat::RGBA32);
  const auto pixels = AtlasPixels();
  std::copy(pixels.begin(), pixels.end(), atlas->data().begin());
  atlas->Apply(false);
  std::vector<std::shared_ptr<Sprite>> cells;
  const int perRow = kAtlasSize / kCell;
  for (int i = 0; i < perRow * perRow; ++i)
    cells.push_back(Sprite::Create(atlas, {float(i % perRow * kCell), float(i / perRow * kCell), kCell, kCell}));
  auto glyphAtlas = Texture2D::Create(256, 256, TextureFormat::R8);
  for (size_t i = 0; i < glyphAtlas->data().size(); ++i) glyphAtlas->data()[i] = static_cast<uint8_t>(i * 7);
  glyphAtlas->Apply(false);
  std::vector<std::shared_ptr<Sprite>> glyphCells;
  for (int i = 0; i < 256; ++i) glyphCells.push_back(Sprite::Create(glyphAtlas, {float(i % 16 * 16), float(i / 16 * 16), 16, 16}));
  auto textMaterial = Material::Create(Shader::Find("UI/Text"));

  SceneObject& canvasObject = SceneObject::Create("Canvas");
  canvasObject.AddRectTransform();
  canvasObject.AddBehaviour<Canvas>();
  auto add = [&canvasObject](const Quad& q, std::shared_ptr<Sprite> sprite, Color color) -> Image& {
    SceneObject& object = SceneObject::Create("Quad", &canvasObject);
    RectTransform& rect = object.AddRectTransform();
    rect.anchorMin = rect.anchorMax = rect.pivot = {0, 0};
    rect.anchoredPosition = {q.x, q.y};
    rect.sizeDelta = {q.size, q.size};
    Image& image = object.AddBehaviour<Image>();
    image.sprite = std::move(sprite);
    image.color = color;
    return image;
  };
  for (const Quad& q : sprites) add(q, cells[static_cast<size_t>(q.cell)], {1, 1, 1, 0.8f});
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  SdlScene sdlScene;
  if (!sdlScene.Open(sprites)) return 1;
  std::vector<double> sdlFrames;
  // Side by side, frame for frame, so that the machine's load weighs on both alike.
  const Ours spritesOnly = Measure(frames, [&](bool counted) {
    const double t = sdlScene.Frame();
    if (counted) sdlFrames.push_back(t);
  });
  const double sdl = Median(sdlFrames);
  const std::string sdlRenderer = sdlScene.name;
  for (const Quad& q : glyphs) add(q, glyphCells[static_cast<size_t>(q.cell % 256)], {0.1f, 0.1f, 0.1f, 1}).material = textMaterial;
  const Ours withGlyphs = Measure(frames, [](bool) {});
  World::Reset();
  GraphicsContext::Install(nullptr);

  std::printf("RenderBench: %d x %d, median of %d frames\n", kWidth, kHeight, frames);
  std::printf("  ours: %s; SDL2: %s renderer (offscreen video driver)\n", description.c_str(), sdlRenderer.c_str());
  std::printf("  %-40s %10s %10s %10s %10s %6s\n", "", "build", "driver", "submit", "frame", "calls");
  auto row = [](const char* what, const Ours& o) {
    std::printf("  %-40s %7.3f ms %7.3f ms %7.3f ms %7.3f ms %6d\n", what, o.build * 1e3, o.driver * 1e3,
                o.submit * 1e3, o.frame * 1e3, o.drawCalls);
  };
  row("ours: 1,000 sprites + 2,000 glyphs", withGlyphs);
  row("ours: 1,000 sprites", spritesOnly);
  std::printf("  %-40s %10s %10s %10s %7.3f ms %6d\n", "SDL2 SDL_RenderGeometry: 1,000 sprites", "", "", "", sdl * 1e3, 1);
  const double ratio = spritesOnly.frame / sdl;
  std::printf("  build %.3f ms and with the driver's calls %.3f ms (target <= 1 ms), draw calls %d (<= 5),"
              " frame time %.2fx SDL2's (<= 1.0x)\n",
              withGlyphs.build * 1e3, withGlyphs.submit * 1e3, withGlyphs.drawCalls, ratio);
  const bool met = withGlyphs.submit <= 1e-3 && withGlyphs.drawCalls <= 5 && ratio <= 1.0;
  std::printf("  %s\n", met ? "all targets met" : "a target is missed");
  return 0;
}
