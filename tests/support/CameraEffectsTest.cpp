/*
 * Renders small scenes through one orthographic camera and judges the camera's effects by the
 * colours of single pixels. The blur and FXAA picture tests take a plain Frame, add the effect to
 * the camera's object and compare a further Frame with the first. The scaler, billboard and
 * screen-point tests need no picture: they Step and read back a field of view, a rotation or a
 * position. The mirror and shadow tests bring their own GLSL and judge the second of two Frames.
 * The captured log is checked too, mostly for the errors an effect may or may not write.
 */
#include "support/CameraEffects.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/assets/Material.h"
#include "engine/assets/RenderTexture.h"
#include "engine/assets/Shader.h"
#include "engine/platform/Device.h"
#include "engine/render/Camera.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Projector.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "tests/support/RenderTest.h"

namespace Velmora::Support {
namespace {

using namespace Engine;

// The blur shader as the bundle "publics" carries it.
std::shared_ptr<Shader> GaussianBlur() {
  // Read from the source tree, so the sources must be present when the test runs. A failed parse
  // is reported with the parser's message, but the pointer is returned all the same and the caller
  // goes on with it.
  std::ifstream in(std::string(VELMORA_SOURCE_DIR) + "/support/shaders/GaussianBlur.shader");
  std::stringstream text;
  text << in.rdbuf();
  std::string error;
  auto shader = Shader::FromJson(text.str(), "GaussianBlur", error);
  EXPECT_TRUE(shader) << error;
  return shader;
}

// A camera on a black screen; white on the left of x = 32 (a vertical edge),
// or below the diagonal.
class CameraEffectsTest : public Engine::Testing::RenderTest {
 protected:
  CameraEffectsTest() {
    SceneObject& object = SceneObject::Create("Camera");
    object.transform().localPosition = {0, 0, -10};
    camera = &object.AddBehaviour<Camera>();
    camera->clearFlags = CameraClearFlags::SolidColor;
    camera->backgroundColor = {0, 0, 0, 1};
    camera->orthographic = true;
    // Half the picture's height makes one world unit one pixel: world (x, y) lands at column x +
    // 32, row y + 24, rows counted from the bottom. The pixel positions in the tests rest on this.
    camera->orthographicSize = kHeight / 2.0f;
  }
  void Edge() {
    auto& renderer = SceneObject::Create("White").AddBehaviour<MeshRenderer>();
    renderer.mesh = Mesh::Create();
    // World x from -32 to 0 fills columns 0 to 31, so column 32 is the first black one.
    renderer.mesh->AddQuad({-32, -24, 32, 48});
  }
  void Diagonal() {
    auto& renderer = SceneObject::Create("Triangle").AddBehaviour<MeshRenderer>();
    renderer.mesh = Mesh::Create();
    // White left of a steep edge from (-20, -24) to (4, 24): a staircase two pixels a step.
    renderer.mesh->vertices = {{-32, -24, 0}, {-20, -24, 0}, {4, 24, 0}, {-32, 24, 0}};
    renderer.mesh->triangles = {0, 1, 2, 0, 2, 3};
  }
  static int Red(const Texture2D& picture, int x, int y) { return PixelAt(picture, x, y).r; }
  // Pixels that are neither black nor white.
  static int Between(const Texture2D& picture) {
    int count = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) count += Red(picture, x, y) > 8 && Red(picture, x, y) < 247;
    return count;
  }
  Camera* camera = nullptr;
};

TEST_F(CameraEffectsTest, BlurZeroCopiesThePictureAndAStrongerBlurLowersTheEdgesContrast) {
  Edge();
  auto plain = Frame();
  auto& blur = camera->sceneObject().AddBehaviour<CameraBlur>();
  blur.shader = GaussianBlur();
  blur.zoom = 1;
  blur.blur = 0;
  auto copied = Frame();
  EXPECT_EQ(copied->GetPixels32(), plain->GetPixels32());

  blur.SetBlur(400);  // sigma = 400 x 1 x 1e-6 x 1e4 = 4 pixels at full size
  auto blurred = Frame();
  // Four pixels either side of the edge, as measured: 70 % and 30 % of white instead of all and nothing.
  EXPECT_NEAR(Red(*blurred, 28, 24), 179, 12);
  // Columns 28 and 35 have their centres 3.5 pixels either side of the edge at 32, so the two
  // expected levels mirror each other: 179 + 76 = 255.
  EXPECT_NEAR(Red(*blurred, 35, 24), 76, 12);
  EXPECT_EQ(Red(*blurred, 2, 24), 255);  // far from the edge nothing changes
  EXPECT_EQ(Red(*blurred, 61, 24), 0);

  blur.zoom = 4;  // the downscaled four-tap pass: softer still
  blur.SetBlur(100);
  auto small = Frame();
  EXPECT_LT(Red(*small, 28, 24) - Red(*small, 35, 24), 255 - 60);
  // The material gets strength x zoom x 1e-6, here 0.0004. By the same formula strength 400 at
  // zoom 1 gives that value too.
  EXPECT_FLOAT_EQ(blur.material()->GetFloat("_Value"), 100 * 4 * 1e-6f);
  EXPECT_EQ(log.Count(LogLevel::Error), 0) << log.Text();
}

TEST_F(CameraEffectsTest, DOBlurFadesTheStrengthOutAndTheEffectIsThenBypassed) {
  Edge();
  auto plain = Frame();
  auto& blur = camera->sceneObject().AddBehaviour<CameraBlur>();
  blur.shader = GaussianBlur();
  Frame();
  // No strength is set first, so the fade starts from the component's own. At 1/8 s a frame, 0.5 s
  // takes four frames: Step(2) stops halfway and Step(3) ends one frame past the end.
  Tween fade = blur.DOBlur(0, 0.5f);
  Step(2);
  EXPECT_GT(blur.GetBlur(), 0);
  EXPECT_LT(blur.GetBlur(), 128);
  Step(3);
  EXPECT_FALSE(fade.IsActive());
  EXPECT_EQ(blur.GetBlur(), 0);
  EXPECT_EQ(Frame()->GetPixels32(), plain->GetPixels32());
}

TEST_F(CameraEffectsTest, ABlurShaderThatDoesNotCompileFallsBackToACopyAndSaysSo) {
  Edge();
  auto plain = Frame();
  auto& blur = camera->sceneObject().AddBehaviour<CameraBlur>();
  blur.shader = Shader::Create("Publics/BrokenBlur", "#ifdef FRAGMENT\nthis is not glsl\n#endif\n");
  blur.zoom = 1;
  auto picture = Frame();
  EXPECT_EQ(picture->GetPixels32(), plain->GetPixels32());
  EXPECT_EQ(log.Count(LogLevel::Error, "Publics/BrokenBlur"), 1) << log.Text();
}

TEST_F(CameraEffectsTest, FxaaSoftensAHardDiagonalEdge) {
  Diagonal();
  auto hard = Frame();
  auto& fxaa = camera->sceneObject().AddBehaviour<FXAA>();
  fxaa.shader = Shader::Find("Velmora/FXAA");
  auto soft = Frame();
  EXPECT_LT(Between(*hard), 4);
  // Used only in the failure message: it tells an effect that changed nothing from one that
  // changed pixels without softening enough of them.
  int changed = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) changed += Red(*soft, x, y) != Red(*hard, x, y);
  EXPECT_GE(Between(*soft), 40) << changed;  // on most of the 48 rows of the edge
  EXPECT_EQ(log.Count(LogLevel::Error), 0) << log.Text();
}

