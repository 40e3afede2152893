/*
 * Visual effects built as independent behaviours that the engine drives through its callbacks. Two
 * of them redraw the camera's image through a material, one corrects the field of view once, two
 * place or turn objects by a camera, and two render through a disabled camera of their own into a
 * texture that a material then reads. Start or OnEnable prepares what the per-frame callbacks use;
 * the blur creates its material only when a frame first needs it. The blur, the shadow and the
 * mirror give resources back in OnDisable or OnDestroy. The vector and matrix helpers carry the
 * geometry for the billboard, the point placement and the mirror.
 */
#include "support/CameraEffects.h"

#include <cmath>

#include "core/Loader.h"
#include "engine/assets/Material.h"
#include "engine/assets/RenderTexture.h"
#include "engine/assets/Shader.h"
#include "engine/platform/Device.h"
#include "engine/render/Camera.h"
#include "engine/render/Graphics.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Projector.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Log.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/scene/TypeRegistry.h"

namespace Velmora::Support {

using Engine::Quaternion;
using Engine::Vector3;

namespace {

float Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// The order of the arguments sets the sign: x cross y gives +z here, and LookRotation builds its
// axes on that.
Vector3 Cross(Vector3 a, Vector3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
Vector3 Normalized(Vector3 v) {
  // Vectors no longer than 1e-6 become zero instead of being divided by almost nothing.
  // LookRotation tests for that zero to recognise a direction it cannot use.
  const float length = std::sqrt(Dot(v, v));
  return length > 1e-6f ? v * (1 / length) : Vector3{};
}

// The rotation whose forward (+z) is `forward` and whose up is as near `up` as it can be.
Quaternion LookRotation(Vector3 forward, Vector3 up = {0, 1, 0}) {
  const Vector3 f = Normalized(forward);
  if (f == Vector3{}) return {};
  Vector3 r = Normalized(Cross(up, f));
  // `up` and f are parallel here, so their cross product vanished. With f = (0, 1, 0) the z axis
  // gives r = (-1, 0, 0) and then u = (0, 0, 1), still a right-angled set.
  if (r == Vector3{}) r = Normalized(Cross(Vector3{0, 0, 1}, f));  // looking straight up or down
  const Vector3 u = Cross(f, r);
  // Columns r, u, f of the rotation matrix.
  const float trace = r.x + u.y + f.z;
  Quaternion q;
  // The four branches compute the same rotation but start from different components, so that s,
  // the divisor, stays well away from zero. Looking along +z with up +y gives trace 3, s = 4 and w
  // = 1, with x, y and z at 0.
  if (trace > 0) {
    const float s = std::sqrt(trace + 1) * 2;
    q = {(u.z - f.y) / s, (f.x - r.z) / s, (r.y - u.x) / s, s / 4};
  } else if (r.x > u.y && r.x > f.z) {
    const float s = std::sqrt(1 + r.x - u.y - f.z) * 2;
    q = {s / 4, (u.x + r.y) / s, (f.x + r.z) / s, (u.z - f.y) / s};
  } else if (u.y > f.z) {
    const float s = std::sqrt(1 + u.y - r.x - f.z) * 2;
    q = {(u.x + r.y) / s, s / 4, (f.y + u.z) / s, (f.x - r.z) / s};
  } else {
    const float s = std::sqrt(1 + f.z - r.x - u.y) * 2;
    q = {(f.x + r.z) / s, (f.y + u.z) / s, s / 4, (r.y - u.x) / s};
  }
  return q;
}

}  // namespace

// --- CameraBlur ---------------------------------------------------------------------

void CameraBlur::Bind(Engine::TypeBinder<CameraBlur>& type) {
  type.Field("blur", &CameraBlur::blur).Field("zoom", &CameraBlur::zoom);
}

void CameraBlur::Start() {
  if (!shader) shader = Loader::Load<Engine::Shader>(kShaderPath, "publics");
  Apply();
  if (!Engine::Renderer::available()) SetEnabled(false);
}

// Enabling the behaviour again needs no extra step: Material() builds a new material for the next
// blurred frame.
void CameraBlur::OnDisable() {
  if (material_) Engine::Destroy(material_.get());
  material_ = nullptr;
}

Engine::Material* CameraBlur::Material() {
  if (!material_ && shader) {
    material_ = Engine::Material::Create(shader, "CameraBlur");
    // A new material knows nothing of the current blur, and the Apply calls made before it existed
    // did nothing, so the value is written now.
    Apply();
  }
  return material_.get();
}

void CameraBlur::Apply() {
  // Blur 50 at zoom 4 gives 0.0002. The material sees a change of `blur` or `zoom` only at the
  // next Apply, so set the blur through SetBlur rather than the field.
  if (material_) material_->SetFloat("_Value", blur * static_cast<float>(zoom) * 0.000001f);
}

void CameraBlur::SetBlur(float value) {
  blur = value;
  Apply();
}

Engine::Tween CameraBlur::DOBlur(float value, float duration) {
  // The tween may outlast this behaviour, so both lambdas hold a Ref and test it: once it is gone,
  // reading gives 0 and writing does nothing.
  Engine::Ref<CameraBlur> self(this);
  return Engine::Tween::To([self] { return self ? self->GetBlur() : 0.0f; },
                           [self](float v) { if (self) self->SetBlur(v); }, value, duration)
      .SetTarget(Engine::Ref<Engine::Object>(this));
}

void CameraBlur::OnRenderImage(Engine::RenderTexture& source, Engine::RenderTexture* destination) {
  // The image still has to be copied, or `destination` would get nothing from this pass. The
  // shader test also matters for what follows, because Material() returns null when there is
  // neither a material nor a shader.
  if (!shader || blur <= 0) {
    Engine::Graphics::Blit(source, destination);
    return;
  }
  Engine::Material* material = Material();
  // No downsizing: one tap with zero offsets at full size. The return also keeps a zoom of 0 or
  // less away from the divisions below.
  if (zoom < 2) {
    material->SetFloat("_Taps", 1);
    for (int i = 0; i < 4; ++i) material->SetVector("_Offset" + std::to_string(i), {});
    Engine::Graphics::Blit(source, destination, material);
    return;
  }
  // Zoom 4 turns 1920 x 1080 into 480 x 270. The lower limit of 1 keeps a source smaller than the
  // zoom from asking for an empty texture.
  const int width = std::max(1, source.width() / zoom), height = std::max(1, source.height() / zoom);
  auto small = Engine::RenderTexture::GetTemporary(width, height, 0, source.format());
  // Written again for each frame, since the same material may have served the single-tap branch
  // before.
  material->SetFloat("_Taps", 4);
  for (int i = 0; i < 4; ++i)
    material->SetVector("_Offset" + std::to_string(i), {offsets[i].x, offsets[i].y, 0, 0});
  if (small) {
    // The blur happens while shrinking; the second Blit only stretches the result. The temporary
    // texture goes back after its last use.
    Engine::Graphics::Blit(source, small.get(), material);
    Engine::Graphics::Blit(*small, destination);
    Engine::RenderTexture::ReleaseTemporary(small);
  } else {
    // Without a temporary texture the frame is passed on unblurred.
    Engine::Graphics::Blit(source, destination);
  }
}

// --- CameraScaler -------------------------------------------------------------------

void CameraScaler::Bind(Engine::TypeBinder<CameraScaler>& type) {
  type.Field("referenceResolution", &CameraScaler::referenceResolution);
}

void CameraScaler::Start() {
  auto* camera = sceneObject().GetBehaviour<Engine::Camera>();
  const auto width = static_cast<float>(Engine::Device::screenWidth());
  const auto height = static_cast<float>(Engine::Device::screenHeight());
  if (!camera || width <= 0 || referenceResolution.x <= 0 || referenceResolution.y <= 0) return;
  // Only screens taller in proportion than the reference are corrected; the others keep the field
  // of view they have.
  if (height / width <= referenceResolution.y / referenceResolution.x) return;
  // The screen height in reference units. A 1080 x 2400 screen against a 720 x 1280 reference
  // gives h = 1600, so the angle grows by 1600 / 1280 = 1.25. It is multiplied in place, so
  // running this twice would apply the factor twice.
  const float h = std::round(referenceResolution.x / width * height);
  camera->fieldOfView *= h / referenceResolution.y;
}

// --- Billboard ----------------------------------------------------------------------

void Billboard::Bind(Engine::TypeBinder<Billboard>& type) {
  type.Field("targetCamera", &Billboard::targetCamera).Field("is2d", &Billboard::is2d).Field("ratio", &Billboard::ratio);
}

void Billboard::Start() {
  // A camera object set beforehand is kept. If there is no main camera either, Face returns
  // without turning anything.
  if (!targetCamera)
    if (Engine::Camera* camera = Engine::Camera::main()) targetCamera = &camera->sceneObject();
  Face();
}

void Billboard::Update() { Face(); }

void Billboard::Face() {
  Engine::SceneObject* camera = targetCamera.get();
  if (!camera) return;
  const Engine::Transform& c = camera->transform();
  // Scaling x, y and z but not w keeps the axis of the camera's rotation: ratio 1 copies that
  // rotation, and ratio 0 leaves no turn at all.
  if (is2d) {
    const Quaternion q = c.rotation();
    transform().SetRotation({q.x * ratio, q.y * ratio, q.z * ratio, q.w});
    return;
  }
  const Vector3 o = transform().position();
  // The camera's position mirrored through this object, so +z ends up pointing away from the
  // camera. With the camera at z = -10 and the object at 0, `behind` is at z = 10 and the forward
  // direction is +z.
  const Vector3 behind = c.position() + (o - c.position()) * 2;
  transform().SetRotation(LookRotation(behind - o));
}

// --- Point2D ------------------------------------------------------------------------

void Point2D::Bind(Engine::TypeBinder<Point2D>& type) {
  type.Field("target", &Point2D::target).Field("viewCamera", &Point2D::viewCamera);
}

void Point2D::Start() {
  if (!targetCamera) targetCamera = Engine::Camera::main();
  if (viewCamera.empty()) return;
  // The first camera whose object has the name wins. If none has it, _viewCamera stays empty and
  // LateUpdate takes its path without a view.
  for (Engine::Camera* camera : Engine::Camera::allCameras())
    if (camera->sceneObject().name == viewCamera) {
      _viewCamera = camera;
      break;
    }
}

void Point2D::LateUpdate() {
  Engine::SceneObject* placed = target.get();
  Engine::Camera* camera = targetCamera.get();
  if (!placed || !camera) return;
  // Without a view camera this is already the result: the target gets the screen coordinates as
  // its world position.
  screenPos_ = camera->WorldToScreenPoint(transform().position());
  if (Engine::Camera* view = _viewCamera.get()) {
    // The point of the target's plane under that screen point; none found: the origin.
    const Engine::Ray ray = view->ScreenPointToRay({screenPos_.x, screenPos_.y, 0});
    // The plane passes through the target at right angles to its own z axis. A hit lies in that
    // plane, so the target slides within it.
    const Vector3 normal = placed->transform().rotation() * Vector3{0, 0, 1};
    const float facing = Dot(normal, ray.direction);
    Vector3 world;
    // `facing` is near zero when the ray runs along the plane, and the division below would then
    // blow up. For a plane at z = 5 and a ray from the origin along +z, facing is 1 and distance
    // 5; a plane behind the ray gives a negative distance, which is refused.
    if (std::fabs(facing) > 1e-6f) {
      const float distance = Dot(normal, placed->transform().position() - ray.origin) / facing;
      if (distance >= 0) world = ray.GetPoint(distance);
    }
    screenPos_ = world;
  }
  pos_ = screenPos_;
  placed->transform().SetPosition(pos_);
}

// --- FXAA ---------------------------------------------------------------------------

void FXAA::Start() {
  // Unlike CameraBlur, this loads no shader of its own, so one has to be set before Start.
  if (!shader || !Engine::Renderer::available()) {
    Engine::Log::Error("FXAA is not supported on this device.");
    SetEnabled(false);
    return;
  }
  mat_ = Engine::Material::Create(shader, "FXAA");
  const auto w = static_cast<float>(Engine::Device::screenWidth());
  const auto h = static_cast<float>(Engine::Device::screenHeight());
  // Reciprocals of the screen size as read at Start. A 1000 x 500 screen gives {0.001, 0.002} here
  // and {0.002, 0.004, 0.0005, 0.001} in the next vector.
  mat_->SetVector("_rcpFrame", {1 / w, 1 / h, 0, 0});
  mat_->SetVector("_rcpFrameOpt", {2 / w, 2 / h, 0.5f / w, 0.5f / h});
}

void FXAA::OnRenderImage(Engine::RenderTexture& source, Engine::RenderTexture* destination) {
  Engine::Graphics::Blit(source, destination, mat_.get());
}

// --- ProjectorShadow ----------------------------------------------------------------

void ProjectorShadow::Bind(Engine::TypeBinder<ProjectorShadow>& type) {
  type.Field("shadowSize", &ProjectorShadow::shadowSize).Field("shadowMask", &ProjectorShadow::shadowMask);
}

void ProjectorShadow::Start() {
  auto* projector = sceneObject().GetBehaviour<Engine::Projector>();
  if (!projector) {
    Engine::Log::Warning("[ProjectorShadow] " + sceneObject().name + " has no projector to cast its shadow with");
    return;
  }
  // Created ahead of the camera, so a failure here leaves mCamera_ empty and LateUpdate has
  // nothing to render.
  mRenderTex_ = Engine::RenderTexture::Create(shadowSize, shadowSize, 16, "R8", "shadow");
  if (!mRenderTex_) return;
  Engine::Camera& camera = sceneObject().AddBehaviour<Engine::Camera>();
  camera.SetEnabled(false);  // it draws when the shadow asks
  mCamera_ = &camera;
  // The camera sits on the projector's object and copies its lens, so it sees the same volume the
  // projector covers. The values are copied once; later changes to the projector do not reach the
  // camera.
  camera.orthographic = projector->orthographic;
  camera.orthographicSize = projector->orthographicSize;
  camera.fieldOfView = projector->fieldOfView;
  camera.nearClipPlane = projector->nearClipPlane;
  camera.farClipPlane = projector->farClipPlane;
  camera.cullingMask = shadowMask;
  camera.clearFlags = Engine::CameraClearFlags::SolidColor;
  camera.backgroundColor = {1, 1, 1, 0};
  camera.depth = -100;
  camera.targetTexture = mRenderTex_;
  if (projector->material) projector->material->SetRenderTexture("_ShadowTex", mRenderTex_);
}

void ProjectorShadow::LateUpdate() {
  if (Engine::Camera* camera = mCamera_.get()) Engine::Renderer::Render(*camera);
}

void ProjectorShadow::OnDestroy() {
  // Empty when Start returned early, so there may be nothing to release.
  if (mRenderTex_) {
    mRenderTex_->Release();
    Engine::Destroy(mRenderTex_.get());
  }
  mRenderTex_ = nullptr;
}

// --- MirrorReflection ---------------------------------------------------------------

namespace {

// The reflection in the plane (a, b, c, d): points p with a x + b y + c z + d = 0 stay.
Engine::Matrix4x4 Reflection(Engine::Vector4 plane) {
  // (a, b, c) must have length 1, or the result also scales. For a floor at y = 2 the plane is (0,
  // 1, 0, -2) and the second row maps y to 4 - y, so a point at height 3 lands at 1.
  const float a = plane.x, b = plane.y, c = plane.z, d = plane.w;
  Engine::Matrix4x4 r;
  const float rows[4][4] = {{1 - 2 * a * a, -2 * a * b, -2 * a * c, -2 * a * d},
                            {-2 * b * a, 1 - 2 * b * b, -2 * b * c, -2 * b * d},
                            {-2 * c * a, -2 * c * b, 1 - 2 * c * c, -2 * c * d},
                            {0, 0, 0, 1}};
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 4; ++column) r.at(row, column) = rows[row][column];
  return r;
}

// `projection` with its near plane replaced by `clipPlane` (camera space; points
// with clipPlane . p >= 0 are kept) and the far plane skewed to match (Lengyel's
// oblique frustum), so depth keeps its range.
Engine::Matrix4x4 Oblique(Engine::Matrix4x4 projection, Engine::Vector4 clipPlane) {
  auto sign = [](float v) { return v > 0 ? 1.0f : (v < 0 ? -1.0f : 0.0f); };
  const Engine::Matrix4x4 inverse = projection.Inverse();
  // A corner of the far side of the clip volume, picked by the signs of the plane's x and y. The
  // inverse projection carries it into camera space as q.
  const float corner[4] = {sign(clipPlane.x), sign(clipPlane.y), 1, 1};
  float q[4] = {0, 0, 0, 0};
  for (int row = 0; row < 4; ++row)
    for (int k = 0; k < 4; ++k) q[row] += inverse.at(row, k) * corner[k];
  const float plane[4] = {clipPlane.x, clipPlane.y, clipPlane.z, clipPlane.w};
  float dot = 0;
  for (int k = 0; k < 4; ++k) dot += plane[k] * q[k];
  // When the plane passes through q no finite scale exists, so the projection is returned
  // unchanged.
  if (std::fabs(dot) < 1e-12f) return projection;
  // The scale fixes both ends of the depth range. On the plane the new third row gives z = -w, the
  // near limit; at q, where w is 1, it gives 2 - 1 = 1, the far limit.
  const float scale = 2 / dot;
  for (int k = 0; k < 4; ++k) projection.at(2, k) = plane[k] * scale - projection.at(3, k);
  return projection;
}

}  // namespace

void MirrorReflection::Bind(Engine::TypeBinder<MirrorReflection>& type) {
  type.Field("clipPlaneOffset", &MirrorReflection::clipPlaneOffset).Field("cullingMask", &MirrorReflection::cullingMask);
}

// Builds the texture, the child camera and its matrices on every enabling. Pose, view and
// projection come from the main camera as it stands at this moment; LateUpdate only renders with
// them.
void MirrorReflection::OnEnable() {
  Engine::Camera* main = Engine::Camera::main();
  reflectionTex_ = Engine::RenderTexture::Create(1024, 1024, 24, "ARGB32", "mirror");
  Engine::SceneObject& child = Engine::SceneObject::Create("mirror", &sceneObject());
  mirrorObj_ = &child;
  Engine::Camera& camera = child.AddBehaviour<Engine::Camera>();
  camera.SetEnabled(false);  // it draws when the mirror asks
  reflectionCamera_ = &camera;
  camera.clearFlags = Engine::CameraClearFlags::SolidColor;
  camera.backgroundColor = {0, 0, 0, 0};
  camera.cullingMask = cullingMask;
  camera.targetTexture = reflectionTex_;
  camera.depth = -100;
  // Without a main camera the child gets no pose, lens or overrides from here, yet the texture is
  // still bound to the mirror's material below.
  if (main) {
    child.transform().SetPosition(main->transform().position());
    child.transform().SetRotation(main->transform().rotation());
    camera.farClipPlane = main->farClipPlane;
    camera.nearClipPlane = main->nearClipPlane;
    camera.orthographic = main->orthographic;
    camera.fieldOfView = main->fieldOfView;
    camera.orthographicSize = main->orthographicSize;
    const Vector3 n = Normalized(transform().rotation() * Vector3{0, 1, 0});
    const Vector3 at = transform().position();
    // The mirror faces along its own +y axis. The offset moves the plane along that normal: a
    // mirror at y = 2 facing up with offset 0.05 gives d = -2.05, the plane y = 2.05.
    const Engine::Vector4 plane{n.x, n.y, n.z, -Dot(n, at) - clipPlaneOffset};
    // Read from right to left: a world point is reflected first, then seen by the main camera.
    const Engine::Matrix4x4 view = main->worldToCameraMatrix() * Reflection(plane);
    camera.worldToCameraOverride = view;
    // The mirror plane in the reflected camera's space: p . plane >= 0 for what lies in front of the mirror.
    const Engine::Matrix4x4 toWorld = view.Inverse();
    // A plane is carried over by the transposed inverse of the matrix that moves points, hence
    // at(k, column) rather than at(column, k). The sums start from a default Vector4, which has to
    // be zero.
    Engine::Vector4 clip;
    float* c[4] = {&clip.x, &clip.y, &clip.z, &clip.w};
    const float p[4] = {plane.x, plane.y, plane.z, plane.w};
    for (int column = 0; column < 4; ++column)
      for (int k = 0; k < 4; ++k) *c[column] += toWorld.at(k, column) * p[k];
    camera.projectionOverride = Oblique(main->projectionMatrix(), clip);  // with the main camera's aspect
  }
  if (auto* renderer = sceneObject().GetBehaviour<Engine::MeshRenderer>())
    if (renderer->material) renderer->material->SetRenderTexture("_ReflectionTex", reflectionTex_);
}

void MirrorReflection::OnDisable() {
  if (reflectionTex_) {
    reflectionTex_->Release();
    Engine::Destroy(reflectionTex_.get());
  }
  reflectionTex_ = nullptr;
  // The camera lives on this child and goes with it. Clearing both references makes LateUpdate do
  // nothing until the next OnEnable.
  if (mirrorObj_) Engine::Destroy(mirrorObj_.get());
  mirrorObj_ = nullptr;
  reflectionCamera_ = nullptr;
}

Engine::Camera* MirrorReflection::reflectionCamera() const { return reflectionCamera_.get(); }

void MirrorReflection::LateUpdate() {
  if (Engine::Camera* camera = reflectionCamera_.get()) Engine::Renderer::Render(*camera);
}

}  // namespace Velmora::Support
