// The scene support behaviours take what they lack from the bundle "publics",
// packed here at test time: the camera blur its shader, the window its
// template render texture.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/Loader.h"
#include "engine/assets/Material.h"
#include "engine/assets/RenderTexture.h"
#include "engine/assets/Shader.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshRenderer.h"
#include "engine/scene/SceneObject.h"
#include "support/CameraEffects.h"
#include "support/Window.h"
#include "tests/support/LoaderFixture.h"

namespace Velmora::Support {
namespace {

using Engine::AssetType;
using Testing::Stored;

class SceneSupportBundleTest : public Testing::LoaderFixture {};

// Reads the shader from the source tree, so the bundle carries the real source and not a test
// stub. A file that does not open gives an empty string here, not a failure.
std::string ShaderFile() {
  std::ifstream in(std::string(VELMORA_SOURCE_DIR) + "/support/shaders/GaussianBlur.shader");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST_F(SceneSupportBundleTest, TheBlurShaderAndTheWindowsTemplateComeFromThePublicsBundle) {
  // Asset names are built from the same constants the behaviours hold, so the packed names follow
  // if a path changes. The template's sides differ, 96 and 64, so a swapped width and height would
  // show below.
  Serve({{"app/publics",  // application bundles carry the prefix "app/"
          {{Loader::GetAssetName(CameraBlur::kShaderPath), AssetType::Shader, Stored(ShaderFile())},
           {Loader::GetAssetName(Window::_defaultRenderTexture), AssetType::RenderTexture,
            Stored(R"({"width": 96, "height": 64, "depth": 0})")}}}});
  Engine::SceneObject& camera = Engine::SceneObject::Create("Camera");
  auto& blur = camera.AddBehaviour<CameraBlur>();
  Step();
  ASSERT_TRUE(blur.shader) << log.Text();
  EXPECT_EQ(blur.shader->shaderName(), "Publics/GaussianBlur");

  Engine::SceneObject& global = Engine::SceneObject::Create("Global");
  // The camera component is disabled but its object stays active: the window looks for
  // "Global/RenderCamera" among active objects only.
  Engine::SceneObject::Create("RenderCamera", &global).AddBehaviour<Engine::Camera>().SetEnabled(false);
  Engine::SceneObject& target = Engine::SceneObject::Create("Target");
  Engine::SceneObject& shown = Engine::SceneObject::Create("Shown");
  shown.AddBehaviour<Engine::MeshRenderer>();
  // Inactive while the window is added, so that its material is in place before it awakes.
  shown.SetActive(false);
  auto& window = shown.AddBehaviour<Window>();
  window.material = Engine::Material::Create(Engine::Shader::Find("Unlit/Texture"));
  shown.SetActive(true);
  // The test sets neither renderCamera nor renderTexture, so the window has to find both itself to
  // count as set up.
  window.Monitoring(&target, false);
  ASSERT_TRUE(window.isSetUp()) << log.Text();
  EXPECT_TRUE(window.renderCamera);
  EXPECT_EQ(window.textureCopy()->width(), 96);
  EXPECT_EQ(window.textureCopy()->height(), 64);
  // Renderer and window must share one material, and that material must show the texture copy.
  EXPECT_EQ(shown.GetBehaviour<Engine::MeshRenderer>()->material, window.GetMaterial());
  EXPECT_EQ(window.GetMaterial()->GetRenderTexture("_MainTex"), window.textureCopy());
}

}  // namespace
}  // namespace Velmora::Support