TEST_F(CameraEffectsTest, FxaaWithoutAShaderSaysItIsNotSupportedAndTurnsItselfOff) {
  auto& fxaa = camera->sceneObject().AddBehaviour<FXAA>();
  Step();
  EXPECT_FALSE(fxaa.enabled());
  EXPECT_EQ(log.Count(LogLevel::Error, "FXAA is not supported on this device."), 1) << log.Text();
}

struct Screen {
  int width, height;
  float fieldOfView;
};

TEST_F(CameraEffectsTest, CameraScalerWidensTheFieldOfViewOnlyOnTallerScreens) {
  // The expected angle is 60 x (height / width) / (16 / 9), but at least 60. For 1080 x 2340 the
  // ratio is 1.21875 times 16 / 9, which gives 73.125; 1440 x 1080 is below 16 / 9 and stays at
  // 60.
  for (const Screen& c : {Screen{1080, 2340, 73.125f}, Screen{1080, 1920, 60}, Screen{720, 1280, 60},
                          Screen{720, 1600, 75}, Screen{1440, 1080, 60}, Screen{1080, 2400, 75}}) {
    Device::setScreenWidth(c.width);
    Device::setScreenHeight(c.height);
    Camera& scaled = SceneObject::Create("Scaled").AddBehaviour<Camera>();
    scaled.sceneObject().AddBehaviour<CameraScaler>();
    scaled.SetEnabled(false);  // not drawn: the screen here is only a size
    Step();
    EXPECT_FLOAT_EQ(scaled.fieldOfView, c.fieldOfView) << c.width << " x " << c.height;
    // A factor applied again on the second frame would show here: 73.125 would grow to about 89.1.
    Step();
    EXPECT_FLOAT_EQ(scaled.fieldOfView, c.fieldOfView) << "once only";
    Destroy(&scaled.sceneObject());
  }
  // The device size outlives the loop, so it is put back to the picture's size. The checks above
  // do not return early, so this also runs after a failed case.
  Device::setScreenWidth(kWidth);
  Device::setScreenHeight(kHeight);
}

