#include "support/Window.h"

#include <gtest/gtest.h>

#include "engine/assets/Material.h"
#include "engine/assets/RenderTexture.h"
#include "engine/assets/Shader.h"
#include "engine/render/Camera.h"
#include "engine/render/Graphics.h"
#include "engine/render/ImageEffect.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/scene/Random.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RawImage.h"
#include "engine/scene/RectTransform.h"
#include "tests/support/RenderTest.h"

namespace Velmora::Support {
namespace {

using namespace Engine;
using Testing::Near;

constexpr Color32 kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255}, kBlack{0, 0, 0, 255};
constexpr int kRenderLayer = 13;

// The shared render camera "Global/RenderCamera" (disabled: it draws only when
// a window asks), a main camera showing layers 11 and 14 on the screen, and an
// overlay canvas whose left half is the window's picture.
class WindowTest : public Engine::Testing::RenderTest {
 protected:
  WindowTest() {
    SceneObject& global = SceneObject::Create("Global");
    SceneObject& holder = SceneObject::Create("RenderCamera", &global);
    holder.transform().localPosition = {0, 0, -10};
    renderCamera = &Orthographic(holder, 1 << kRenderLayer);
    renderCamera->SetEnabled(false);
    SceneObject& main = SceneObject::Create("Main");
    main.transform().localPosition = {0, 0, -10};
    Orthographic(main, (1 << 11) | (1 << 14)).depth = -1;
    template_ = RenderTexture::Create(kWidth, kHeight, 0);
    material = Material::Create(Shader::Find("UI/Default"));
  }

  static Camera& Orthographic(SceneObject& object, int32_t mask) {
    Camera& camera = object.AddBehaviour<Camera>();
    camera.clearFlags = CameraClearFlags::SolidColor;
    camera.backgroundColor = {0, 0, 0, 1};
    camera.orthographic = true;
    camera.orthographicSize = kHeight / 2.0f;  // one world unit a pixel
    camera.cullingMask = mask;
    return camera;
  }

  // A quad of world units (the screen's centre at 0, 0) on `layer`.
  static SceneObject& Part(const char* name, SceneObject* parent, Rect rect, Color32 color, int layer) {
    SceneObject& object = SceneObject::Create(name, parent);
    object.layer = layer;
    auto& renderer = object.AddBehaviour<MeshRenderer>();
    renderer.mesh = Mesh::Create();
    renderer.mesh->AddQuad(rect, {0, 0, 1, 1}, color);
    return object;
  }

  // The window on a raw image over the left half of the screen, set up in code
  // before it awakes (as scene fields would be).
  Window& AddWindow(SceneObject* target) {
    SceneObject& canvas = SceneObject::Create("UI");
    canvas.AddRectTransform();
    canvas.AddBehaviour<Canvas>();
    SceneObject& shown = SceneObject::Create("Shown", &canvas);
    RectTransform& rect = shown.AddRectTransform();
    rect.anchorMin = {0, 0};
    rect.anchorMax = {0.5f, 1};
    rect.sizeDelta = {0, 0};
    shown.AddBehaviour<RawImage>();
    shown.SetActive(false);
    Window& window = shown.AddBehaviour<Window>();
    window.renderCamera = renderCamera;
    window.renderTexture = template_;
    window.material = material;
    window.targetObject = target;
    shown.SetActive(true);
    return window;
  }

