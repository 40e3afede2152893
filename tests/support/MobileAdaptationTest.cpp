/*
 * Checks how screen shape turns into panel insets. Compute reads the device's width and height,
 * writes its results into state shared by the whole program, and a panel picks them up when its
 * behaviour is added. The order is therefore screen, Compute, then panel. The tests check the
 * numbers, the moment a panel takes them, the same path driven from a script, and the effect on a
 * canvas scaler above the panel.
 */
#include "support/MobileAdaptation.h"

#include <gtest/gtest.h>

#include "engine/platform/Device.h"
#include "engine/scene/HostState.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/TypeRegistry.h"
#include "tests/support/EngineTest.h"
#include "tests/support/ScriptTest.h"

namespace Velmora::Support {
namespace {

using Engine::Vector2;

class MobileAdaptationTest : public Engine::Testing::EngineTest {
 protected:
  // The results outlive a test because they sit in host state, so both the constructor and the
  // destructor replace them. The destructor also undoes the screen size set through Screen.
  MobileAdaptationTest() { Engine::HostState::MakeFresh<MobileAdaptationState>(); }
  ~MobileAdaptationTest() override {
    Engine::Device::Reset();
    Engine::HostState::MakeFresh<MobileAdaptationState>();
  }
  static void Screen(int width, int height) {
    Engine::Device::setScreenWidth(width);
    Engine::Device::setScreenHeight(height);
  }
  // A panel under a canvas object, its rectangle offset 5 all round as a scene would set it.
  static Engine::SceneObject& Panel(Engine::SceneObject& canvas) {
    Engine::SceneObject& panel = Engine::SceneObject::Create("Panel", &canvas);
    Engine::RectTransform& rect = panel.AddRectTransform();
    rect.anchorMin = {0, 0};
    rect.anchorMax = {1, 1};
    rect.SetOffsetMin({5, 5});
    rect.SetOffsetMax({-5, -5});
    // Added last on purpose: the insets are in place as soon as this returns, with no Step, so
    // offsets set afterwards would overwrite them.
    panel.AddBehaviour<MobileAdaptation>();
    return panel;
  }
};

// For tall screens the inset is (height / width - ratio) * 360, rounded up: 2250 / 1000 is 2.25,
// less 2 is 0.25, giving 90. The wide row does not follow this, as it would give -240 rather than
// -120. A ratio of zero or below turns the insets off.
TEST_F(MobileAdaptationTest, ComputeInsetsTallScreensVerticallyAndWideOnesSideways) {
  struct Case {
    int width, height;
    float ratio;
    int32_t inset;
    bool enable;
    Vector2 offsetMin, offsetMax;
    float match;
  } cases[] = {
      {1000, 2250, 2, 90, true, {0, 90}, {0, -90}, 0},
      // Single precision: 2340 / 1080 - 2 times 360 is just above 60.
      {1080, 2340, 2, 61, true, {0, 61}, {0, -61}, 0},
      {1536, 2048, 2, -120, true, {120, 0}, {-120, 0}, 1},
      {1080, 1920, 2, 0, false, {0, 0}, {0, 0}, 0},  // the design's own shape
      {1000, 2250, 0, 0, false, {0, 0}, {0, 0}, 0},
      {1000, 2250, -1, 0, false, {0, 0}, {0, 0}, 0},
  };
  for (const Case& c : cases) {
    // Compute leaves some fields alone, so without this the 1080x1920 row would still see the 120
    // and the match of 1 from the row before it.
    Engine::HostState::MakeFresh<MobileAdaptationState>();
    Screen(c.width, c.height);
    EXPECT_EQ(MobileAdaptation::Compute(c.ratio), c.inset) << c.width << "x" << c.height;
    EXPECT_EQ(MobileAdaptation::enable, c.enable) << c.width << "x" << c.height;
    EXPECT_EQ(MobileAdaptation::offsetMin, c.offsetMin) << c.width << "x" << c.height;
    EXPECT_EQ(MobileAdaptation::offsetMax, c.offsetMax) << c.width << "x" << c.height;
    EXPECT_EQ(MobileAdaptation::matchWidthOrHeight, c.match) << c.width << "x" << c.height;
  }
  // A later call overwrites only its own branch's fields.
  Engine::HostState::MakeFresh<MobileAdaptationState>();
  // The wide call sets x to 120 and the match to 1; the tall call then sets y to 90 and leaves
  // both, which gives the mixed {120, 90}.
  Screen(1536, 2048);
  MobileAdaptation::Compute(2);
  Screen(1000, 2250);
  MobileAdaptation::Compute(2);
  EXPECT_EQ(MobileAdaptation::offsetMin, (Vector2{120, 90}));
  EXPECT_EQ(MobileAdaptation::matchWidthOrHeight, 1);
}

TEST_F(MobileAdaptationTest, PanelsCreatedAfterComputeTakeTheInsets) {
  Engine::SceneObject& canvas = Engine::SceneObject::Create("Canvas");
  Engine::SceneObject& before = Panel(canvas);
  Screen(1000, 2250);
  ASSERT_EQ(MobileAdaptation::Compute(2), 90);
  EXPECT_EQ(before.rectTransform()->offsetMin(), (Vector2{5, 5}));  // made before: keeps its scene offsets
  Engine::SceneObject& after = Panel(canvas);
  // The insets replace the scene's offsets and are not added to them: {0, 90}, not {5, 95}.
  EXPECT_EQ(after.rectTransform()->offsetMin(), (Vector2{0, 90}));
  EXPECT_EQ(after.rectTransform()->offsetMax(), (Vector2{0, -90}));
}

TEST_F(MobileAdaptationTest, AScriptComputesTheInsetsThePanelsUse) {
  Engine::ScriptAssembly scripts = Testing::LoadTestScript("DeviceScripts");
  Screen(1000, 2250);
  EXPECT_EQ(Testing::CallWithTexts(scripts, "DeviceScripts.Probe", "Compute", {"2"}), "90 True 90 -90 720");
  // No C++ code calls Compute in this test, so the -90 shows that the script wrote to the same
  // state the panel reads.
  Engine::SceneObject& panel = Panel(Engine::SceneObject::Create("Canvas"));
  EXPECT_EQ(panel.rectTransform()->offsetMax(), (Vector2{0, -90}));
}

// Stands in for the engine's canvas scaler where none is registered: the same type name and field.
class StandInScaler : public Engine::Behaviour {
 public:
  static constexpr const char* kTypeName = MobileAdaptation::kCanvasScalerType;
  static void Bind(Engine::TypeBinder<StandInScaler>& type) {
    type.Field("matchWidthOrHeight", &StandInScaler::matchWidthOrHeight);
  }
  float matchWidthOrHeight = 0;
};

TEST_F(MobileAdaptationTest, AWideScreenMakesTheNearestCanvasScalerMatchHeight) {
  const Engine::TypeInfo* scalerType = Engine::TypeRegistry::Find(MobileAdaptation::kCanvasScalerType);
  if (scalerType && !Engine::TypeRegistry::Find(typeid(StandInScaler)))
    GTEST_SKIP() << "the engine registers its own canvas scaler: test the match through its class";
  Engine::TypeRegistry::Register<StandInScaler>();
  Engine::SceneObject& canvas = Engine::SceneObject::Create("Canvas");
  auto& scaler = canvas.AddBehaviour<StandInScaler>();
  // This object has no scaler, so the panel's search has to climb past its direct parent to reach
  // the canvas.
  Engine::SceneObject& group = Engine::SceneObject::Create("Group", &canvas);
  Screen(1536, 2048);
  ASSERT_EQ(MobileAdaptation::Compute(2), -120);
  Engine::SceneObject& panel = Panel(group);
  EXPECT_EQ(scaler.matchWidthOrHeight, 1);
  EXPECT_EQ(panel.rectTransform()->offsetMin(), (Vector2{120, 0}));
}

}  // namespace
}  // namespace Velmora::Support
