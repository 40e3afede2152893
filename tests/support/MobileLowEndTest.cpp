/*
 * Checks a behaviour that lightens a scene on weak devices through a list of fits, each swapping a
 * graphic's material or disabling another behaviour. One shared flag decides whether the fits are
 * applied, and it is read as the object comes to life, so a test sets it before building or
 * activating anything. Panels come either from a JSON template, where targets are ids and types
 * are names, or from objects put together by hand.
 */
#include "support/MobileLowEnd.h"

#include <gtest/gtest.h>

#include "engine/assets/Material.h"
#include "engine/assets/Shader.h"
#include "engine/scene/HostState.h"
#include "engine/scene/ObjectTemplate.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/TypeRegistry.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "tests/support/EngineTest.h"
#include "tests/support/ScriptTest.h"

namespace Velmora::Support {
namespace {

// A panel with an image and a low-end behaviour that disables the glow's button.
constexpr const char* kPanel = R"({ "objects": [
  { "id": 1, "name": "Panel",
    "behaviours": [ { "type": "Engine.UI.Image" },
                    { "type": "Velmora.Support.MobileLowEnd", "fields": { "fits": [
                        { "type": 0, "target": null },
                        { "type": 1, "target": 2, "behaviour": "Engine.UI.Button" } ] } } ],
    "children": [ { "id": 2, "name": "Glow", "behaviours": [ { "type": "Engine.UI.Button" } ] } ] } ] })";

class MobileLowEndTest : public Engine::Testing::EngineTest {
 protected:
  // The flag starts fresh for each test, and the destructor clears it again for whatever runs
  // next. Registering the type lets the template find the behaviour by its name.
  MobileLowEndTest() {
    Engine::HostState::MakeFresh<MobileLowEndState>();
    Engine::TypeRegistry::Register<MobileLowEnd>();
  }
  ~MobileLowEndTest() override { Engine::HostState::MakeFresh<MobileLowEndState>(); }
  // Uses EXPECT because ASSERT cannot return from a function with a result. Null means the
  // template did not parse, so callers check the pointer before using it.
  Engine::SceneObject* Build() {
    auto panel = Engine::ObjectTemplate::FromText(kPanel, "panel.json");
    EXPECT_TRUE(panel);
    return panel ? Engine::Instantiate(*panel) : nullptr;
  }
};

TEST_F(MobileLowEndTest, OnADeviceNotDeclaredWeakItSwitchesItselfOffAndAppliesNothing) {
  Engine::SceneObject* panel = Build();
  ASSERT_TRUE(panel) << log.Text();
  auto* lowEnd = panel->GetBehaviour<MobileLowEnd>();
  ASSERT_TRUE(lowEnd);
  // No Step is needed: the behaviour has already switched itself off by the time Instantiate
  // returns.
  EXPECT_FALSE(lowEnd->enabled());
  EXPECT_TRUE(panel->transform().Find("Glow")->GetBehaviour<Engine::Button>()->enabled());
  EXPECT_EQ(panel->GetBehaviour<Engine::Image>()->material, nullptr);
}

TEST_F(MobileLowEndTest, OnAWeakDeviceItSwapsMaterialsAndDisablesBehaviours) {
  auto shared = Engine::Material::Create(Engine::Shader::Find("UI/Default"), "shared");
  auto cheap = Engine::Material::Create(Engine::Shader::Find("UI/Default"), "cheap");
  // Has to come before the holder is activated and before Build, since both act on the flag at
  // once.
  MobileLowEnd::enable = true;
  Engine::SceneObject& holder = Engine::SceneObject::Create("Holder");
  holder.SetActive(false);  // its fits are filled in before it first becomes active
  auto& image = holder.AddBehaviour<Engine::Image>();
  image.material = shared;
  auto& lowEnd = holder.AddBehaviour<MobileLowEnd>();
  // The target is left null, so the behaviour looks for a graphic on its own object and finds the
  // image. The material it replaces is kept in the fit's copy field.
  lowEnd.fits.push_back({MobileLowFitType::replaceMaterial, nullptr, cheap, nullptr});
  holder.SetActive(true);
  EXPECT_TRUE(lowEnd.enabled());
  EXPECT_EQ(image.material, cheap);
  EXPECT_EQ(lowEnd.fits[0].copy, shared);
  EXPECT_EQ(lowEnd.fits[0].target.get(), &image);  // the object's graphic, remembered
  lowEnd.SetEnabled(false);
  EXPECT_EQ(image.material, cheap);  // not put back

  Engine::SceneObject* panel = Build();
  ASSERT_TRUE(panel) << log.Text();
  EXPECT_TRUE(panel->GetBehaviour<MobileLowEnd>()->enabled());
  // The fit's target is id 2, the child, so the button is switched off there while the panel's own
  // behaviour stays enabled.
  EXPECT_FALSE(panel->transform().Find("Glow")->GetBehaviour<Engine::Button>()->enabled());
  EXPECT_EQ(panel->GetBehaviour<Engine::Image>()->material, nullptr);  // no value: the default
}

TEST_F(MobileLowEndTest, TheScriptDeclaresTheDeviceWeak) {
  Engine::ScriptAssembly scripts = Testing::LoadTestScript("DeviceScripts");
  EXPECT_EQ(Testing::CallWithTexts(scripts, "DeviceScripts.Probe", "DeclareWeak", {""}), "False True");
  Engine::SceneObject* panel = Build();
  ASSERT_TRUE(panel);
  // Only the script has set the flag here, so a panel that stays enabled shows that both sides
  // share it.
  EXPECT_TRUE(panel->GetBehaviour<MobileLowEnd>()->enabled());
}

TEST_F(MobileLowEndTest, AFitNamingABehaviourTheTargetLacksIsAnErrorOfTheScene) {
  // Id 1 is the panel itself, which carries no slider. The flag is not set in this test, so the
  // error is reported even on a device that would not apply the fit.
  auto panel = Engine::ObjectTemplate::FromText(R"({ "objects": [
    { "id": 1, "name": "Panel", "behaviours": [ { "type": "Velmora.Support.MobileLowEnd", "fields": { "fits": [
        { "type": 1, "target": 1, "behaviour": "Engine.UI.Slider" } ] } } ] } ] })", "panel.json");
  ASSERT_TRUE(panel);
  Engine::Instantiate(*panel);
  EXPECT_TRUE(log.Contains("which has no Engine.UI.Slider")) << log.Text();
}

}  // namespace
}  // namespace Velmora::Support