TEST_F(CameraEffectsTest, ABillboardTakesTheCamerasRotationOrFacesAwayFromIt) {
  camera->sceneObject().tag = "MainCamera";
  camera->transform().SetRotation(Quaternion::Euler(20, 30, 0));
  auto& flat = SceneObject::Create("Flat").AddBehaviour<Billboard>();
  SceneObject& ahead = SceneObject::Create("Ahead");
  // The camera looks along its own +z, turned here into world space. An object placed 10 units
  // along this line has exactly sight as its direction from the camera.
  const Vector3 sight = camera->transform().rotation() * Vector3{0, 0, 1};
  ahead.transform().SetPosition(camera->transform().position() + sight * 10);
  auto& turned = ahead.AddBehaviour<Billboard>();
  turned.is2d = false;
  Step();
  EXPECT_EQ(flat.transform().rotation(), camera->transform().rotation());
  // Only the forward axis is compared; a roll about the line of sight would go unnoticed.
  const Vector3 forward = ahead.transform().rotation() * Vector3{0, 0, 1};
  EXPECT_NEAR(forward.x, sight.x, 1e-4);
  EXPECT_NEAR(forward.y, sight.y, 1e-4);
  EXPECT_NEAR(forward.z, sight.z, 1e-4);
}

TEST_F(CameraEffectsTest, Point2DPlacesItsTargetAtTheObjectsScreenPoint) {
  camera->sceneObject().tag = "MainCamera";
  SceneObject& marker = SceneObject::Create("Marker");
  // Seen from (0, 0, -10), this point lies at pixel (40, 20) and at a depth of 5 + 10 = 15.
  marker.transform().SetPosition({8, -4, 5});
  SceneObject& label = SceneObject::Create("Label");
  auto& point = marker.AddBehaviour<Point2D>();
  point.target = &label;
  point.viewCamera = "No such camera";  // none has it: raw screen coordinates
  Step();
  const Vector3 at = label.transform().position();
  EXPECT_NEAR(at.x, kWidth / 2.0f + 8, 1e-3);
  EXPECT_NEAR(at.y, kHeight / 2.0f - 4, 1e-3);
  EXPECT_NEAR(point.DistanceToScreen(), 15, 1e-3);
}

// A mirror material as a scene's would be: the reflection texture at the fragment's screen point.
constexpr const char* kMirrorGlsl = R"(
precision highp float;
#ifdef VERTEX
in vec3 a_position; in vec2 a_uv; in vec4 a_color;
uniform mat4 u_matrix;
void main() { gl_Position = u_matrix * vec4(a_position, 1.0); }
#endif
#ifdef FRAGMENT
uniform sampler2D _ReflectionTex; uniform vec4 _ScreenTexel;
out vec4 fragColor;
void main() { fragColor = vec4(texture(_ReflectionTex, gl_FragCoord.xy * _ScreenTexel.xy).rgb, 1.0); }
#endif
)";