  Camera* renderCamera = nullptr;
  std::shared_ptr<RenderTexture> template_;
  std::shared_ptr<Material> material;
};

TEST_F(WindowTest, AWindowShowsItsTargetAloneAndEveryPartGetsItsLayerBack) {
  // Two targets at the same place: the window's is red (and has a blue part on
  // layer 12, which the mask leaves out), the other green.
  SceneObject& target = SceneObject::Create("Target");
  SceneObject& red = Part("Red", &target, {-32, -24, 32, 48}, kRed, 14);
  SceneObject& hidden = Part("Hidden", &target, {-32, -24, 64, 48}, kBlue, 12);
  SceneObject& also = Part("Also", &target, {0, -24, 32, 48}, kRed, 11);
  SceneObject& other = Part("Other", nullptr, {-32, -24, 64, 48}, kGreen, 14);
  Window& window = AddWindow(&target);
  ASSERT_TRUE(window.isSetUp()) << log.Text();

  Frame();  // the first slot draws (Monitoring was not called: the slot is due at once)
  auto picture = Frame();
  // The left half of the screen is the window: its picture, squeezed to half the width.
  EXPECT_TRUE(Near(kRed, PixelAt(*picture, 4, 24)));   // the red part's left half
  EXPECT_TRUE(Near(kRed, PixelAt(*picture, 28, 24)));  // the layer-11 part on the right
  EXPECT_EQ(red.layer, 14);
  EXPECT_EQ(hidden.layer, 12);
  EXPECT_EQ(also.layer, 11);
  EXPECT_EQ(other.layer, 14);

  // The snapshot of the texture copy holds the target's pixels, and nothing of the other target.
  auto snapshot = window.GenerateSnapshot({16, 10, 40.7f, 20});
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(snapshot->width(), 40);
  EXPECT_EQ(snapshot->height(), 20);
  for (int x : {0, 15, 16, 39}) EXPECT_TRUE(Near(kRed, PixelAt(*snapshot, x, 5))) << x;
  EXPECT_EQ(log.Count(LogLevel::Warning) + log.Count(LogLevel::Error), 0) << log.Text();
}

TEST_F(WindowTest, MonitoringANewTargetSkipsOneSlotThenShowsIt) {
  SceneObject& first = SceneObject::Create("First");
  Part("Red", &first, {-32, -24, 64, 48}, kRed, 14);
  SceneObject& second = SceneObject::Create("Second");
  Part("Green", &second, {-32, -24, 64, 48}, kGreen, 14);
  Window& window = AddWindow(nullptr);
  EXPECT_FALSE(window.isSetUp());  // no target: nothing to show, and no warning
  window.Monitoring(&first, false);
  ASSERT_TRUE(window.isSetUp());
  Step();
  EXPECT_TRUE(Near(kRed, PixelAt(*window.GenerateSnapshot({0, 0, 4, 4}), 1, 1)));

  window.Monitoring(&second, false);
  Step();  // the skipped slot
  EXPECT_TRUE(Near(kRed, PixelAt(*window.GenerateSnapshot({0, 0, 4, 4}), 1, 1)));
  Step();
  EXPECT_TRUE(Near(kGreen, PixelAt(*window.GenerateSnapshot({0, 0, 4, 4}), 1, 1)));
  EXPECT_EQ(log.Count(LogLevel::Warning), 0) << log.Text();
}

// Destroys a part of the target while the render camera draws, as a script
// callback or effect might.
class DestroyingEffect : public ImageEffect {
 public:
  Ref<SceneObject> victim;
  void OnRenderImage(RenderTexture& source, RenderTexture* destination) override {
    Destroy(victim.get());
    Graphics::Blit(source, destination);
  }
};

TEST_F(WindowTest, APartDestroyedWhileOnTheRenderLayerLeavesEveryOtherPartOnItsOwnLayer) {
  SceneObject& target = SceneObject::Create("Target");
  SceneObject& doomed = Part("Doomed", &target, {-32, -24, 32, 48}, kRed, 14);
  SceneObject& before = Part("Before", &target, {0, -24, 32, 48}, kRed, 11);
  SceneObject& after = Part("After", &target, {0, -24, 16, 48}, kRed, 14);
  renderCamera->sceneObject().AddBehaviour<DestroyingEffect>().victim = &doomed;
  Window& window = AddWindow(&target);
  Frame();
  EXPECT_EQ(before.layer, 11);
  EXPECT_EQ(after.layer, 14);
  Frame();  // the parts are collected again without the destroyed one
  EXPECT_EQ(before.layer, 11);
  EXPECT_EQ(after.layer, 14);
  EXPECT_TRUE(window.isSetUp());
}

TEST_F(WindowTest, DisablingDeactivatesABoundTargetAndDestroyingDestroysIt) {
  SceneObject& target = SceneObject::Create("Target");
  Part("Red", &target, {-32, -24, 64, 48}, kRed, 14);
  Window& window = AddWindow(nullptr);
  window.Monitoring(&target, true);
  window.SetEnabled(false);
  EXPECT_FALSE(target.activeSelf());
  EXPECT_FALSE(window.isSetUp());
  EXPECT_EQ(window.GenerateSnapshot({0, 0, 4, 4}), nullptr);
  window.SetEnabled(true);
  EXPECT_TRUE(target.activeSelf());
  EXPECT_TRUE(window.isSetUp());
  Ref<SceneObject> watched(&target);
  Destroy(&window.sceneObject());
  Step();
  EXPECT_FALSE(watched);
}

TEST_F(WindowTest, DrawingStopsOnceThePlayTimePassesTheDuration) {
  SceneObject& target = SceneObject::Create("Target");
  SceneObject& part = Part("Red", &target, {-32, -24, 64, 48}, kRed, 14);
  Window& window = AddWindow(&target);
  window.interval = 0;
  window.duration = 0.5f;  // frames of 1/8 s: four slots add up to it, the fifth passes it
  auto recolour = [&part](Color32 colour) {
    auto& mesh = *part.GetBehaviour<MeshRenderer>()->mesh;
    for (Color32& c : mesh.colors) c = colour;
  };
  Step(3);
  recolour(kGreen);
  Step();
  EXPECT_TRUE(Near(kGreen, PixelAt(*window.GenerateSnapshot({0, 0, 4, 4}), 1, 1)));  // the fourth slot drew
  recolour(kBlue);
  Step(3);
  EXPECT_TRUE(Near(kGreen, PixelAt(*window.GenerateSnapshot({0, 0, 4, 4}), 1, 1)));  // the last picture stays
}

// Counts the render camera's draws.
class CountingEffect : public ImageEffect {
 public:
  int draws = 0;
  void OnRenderImage(RenderTexture& source, RenderTexture* destination) override {
    ++draws;
    Graphics::Blit(source, destination);
  }
};

TEST_F(WindowTest, WithStaggerTheFirstSlotComesBetweenOneAndTwoIntervalsLater) {
  auto& counter = renderCamera->sceneObject().AddBehaviour<CountingEffect>();
  SceneObject& target = SceneObject::Create("Target");
  Part("Red", &target, {-32, -24, 64, 48}, kRed, 14);
  for (uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
    Random::InitState(seed);
    Window& window = AddWindow(nullptr);
    window.interval = 0.5f;  // four frames
    window.stagger = true;
    window.Monitoring(&target, false);
    counter.draws = 0;
    int frames = 0;
    while (counter.draws == 0 && frames < 20) {
      Step();
      ++frames;
    }
    EXPECT_GE(frames, 4) << seed;
    EXPECT_LE(frames, 8) << seed;
    Destroy(&window.sceneObject().transform().root());
    Step();
  }
  Window& prompt = AddWindow(nullptr);
  prompt.interval = 0.5f;
  prompt.Monitoring(&target, false);
  counter.draws = 0;
  Step();
  EXPECT_EQ(counter.draws, 1);  // without stagger the first slot comes at once
}

struct Missing {
  const char* what;
  bool camera, texture, material;
  const char* named;
};

TEST_F(WindowTest, AMissingCameraTextureOrMaterialLeavesTheWindowNotSetUpWithOneWarningNamingIt) {
  for (const Missing& c : {Missing{"camera", false, true, true, "the render camera (\"Global/RenderCamera\")"},
                           Missing{"texture", true, false, true,
                                   "the template render texture (\"Publics/Textures/RenderTextrue.renderTexture\")"},
                           Missing{"material", true, true, false, "the material"}}) {
    log.Clear();
    if (!c.camera) renderCamera->sceneObject().SetActive(false);  // Find sees active objects only
    SceneObject& target = SceneObject::Create("Target");
    SceneObject& holder = SceneObject::Create("Window");
    holder.AddBehaviour<MeshRenderer>();
    holder.SetActive(false);
    Window& window = holder.AddBehaviour<Window>();
    if (c.texture) window.renderTexture = template_;
    if (c.material) window.material = material;
    window.targetObject = &target;
    holder.SetActive(true);
    EXPECT_FALSE(window.isSetUp()) << c.what;
    window.Monitoring(&target, false);
    window.Monitoring(&target, false);
    Step(2);
    EXPECT_FALSE(window.isSetUp()) << c.what;
    EXPECT_EQ(window.GetMaterial(), nullptr);
    EXPECT_EQ(log.Count(LogLevel::Warning, "[Window] Window is not set up, it has no " + std::string(c.named)), 1)
        << c.what << "\n" << log.Text();
    EXPECT_EQ(log.Count(LogLevel::Warning, "[Window]"), 1) << c.what << "\n" << log.Text();
    Destroy(&holder);
    Destroy(&target);
    renderCamera->sceneObject().SetActive(true);
    Step();
  }
}

}  // namespace
}  // namespace Velmora::Support
