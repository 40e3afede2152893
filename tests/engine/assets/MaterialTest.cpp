/*
 * Checks how shaders are looked up by name, how materials store their properties, and which render
 * texture descriptors are accepted. Materials are built from a shader, from another material or
 * from JSON, then read back through the typed getters. Bad render texture descriptors give null,
 * while a material naming an unknown shader still loads.
 */
#include "engine/assets/Material.h"

#include "engine/assets/RenderTexture.h"
#include "tests/engine/assets/AssetTest.h"

namespace Engine::Testing {
namespace {

TEST(ShaderTest, FindAnswersLoadedShadersAndBuiltInsOnly) {
  auto builtIn = Shader::Find("UI/Default");
  ASSERT_NE(builtIn, nullptr);
  EXPECT_EQ(builtIn->shaderName(), "UI/Default");
  EXPECT_EQ(Shader::Find("UI/Default"), builtIn);
  EXPECT_EQ(Shader::Find("Game/Glow"), nullptr);
  {
    // `glow` is the only holder, so the shader goes at the closing brace. Find must therefore not
    // keep a shader alive.
    auto glow = Shader::Create("Game/Glow");
    EXPECT_EQ(Shader::Find("Game/Glow"), glow);
  }
  EXPECT_EQ(Shader::Find("Game/Glow"), nullptr);  // nobody holds it any more
}

TEST(MaterialTest, PropertiesAreKeptByNameAndKind) {
  auto material = Material::Create(Shader::Find("Velmora/Blur"), "blur");
  material->SetFloat("_Size", 3);
  material->SetColor("_Color", {1, 0, 0, 1});
  material->SetVector("_Offset", {1, 2, 3, 4});
  auto texture = Texture2D::Create(2, 2, TextureFormat::RGBA32);
  material->SetTexture("_MainTex", texture);

  EXPECT_EQ(material->GetFloat("_Size"), 3);
  // color() reads what was set as "_Color", and mainTexture() below reads "_MainTex".
  EXPECT_EQ(material->color(), (Color{1, 0, 0, 1}));
  EXPECT_EQ(material->GetVector("_Offset"), (Vector4{1, 2, 3, 4}));
  EXPECT_EQ(material->mainTexture(), texture);
  EXPECT_TRUE(material->HasProperty("_Size"));
  EXPECT_FALSE(material->HasColor("_Size"));  // a float does not answer as a colour
  EXPECT_EQ(material->GetColor("_Size"), Color::Clear());
  EXPECT_FALSE(material->HasProperty("_Missing"));
  EXPECT_EQ(material->GetFloat("_Missing"), 0);

  // The copy has its own property values but shares the shader and the texture objects, so setting
  // its "_Size" to 9 leaves the 3 in the source.
  auto copy = Material::Create(*material);
  copy->SetFloat("_Size", 9);
  EXPECT_EQ(material->GetFloat("_Size"), 3);
  EXPECT_EQ(copy->shader, material->shader);
  EXPECT_EQ(copy->mainTexture(), texture);
}

TEST(MaterialTest, AnUnknownShaderLeavesTheMaterialUsableWithAWarning) {
  LogCapture log;
  std::string error;
  // The shader name is kept although the pointer is null, and the floats are still read.
  auto material = Material::FromJson(R"({"shader": "Game/Missing", "floats": {"_Size": 2}})", "m", {}, error);
  ASSERT_NE(material, nullptr) << error;
  EXPECT_EQ(material->shader, nullptr);
  EXPECT_EQ(material->shaderName(), "Game/Missing");
  EXPECT_EQ(material->GetFloat("_Size"), 2);
  EXPECT_EQ(log.Count(LogLevel::Warning, "Game/Missing"), 1);
}

TEST(RenderTextureTest, DescriptorDefaultsAndLimits) {
  std::string error;
  // 32.0 counts as a whole number and is accepted, while 4.5 below is refused. Depth and format
  // are left out to show their defaults.
  auto target = RenderTexture::FromJson(R"({"width": 64, "height": 32.0})", "rt", error);
  ASSERT_NE(target, nullptr) << error;
  EXPECT_EQ(target->depth(), 24);
  EXPECT_EQ(target->format(), "ARGB32");
  EXPECT_EQ(target->height(), 32);
  for (const char* json : {R"({"width": 0, "height": 4})", R"({"width": 4, "height": 4, "depth": 8})",
                           R"({"width": 4.5, "height": 4})", R"({"width": 4, "height": 4, "format": 1})"})
    EXPECT_EQ(RenderTexture::FromJson(json, "rt", error), nullptr) << json;
}

}  // namespace
}  // namespace Engine::Testing
