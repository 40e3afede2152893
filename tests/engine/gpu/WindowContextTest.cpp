// A window on a virtual X display: what it shows is the engine's screen, and a
// click of the X server's pointer reaches a button through the pointer event system.
#include "engine/gpu/WindowContext.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "engine/platform/Device.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/ObjectTemplate.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Button.h"
#include "tests/support/EngineTest.h"
#include "tests/support/Xvfb.h"

// Xlib last: its macros (None, Bool, Status...) would clash with the names above.
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef None
#undef Bool
#undef Status

namespace Engine::Testing {
namespace {

class WindowContextTest : public EngineTest {
 protected:
  static constexpr int kWidth = 120;
  static constexpr int kHeight = 80;

  WindowContextTest() {
    if (!xvfb.running()) return;
    Device::setScreenWidth(kWidth);
    Device::setScreenHeight(kHeight);
    std::string error;
    auto opened = WindowContext::Open(kWidth, kHeight, "WindowContextTest", error);
    if (!opened) {
      ADD_FAILURE() << error;
      return;
    }
    window = opened.get();
    GraphicsContext::Install(std::move(opened));
    Renderer::Attach();
  }
  ~WindowContextTest() override {
    GraphicsContext::Install(nullptr);  // the window closes with the test
    Device::Reset();
  }

  // The X window under the SDL window.
  ::Window XWindow() const {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    return SDL_GetWindowWMInfo(window->window(), &info) ? info.info.x11.window : 0;
  }
  // The pixel the X server shows at (x, y) of the window, y from its top.
  unsigned long ShownPixel(int x, int y) const {
    Display* display = XOpenDisplay(xvfb.display().c_str());
    if (!display) return 0;
    XImage* image = XGetImage(display, XWindow(), x, y, 1, 1, AllPlanes, ZPixmap);
    const unsigned long pixel = image ? XGetPixel(image, 0, 0) & 0xFFFFFF : 0;
    if (image) XDestroyImage(image);
    XCloseDisplay(display);
    return pixel;
  }

  Xvfb xvfb;
  WindowContext* window = nullptr;
};

TEST_F(WindowContextTest, TheWindowShowsTheEnginesScreen) {
  ASSERT_TRUE(xvfb.running()) << "Xvfb did not start";
  ASSERT_NE(window, nullptr);
  auto scene = ObjectTemplate::FromText(R"({"objects": [
      {"name": "Camera", "behaviours": [{"type": "Engine.Camera",
        "fields": {"clearFlags": "SolidColor", "backgroundColor": [1, 0, 0, 1]}}]},
      {"name": "Canvas", "rect": {}, "behaviours": [{"type": "Engine.UI.Canvas"}], "children": [
        {"name": "Left", "rect": {"anchorMin": [0, 0], "anchorMax": [0.5, 1], "sizeDelta": [0, 0]},
         "behaviours": [{"type": "Engine.UI.Image", "fields": {"color": [0, 0, 1, 1]}}]}]}]})", "window test");
  ASSERT_NE(scene, nullptr);
  scene->Build();
  Step();
  EXPECT_EQ(ShownPixel(10, 40), 0x0000FFu);   // the image on the left half
  EXPECT_EQ(ShownPixel(110, 40), 0xFF0000u);  // the camera's clear colour on the right
  // The screenshot reads the same screen.
  auto picture = Renderer::CaptureScreen();
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->GetPixel(10, 40), (Color{0, 0, 1, 1}));
}

TEST_F(WindowContextTest, AClickOfTheXPointerReachesAButtonThroughThePointerEventSystem) {
  ASSERT_TRUE(xvfb.running()) << "Xvfb did not start";
  ASSERT_NE(window, nullptr);
  World::Get().AddFrameHook(FramePhase::BeforeUpdate, [this] { window->PollEvents(); });
  auto scene = ObjectTemplate::FromText(R"({"objects": [
      {"name": "UI", "behaviours": [{"type": "Engine.UI.Canvas"}], "children": [
        {"name": "Play", "rect": {"anchoredPosition": [30, 0], "sizeDelta": [40, 40]},
         "behaviours": [{"type": "Engine.UI.Image"}, {"type": "Engine.UI.Button"}]}]}]})", "window test");
  ASSERT_NE(scene, nullptr);
  auto roots = scene->Build();
  Button* button = roots.at(0)->transform().GetChild(0)->GetBehaviour<Button>();
  ASSERT_NE(button, nullptr);
  int clicks = 0;
  button->onClick.AddListener([&clicks] { ++clicks; });
  Step();

  // The button spans x 70..110 of the 120-pixel window; xdotool clicks through the X server.
  const std::string click = "xdotool mousemove --window " + std::to_string(XWindow()) +
                            " 90 40 click 1 > /dev/null 2>&1";
  ASSERT_EQ(std::system(click.c_str()), 0) << click;
  for (int frame = 0; frame < 200 && clicks == 0; ++frame) {
    Step();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // the X events travel on their own time
  }
  EXPECT_EQ(clicks, 1);

  // A click beside it reaches nothing.
  const std::string miss = "xdotool mousemove --window " + std::to_string(XWindow()) +
                           " 20 40 click 1 > /dev/null 2>&1";
  ASSERT_EQ(std::system(miss.c_str()), 0);
  for (int frame = 0; frame < 40; ++frame) {
    Step();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(clicks, 1);
}

TEST(WindowContextOpenTest, WithoutADisplayItIsOneClearError) {
  const char* old = std::getenv("DISPLAY");
  const std::string previous = old ? old : "";
  ::setenv("DISPLAY", ":999", 1);  // nothing listens there
  std::string error;
  auto window = WindowContext::Open(64, 48, "none", error);
  EXPECT_EQ(window, nullptr);
  EXPECT_NE(error.find("SDL cannot"), std::string::npos) << error;
  if (old) ::setenv("DISPLAY", previous.c_str(), 1);
  else ::unsetenv("DISPLAY");
}

}  // namespace
}  // namespace Engine::Testing
