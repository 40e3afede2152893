// The scene helpers as a real C# script compiled against Velmora.dll uses them
// (tests/scripts/SceneHelperScripts.cs): what the script sets is what the
// helper holds, and what the helper makes reaches the script.
#include <gtest/gtest.h>

#include <string>

#include "engine/assets/AssetStore.h"
#include "engine/assets/Material.h"
#include "engine/render/Camera.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Text.h"
#include "support/FPS.h"
#include "support/MaterialSetter.h"
#include "support/Screenshot.h"
#include "support/SiblingLayer.h"
#include "tests/support/RenderTest.h"
#include "tests/support/ScriptTest.h"

namespace Velmora {
namespace {

using Engine::SceneObject;

// Every test puts one helper behaviour on a fresh object, lets SceneHelperScripts.Probe work on it
// through Call, and then reads the same helper or its object from C++. The script's answer shows
// what it saw, and the C++ reads show what it left behind. Tweens advance only with Step, so
// values can be checked part of the way through. The destructor clears the asset store, which
// keeps materials and other assets from reaching the next test.
class ScriptSceneHelperTest : public Engine::Testing::RenderTest {
 protected:
  ScriptSceneHelperTest() : scripts(Testing::LoadTestScript("SceneHelperScripts")) {}
  ~ScriptSceneHelperTest() override { Engine::AssetStore::Clear(); }
  std::string Call(const char* method, SceneObject& object) {
    return Testing::CallWithObjects(scripts, "SceneHelperScripts.Probe", method, {&object});
  }
  Engine::ScriptAssembly scripts;
};

TEST_F(ScriptSceneHelperTest, TheScriptSetsAndTweensAMaterialSettersValue) {
  SceneObject& gauge = SceneObject::Create("Gauge");
  // The object stays inactive until the setter has its material, so the setter is never active
  // without one.
  gauge.SetActive(false);
  auto& setter = gauge.AddBehaviour<Support::MaterialSetter>();
  setter.material = Engine::Material::Create(Engine::Shader::Find("UI/Default"), "shared");
  gauge.SetActive(true);
  EXPECT_EQ(Call("Gauge", gauge), "_Value:1:1:True|0.5|True:0");
  // Taken by reference once, so the reads below follow the same copy as the tween changes it, not
  // the material named shared.
  const auto& copy = setter.GetCopyMaterial();
  EXPECT_EQ(copy->GetFloat("_Value"), 0);  // the tween's start times the ratio
  Step(8);  // 1 s of the 2
  // Eight frames of 1/8 s are half of the 2 s, and half of the way from 0 to 4 is 2. The
  // completion count must still be 0 here and become 1 only after the other eight.
  EXPECT_FLOAT_EQ(copy->GetFloat("_Value"), 2);
  EXPECT_EQ(Testing::CallWithTexts(scripts, "SceneHelperScripts.Probe", "Completed", {}), "0");
  Step(8);
  EXPECT_FLOAT_EQ(copy->GetFloat("_Value"), 4);
  EXPECT_EQ(Testing::CallWithTexts(scripts, "SceneHelperScripts.Probe", "Completed", {}), "1");
}

TEST_F(ScriptSceneHelperTest, TheScriptSortsChildrenByHeight) {
  SceneObject& map = SceneObject::Create("Map");
  map.AddBehaviour<Support::SiblingLayer>();
  const char* names[] = {"Top", "Bottom", "Middle"};
  const float heights[] = {10, -5, 3};
  // Created as 10, -5, 3, so sorting from high to low has to swap the last two children. Without
  // that swap the checks on GetChild 1 and 2 would fail.
  for (int i = 0; i < 3; ++i) SceneObject::Create(names[i], &map).transform().localPosition.y = heights[i];
  EXPECT_EQ(Call("Layer", map), "Top@10 Middle@3 Bottom@-5 -1:1:0");
  EXPECT_EQ(map.transform().GetChild(1)->name, "Middle");
  EXPECT_EQ(map.transform().GetChild(2)->name, "Bottom");
}

TEST_F(ScriptSceneHelperTest, TheScriptCapturesTheCamerasOfAScreenshot) {
  SceneObject& rig = SceneObject::Create("Rig");
  auto& shot = rig.AddBehaviour<Support::Screenshot>();
  EXPECT_EQ(Call("Capture", rig), "none|none|False");  // no cameras
  auto& camera = SceneObject::Create("Camera").AddBehaviour<Engine::Camera>();
  camera.clearFlags = Engine::CameraClearFlags::SolidColor;
  shot.cameras = {&camera};
  // The first size is the whole render target. The second, 16x8, appears nowhere in this test, so
  // it is the script's own choice.
  EXPECT_EQ(Call("Capture", rig), std::to_string(kWidth) + "x" + std::to_string(kHeight) + "|16x8|True");
}

TEST_F(ScriptSceneHelperTest, TheScriptSetsTheFrameCountersIntervalAndFormat) {
  SceneObject& counter = SceneObject::Create("Counter");
  auto& fps = counter.AddBehaviour<Support::FPS>();
  SceneObject& label = SceneObject::Create("Label");
  fps.text = &label.AddBehaviour<Engine::Text>();
  // Hidden first, so that an active label at the end can only come from the script's call.
  label.SetActive(false);
  EXPECT_EQ(Call("Counter", counter), "0.5:0|0.25");
  // 0.25 has an exact float value, so plain equality is enough.
  EXPECT_EQ(fps.interval, 0.25f);
  EXPECT_TRUE(label.activeSelf()) << "a format shows the label";
}

}  // namespace
}  // namespace Velmora
