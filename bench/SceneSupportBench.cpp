// Scene support costs, with their targets:
//   - ten windows sharing one render camera, each target 100 parts: the CPU
//     cost of one draw's layer swap and restore (no graphics context here, so
//     the camera's render is skipped and only the window's own work is timed),
//     target <= 20 us a draw;
//   - the camera blur of a 720 x 1280 screen at zoom 8 against the full-size
//     pass (zoom 1), measured in the same run on the headless GPU: the
//     downscaled pass at least 4x cheaper.
// Prints the figures and whether each target is met; exits 1 when one is missed.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/assets/Material.h"
#include "engine/assets/RenderTexture.h"
#include "engine/assets/Shader.h"
#include "engine/gpu/Gl.h"
#include "engine/gpu/GraphicsContext.h"
#include "engine/platform/Device.h"
#include "engine/render/Camera.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Renderer.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Time.h"
#include "engine/scene/Transform.h"
#include "engine/scene/World.h"
#include "support/CameraEffects.h"
#include "support/Window.h"

using namespace Engine;
using Wall = std::chrono::steady_clock;

namespace {

double WindowSwapMicros() {
  World::Reset(std::make_unique<SteppingClock>(1.0 / 60));
  SceneObject& holder = SceneObject::Create("RenderCamera");
  Camera& camera = holder.AddBehaviour<Camera>();
  camera.SetEnabled(false);
  auto texture = RenderTexture::Create(256, 256, 0);
  auto material = Material::Create(Shader::Find("Unlit/Texture"));
  std::vector<Velmora::Support::Window*> windows;
  for (int w = 0; w < 10; ++w) {
    SceneObject& target = SceneObject::Create("Target" + std::to_string(w));
    for (int p = 0; p < 100; ++p) {
      SceneObject& part = SceneObject::Create("Part", &target);
      part.layer = p % 2 ? 11 : 14;
      part.AddBehaviour<MeshRenderer>().mesh = Mesh::Create();
    }
    SceneObject& shown = SceneObject::Create("Window" + std::to_string(w));
    shown.AddBehaviour<MeshRenderer>();
    shown.SetActive(false);
    auto& window = shown.AddBehaviour<Velmora::Support::Window>();
    window.renderCamera = &camera;
    window.renderTexture = texture;
    window.material = material;
    window.targetObject = &target;
    shown.SetActive(true);
    windows.push_back(&window);
  }
  for (auto* window : windows) {
    if (!window->isSetUp()) {
      std::printf("a window is not set up: the swap is not measured\n");
      std::exit(1);
    }
    window->Draw();  // parts collected once
  }
  constexpr int kRounds = 2000;
  const auto start = Wall::now();
  for (int r = 0; r < kRounds; ++r)
    for (auto* window : windows) window->Draw();
  const double seconds = std::chrono::duration<double>(Wall::now() - start).count();
  World::Reset();
  return seconds / (kRounds * 10.0) * 1e6;
}

double BlurMillis(const std::shared_ptr<Shader>& shader, int zoom) {
  World::Reset(std::make_unique<SteppingClock>(1.0 / 60));
  Renderer::Attach();
  SceneObject& object = SceneObject::Create("Camera");
  object.transform().localPosition = {0, 0, -10};
  Camera& camera = object.AddBehaviour<Camera>();
  camera.clearFlags = CameraClearFlags::SolidColor;
  camera.orthographic = true;
  camera.orthographicSize = 640;
  auto& board = SceneObject::Create("Board").AddBehaviour<MeshRenderer>();
  board.mesh = Mesh::Create();
  board.mesh->AddQuad({-360, -640, 360, 1280});
  auto& blur = object.AddBehaviour<Velmora::Support::CameraBlur>();
  blur.shader = shader;
  blur.zoom = zoom;
  for (int i = 0; i < 5; ++i) World::Get().Step();  // compile, warm the pool
  constexpr int kFrames = 20;
  double best = 1e9;
  for (int i = 0; i < kFrames; ++i) {
    glFinish();
    const auto start = Wall::now();
    World::Get().Step();
    glFinish();
    best = std::min(best, std::chrono::duration<double>(Wall::now() - start).count());
  }
  World::Reset();
  return best * 1e3;
}

}  // namespace

int main() {
  bool met = true;
  const double swap = WindowSwapMicros();
  std::printf("window layer swap and restore, 100 parts, 10 windows: %.2f us a draw (target <= 20): %s\n", swap,
              swap <= 20 ? "met" : "MISSED");
  met = met && swap <= 20;

  Device::setScreenWidth(720);
  Device::setScreenHeight(1280);
  std::string error;
  auto context = GraphicsContext::CreateHeadless(720, 1280, error);
  if (!context) {
    std::printf("no headless graphics context, the blur is not measured: %s\n", error.c_str());
    return 1;
  }
  GraphicsContext::Install(std::move(context));
  std::ifstream in(std::string(VELMORA_SOURCE_DIR) + "/support/shaders/GaussianBlur.shader");
  std::stringstream text;
  text << in.rdbuf();
  auto shader = Shader::FromJson(text.str(), "GaussianBlur", error);
  if (!shader) {
    std::printf("the blur shader does not load: %s\n", error.c_str());
    return 1;
  }
  const double full = BlurMillis(shader, 1);
  const double small = BlurMillis(shader, 8);
  std::printf("camera blur of 720 x 1280: full size %.2f ms a frame, zoom 8 %.2f ms: %.1fx cheaper (target >= 4x): %s\n",
              full, small, full / small, full / small >= 4 ? "met" : "MISSED");
  met = met && full / small >= 4;
  GraphicsContext::Install(nullptr);
  return met ? 0 : 1;
}