TEST_F(CameraEffectsTest, TheMirrorShowsTheSceneMirroredAndNothingBehindIt) {
  // The camera at y = 5: the screen shows y from -19 to 29, row = y + 19. The
  // mirror is the plane y = 0, drawn over the lower part of the screen.
  camera->sceneObject().tag = "MainCamera";
  camera->transform().localPosition = {0, 5, -10};
  auto quad = [](const char* name, Rect rect, Color32 colour, int layer, int order) -> MeshRenderer& {
    SceneObject& object = SceneObject::Create(name);
    object.layer = layer;
    auto& renderer = object.AddBehaviour<MeshRenderer>();
    renderer.mesh = Mesh::Create();
    renderer.mesh->AddQuad(rect, {0, 0, 1, 1}, colour);
    // The quads all lie at z = 0, so this order decides the overlap: the mirror, at -1, goes under
    // the others.
    renderer.sortingOrder = order;
    return renderer;
  };
  quad("Red", {-30, 4, 20, 8}, {255, 0, 0, 255}, 0, 0);      // above the mirror
  quad("Green", {10, -18, 20, 4}, {0, 255, 0, 255}, 0, 0);   // behind it
  MeshRenderer& surface = quad("Mirror", {-32, -19, 64, 19}, {255, 255, 255, 255}, 4, -1);
  surface.material = Material::Create(Shader::Create("Test/Mirror", kMirrorGlsl));
  // Scales gl_FragCoord from pixels to 0..1, so that each fragment reads the reflection at its own
  // place on the screen.
  surface.material->SetVector("_ScreenTexel", {1.0f / kWidth, 1.0f / kHeight, 0, 0});
  // Inactive while the component is added, so that cullingMask is set before the component is
  // enabled. The texture is then expected as soon as the object is active, without a Step in
  // between.
  surface.sceneObject().SetActive(false);
  auto& mirror = surface.sceneObject().AddBehaviour<MirrorReflection>();
  // Both coloured quads are on layer 0. The mirror is on layer 4 and so stays out of its own
  // reflection.
  mirror.cullingMask = 1 << 0;
  surface.sceneObject().SetActive(true);
  ASSERT_TRUE(mirror.reflectionTexture());
  Frame();  // the mirror camera draws after this frame's picture
  auto picture = Frame();

  // The red quad's reflection lies at y -12..-4 (rows 7..15), upside down under it.
  for (int row : {8, 14}) EXPECT_TRUE(Engine::Testing::Near({255, 0, 0, 255}, PixelAt(*picture, 12, row))) << row;
  EXPECT_TRUE(Engine::Testing::Near({0, 0, 0, 255}, PixelAt(*picture, 12, 17)));   // y -2: nothing reflected
  EXPECT_TRUE(Engine::Testing::Near({255, 0, 0, 255}, PixelAt(*picture, 12, 27)));  // the quad itself
  EXPECT_TRUE(Engine::Testing::Near({0, 255, 0, 255}, PixelAt(*picture, 52, 3)));   // the green one, drawn over

  // In the reflection the green quad behind the mirror is cut away by the mirror plane.
  auto reflection = Texture2D::Create(1024, 1024, TextureFormat::RGBA32);
  // ReadPixels takes its pixels from the active render texture. It is reset before the mirror
  // gives the texture up below.
  RenderTexture::SetActive(mirror.reflectionTexture().get());
  reflection->ReadPixels({0, 0, 1024, 1024}, 0, 0);
  RenderTexture::SetActive(nullptr);
  // The 1024 texels span the 64 x 48 picture, so (192, 234) is column 12, row 11: y = -8, the
  // middle of the reflected red quad.
  EXPECT_TRUE(Engine::Testing::Near({255, 0, 0, 255}, PixelAt(*reflection, 192, 234)));
  // This is column 52, row 35, or y = 16: where the green quad, centred on y = -16, would appear
  // if it were reflected. Alpha 0 shows that nothing was drawn there.
  EXPECT_EQ(PixelAt(*reflection, 832, 746).a, 0);
  EXPECT_EQ(PixelAt(*reflection, 832, 746).g, 0);

  surface.sceneObject().SetActive(false);
  EXPECT_FALSE(mirror.reflectionTexture());
  EXPECT_EQ(log.Count(LogLevel::Error), 0) << log.Text();
}

