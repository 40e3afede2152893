// Shaders and materials on the headless context: shaders from text, the
// fallback for one that does not compile, the blur and FXAA built-ins, and
// image effects on a camera.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/assets/Material.h"
#include "engine/assets/RenderTexture.h"
#include "engine/assets/Sprite.h"
#include "engine/render/Camera.h"
#include "engine/render/Graphics.h"
#include "engine/render/ImageEffect.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "tests/support/RenderTest.h"

namespace Engine {
namespace {

constexpr Color32 kRed{255, 0, 0, 255}, kCyan{0, 255, 255, 255};

// A game's shader as it would ship in a bundle: the plain vertex stage that
// passes the uv on, and the given fragment stage.
std::string GameShader(std::string_view fragment) {
  // Both stages share one text and are told apart by the VERTEX and FRAGMENT macros. The text
  // stops inside the FRAGMENT block, so the closing #endif has to be appended after the given
  // code.
  std::string glsl = R"(
precision mediump float;
#ifdef VERTEX
in vec3 a_position; in vec2 a_uv; in vec4 a_color;
uniform mat4 u_matrix;
out vec2 v_uv;
void main() { v_uv = a_uv; gl_Position = u_matrix * vec4(a_position, 1.0); }
#endif
#ifdef FRAGMENT
)";
  return glsl.append(fragment).append("#endif\n");
}

// 1 - colour.
const std::string kInvertGlsl = GameShader(R"(in vec2 v_uv;
uniform sampler2D _MainTex;
uniform float amount;
out vec4 fragColor;
void main() { vec4 c = texture(_MainTex, v_uv); fragColor = vec4(mix(c.rgb, 1.0 - c.rgb, amount), 1.0); }
)");

class ShaderRenderTest : public Testing::RenderTest {
 protected:
  // The pixels of a render texture, bottom row first.
  static std::vector<Color32> Read(RenderTexture& texture) {
    // ReadPixels copies from the active render texture, so the target is made active first and
    // cleared again afterwards, or later reads in the test would still go to it.
    auto copy = Texture2D::Create(texture.width(), texture.height(), TextureFormat::RGBA32);
    RenderTexture::SetActive(&texture);
    copy->ReadPixels({0, 0, float(texture.width()), float(texture.height())}, 0, 0);
    RenderTexture::SetActive(nullptr);
    return copy->GetPixels32();
  }
  // Clears to solid red, a colour whose inverse, cyan, differs in every colour channel, so an
  // effect that did not run is easy to see.
  static Camera& AddRedCamera() {
    Camera& camera = SceneObject::Create("Camera").AddBehaviour<Camera>();
    camera.clearFlags = CameraClearFlags::SolidColor;
    camera.backgroundColor = {1, 0, 0, 1};
    return camera;
  }
};

// Image effect that runs its material over the camera's picture. The material must be set before
// the frame is drawn.
class Invert : public ImageEffect {
 public:
  std::shared_ptr<Material> material;
  void OnRenderImage(RenderTexture& source, RenderTexture* destination) override {
    // Through a temporary of its own, as a many-pass effect does.
    auto between = RenderTexture::GetTemporary(source.width(), source.height());
    Graphics::Blit(source, between.get(), material.get());
    // The second copy has no material, so the picture is inverted once per effect. The temporary
    // goes back to the pool only after this copy has read it.
    Graphics::Blit(*between, destination);
    RenderTexture::ReleaseTemporary(between);
  }
};

TEST_F(ShaderRenderTest, AShaderFromTextDrawsWithTheMaterialsProperties) {
  std::string error;
  auto shader = Shader::FromJson(nlohmann::json{{"name", "Game/Invert"}, {"glsl", kInvertGlsl}}.dump(), "invert", error);
  ASSERT_TRUE(shader) << error;
  EXPECT_EQ(Shader::Find("Game/Invert"), shader);
  auto material = Material::Create(shader);
  material->SetFloat("amount", 1);
  // The copy takes over the shader and holds values of its own: setting its amount to 0.5 must
  // leave the original at 1, which the next check confirms.
  auto copy = Material::Create(*material);
  copy->SetFloat("amount", 0.5f);
  EXPECT_EQ(material->GetFloat("amount"), 1);

  auto source = Solid(4, 4, kRed);
  auto target = RenderTexture::Create(4, 4, 0);
  Graphics::Blit(source, target.get(), material.get());
  // Index 5 is x 1, y 1 in a picture 4 wide, a pixel away from the border. Amount 1 turns (255, 0,
  // 0) into (0, 255, 255).
  EXPECT_TRUE(Testing::Near(kCyan, Read(*target)[5]));
  Graphics::Blit(source, target.get(), copy.get());
  // Half way between a channel and its inverse is 127.5 whatever the channel was, so red becomes
  // mid grey.
  EXPECT_TRUE(Testing::Near({128, 128, 128, 255}, Read(*target)[5]));
  EXPECT_EQ(log.Count(LogLevel::Error), 0) << log.Text();
}

TEST_F(ShaderRenderTest, AMaterialsOtherTexturesAreBoundToTheirSamplers) {
  // The mask is read through a second sampler besides _MainTex. If it were not bound to its own
  // texture unit, the product would not come out as the mask's red value.
  auto masked = Shader::Create("Game/Masked", GameShader(R"(in vec2 v_uv;
uniform sampler2D _MainTex; uniform sampler2D mask;
out vec4 fragColor;
void main() { fragColor = vec4(texture(_MainTex, v_uv).rgb * texture(mask, v_uv).r, 1.0); }
)"));
  auto material = Material::Create(masked);
  material->SetTexture("mask", Solid(2, 2, {128, 0, 0, 255}));  // uploaded while its batch is drawn
  auto target = RenderTexture::Create(4, 4, 0);
  Graphics::Blit(Solid(4, 4, {255, 255, 255, 255}), target.get(), material.get());
  // White times 128/255 gives 128 in each colour channel; the shader writes alpha 1 itself.
  EXPECT_TRUE(Testing::Near({128, 128, 128, 255}, Read(*target)[5]));
  EXPECT_EQ(log.Count(LogLevel::Error), 0) << log.Text();
}

TEST_F(ShaderRenderTest, TheTextShaderTintsCoverageFromAnR8OrAnAlpha8Atlas) {
  auto text = Material::Create(Shader::Find("UI/Text"));
  text->SetColor("_Color", {0, 0, 1, 1});
  // The two formats keep coverage in different channels, R8 in red and Alpha8 in alpha, and one
  // shader has to give the same result for both.
  for (TextureFormat format : {TextureFormat::R8, TextureFormat::Alpha8}) {
    auto atlas = Texture2D::Create(4, 4, format);
    for (uint8_t& coverage : atlas->data()) coverage = 128;
    // The bytes were written straight into the texture's data, so Apply is needed to count them as
    // a change to upload; there are no mip levels to rebuild.
    atlas->Apply(false);
    auto target = RenderTexture::Create(4, 4, 0);
    Graphics::Blit(atlas, target.get(), text.get());
    // The colour comes from _Color alone and the coverage of 128 ends up as alpha.
    EXPECT_TRUE(Testing::Near({0, 0, 255, 128}, Read(*target)[5])) << static_cast<int>(format);
  }
}

TEST_F(ShaderRenderTest, AShaderThatDoesNotCompileIsOneErrorAndDrawsWithTheFallback) {
  // The vertex stage is valid and the fragment stage is not, so the error can be checked for
  // naming the right stage.
  auto broken = Shader::Create("Game/Broken", "#ifdef FRAGMENT\nvoid main() { this is not glsl; }\n#endif\n"
                                              "#ifdef VERTEX\nvoid main() { gl_Position = vec4(0.0); }\n#endif\n");
  SceneObject& canvas = SceneObject::Create("Canvas");
  canvas.AddRectTransform();
  canvas.AddBehaviour<Canvas>();
  SceneObject& item = SceneObject::Create("Item", &canvas);
  RectTransform& rect = item.AddRectTransform();
  // Anchors and pivot at zero put the item's lower left corner on the canvas's, so its 10 x 10
  // area covers the pixel at (5, 5) read below.
  rect.anchorMin = rect.anchorMax = rect.pivot = {0, 0};
  rect.sizeDelta = {10, 10};
  Image& image = item.AddBehaviour<Image>();
  image.sprite = Sprite::Create(Solid(2, 2, {255, 255, 255, 255}), {0, 0, 2, 2});
  image.color = {1, 0, 0, 1};
  image.material = Material::Create(broken);
  auto picture = Frame();
  EXPECT_TRUE(Testing::Near(kRed, PixelAt(*picture, 5, 5)));  // texture times colour, as the default draws
  // A second frame draws the broken shader again; the count of one error below shows that the
  // failure is not reported once per frame.
  Frame();
  ASSERT_EQ(log.Count(LogLevel::Error), 1) << log.Text();
  EXPECT_TRUE(log.Contains("Shader \"Game/Broken\" does not compile")) << log.Text();
  EXPECT_TRUE(log.Contains("fragment stage: ")) << log.Text();
  EXPECT_TRUE(log.Contains("syntax error")) << log.Text();  // the compiler's own words
}

TEST_F(ShaderRenderTest, TheGaussianBlurSpreadsAPointByItsWeightsInTwoSeparablePasses) {
  auto dot = Sharp(32, 32);
  std::vector<Color32> pixels(32 * 32, Color32{0, 0, 0, 255});
  // Rows are 32 wide, so this is the pixel at x 16, y 16. The other pixels are black, which makes
  // the blurred picture a direct image of the weights.
  pixels[16 * 32 + 16] = {255, 255, 255, 255};
  dot->SetPixels32(pixels);
  dot->Apply();
  auto blur = Material::Create(Shader::Find("Velmora/Blur"));
  auto horizontal = RenderTexture::Create(32, 32, 0);
  auto both = RenderTexture::Create(32, 32, 0);
  // A direction of (1, 0) blurs along x. The second pass below uses (0, 1) on this result, and
  // together they make the two-dimensional blur.
  blur->SetVector("_Direction", {1, 0, 0, 0});
  Graphics::Blit(dot, horizontal.get(), blur.get());
  auto across = Read(*horizontal);
  // Weights by distance from the centre pixel. The centre counts once and the others twice, for
  // both sides: 0.20236 + 2 * 0.39904 = 1.00044, close to one.
  const double weights[5] = {0.20236, 0.17906, 0.12406, 0.06731, 0.02861};
  double total = 0;
  for (int x = 0; x < 32; ++x) {
    const int d = std::abs(x - 16);
    // The blur reaches four pixels to each side; from the fifth on the result must stay black. At
    // distance 1 the value is 255 * 0.17906, about 45.7.
    const double expected = d < 5 ? 255 * weights[d] : 0;
    EXPECT_NEAR(across[static_cast<size_t>(16 * 32 + x)].r, expected, 1.5) << "x " << x;
    EXPECT_EQ(across[static_cast<size_t>(15 * 32 + x)].r, 0) << "the row below is untouched at x " << x;
    total += across[static_cast<size_t>(16 * 32 + x)].r;
  }
  // Nine pixels are lit and rounding moves each by up to half a step, at most 4.5 in all, so a
  // tolerance of 5 leaves room for it.
  EXPECT_NEAR(total, 255, 5);  // the weights keep the brightness

  blur->SetVector("_Direction", {0, 1, 0, 0});
  Graphics::Blit(*horizontal, both.get(), blur.get());
  auto spread = Read(*both);
  // After both passes a pixel holds the product of its two weights. The centre is 255 * 0.20236 *
  // 0.20236, about 10.4; the next check, one pixel across and two up, gives about 5.7.
  EXPECT_NEAR(spread[16 * 32 + 16].r, 255 * weights[0] * weights[0], 1.5);
  EXPECT_NEAR(spread[18 * 32 + 17].r, 255 * weights[2] * weights[1], 1.5);
  // Five pixels to the right of the point, just beyond the reach of the blur.
  EXPECT_EQ(spread[16 * 32 + 21].r, 0);
}

TEST_F(ShaderRenderTest, FxaaSoftensAStaircaseEdgeAndLeavesFlatAreasAlone) {
  // Bilinear, as FXAA needs: it blends by sampling between pixels.
  auto stairs = Texture2D::Create(32, 32, TextureFormat::RGBA32);
  stairs->wrapMode = TextureWrapMode::Clamp;
  std::vector<Color32> pixels(32 * 32);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x)
      pixels[static_cast<size_t>(y * 32 + x)] = x > y / 2 + 4 ? Color32{255, 255, 255, 255} : Color32{0, 0, 0, 255};
  // The edge moves one pixel to the right every two rows. In row 10 it lies at 10 / 2 + 4 = 9, so
  // x 9 is black and x 10 is white.
  stairs->SetPixels32(pixels);
  stairs->Apply();
  auto fxaa = Material::Create(Shader::Find("Velmora/FXAA"));
  auto target = RenderTexture::Create(32, 32, 0);
  Graphics::Blit(stairs, target.get(), fxaa.get());
  auto result = Read(*target);
  int softened = 0, flatChanged = 0;
  // The two lowest and two highest rows are left out, where the filter would sample beyond the
  // picture. That leaves 28 rows, the number expected below.
  for (int y = 2; y < 30; ++y)
    for (int x = 0; x < 32; ++x) {
      const size_t i = static_cast<size_t>(y * 32 + x);
      const int edge = y / 2 + 4;
      // More than two pixels from the edge the picture is flat, so the filter must return the
      // exact input value.
      if (std::abs(x - edge) > 2) {
        flatChanged += result[i].r != pixels[i].r;
      } else if (result[i].r > 10 && result[i].r < 245) {
        // Counts a pixel near the edge as blended when it is clearly neither black nor white,
        // leaving a margin of ten steps at both ends.
        ++softened;
      }
    }
  EXPECT_EQ(flatChanged, 0);
  EXPECT_GE(softened, 28);  // at least one blended pixel on every row of the edge
  EXPECT_EQ(log.Count(LogLevel::Error), 0) << log.Text();
}

TEST_F(ShaderRenderTest, ImageEffectsPostProcessTheCamerasPictureInOrder) {
  Camera& camera = AddRedCamera();
  auto material = Material::Create(Shader::Create("Game/Invert", kInvertGlsl));
  material->SetFloat("amount", 1);
  camera.sceneObject().AddBehaviour<Invert>().material = material;
  auto picture = Frame();
  EXPECT_TRUE(Testing::Near(kCyan, PixelAt(*picture, 3, 3)));

  // A second effect takes the first one's output as its source, so the two inversions cancel and
  // red comes back.
  camera.sceneObject().AddBehaviour<Invert>().material = material;  // inverted twice
  picture = Frame();
  EXPECT_TRUE(Testing::Near(kRed, PixelAt(*picture, 3, 3)));
  for (int i = 0; i < 5; ++i) Frame();
  // Seven frames have run, one with a single effect and six with two. Without reuse the effects
  // alone would have made 1 + 6 * 2 = 13 temporaries.
  EXPECT_LE(RenderTexture::temporaryCount(), 3);  // the pool is reused frame after frame
}

}  // namespace
}  // namespace Engine