// A projector material as a scene's would be: black where the shadow texture is dark.
constexpr const char* kShadowGlsl = R"(
precision highp float;
#ifdef VERTEX
in vec3 a_position; in vec2 a_uv; in vec4 a_color;
uniform mat4 u_matrix;
uniform vec4 _ProjectorRow0; uniform vec4 _ProjectorRow1; uniform vec4 _ProjectorRow2; uniform vec4 _ProjectorRow3;
out vec2 v_uv;
void main() {
  vec4 w = vec4(a_position, 1.0);
  vec4 p = vec4(dot(_ProjectorRow0, w), dot(_ProjectorRow1, w), dot(_ProjectorRow2, w), dot(_ProjectorRow3, w));
  v_uv = p.xy / p.w * 0.5 + 0.5;
  gl_Position = u_matrix * w;
}
#endif
#ifdef FRAGMENT
in vec2 v_uv;
uniform sampler2D _ShadowTex;
out vec4 fragColor;
void main() {
  if (v_uv.x < 0.0 || v_uv.x > 1.0 || v_uv.y < 0.0 || v_uv.y > 1.0) discard;
  fragColor = vec4(0.0, 0.0, 0.0, 1.0 - texture(_ShadowTex, v_uv).r);
}
#endif
)";

TEST_F(CameraEffectsTest, AProjectorShadowDarkensTheGroundUnderItsCaster) {
  camera->cullingMask = ~(1 << 9);  // the caster itself is not seen, only its shadow
  auto& ground = SceneObject::Create("Ground").AddBehaviour<MeshRenderer>();
  ground.mesh = Mesh::Create();
  ground.mesh->AddQuad({-32, -24, 64, 48});
  SceneObject& caster = SceneObject::Create("Caster");
  caster.layer = 9;
  caster.transform().localPosition = {0, 0, -2};
  auto& body = caster.AddBehaviour<MeshRenderer>();
  body.mesh = Mesh::Create();
  body.mesh->AddQuad({-4, -4, 8, 8}, {0, 0, 1, 1}, {0, 0, 0, 255});
  SceneObject& lamp = SceneObject::Create("Lamp");
  lamp.transform().localPosition = {0, 0, -5};
  auto& projector = lamp.AddBehaviour<Projector>();
  projector.orthographic = true;
  projector.orthographicSize = 8;
  projector.nearClipPlane = 0.1f;
  projector.farClipPlane = 20;
  // Layer 9 separates the roles. The camera and the projector leave it out, so the caster is
  // neither seen nor painted on, while shadowMask takes in only that layer and keeps the ground
  // out of the shadow texture.
  projector.ignoreLayers = 1 << 9;
  projector.material = Material::Create(Shader::Create("Test/Shadow", kShadowGlsl));
  auto& shadow = lamp.AddBehaviour<ProjectorShadow>();
  shadow.shadowSize = 64;
  shadow.shadowMask = 1 << 9;
  Frame();
  auto picture = Frame();
  ASSERT_TRUE(shadow.shadowTexture());
  EXPECT_EQ(shadow.shadowTexture()->format(), "R8");
  // The caster spans x -4 to 4, which is columns 28 to 35. Columns 26 and 38 below lie just beside
  // its shadow, 2 and 61 far from it.
  for (int x : {29, 32, 34}) EXPECT_TRUE(Engine::Testing::Near({0, 0, 0, 255}, PixelAt(*picture, x, 24))) << x;
  for (int x : {2, 26, 38, 61}) EXPECT_TRUE(Engine::Testing::Near({255, 255, 255, 255}, PixelAt(*picture, x, 24))) << x;
  EXPECT_EQ(log.Count(LogLevel::Error), 0) << log.Text();
}

}  // namespace
}  // namespace Velmora::Support
