#include "support/CameraEffects.h"

#include <cmath>

#include "core/Loader.h"
#include "engine/assets/Material.h"
#include "engine/assets/RenderTexture.h"
#include "engine/assets/Shader.h"
#include "engine/platform/Device.h"
#include "engine/render/Camera.h"
#include "engine/render/Graphics.h"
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
Vector3 Cross(Vector3 a, Vector3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
Vector3 Normalized(Vector3 v) {
  const float length = std::sqrt(Dot(v, v));
  return length > 1e-6f ? v * (1 / length) : Vector3{};
}

// The rotation whose forward (+z) is `forward` and whose up is as near `up` as it can be.
Quaternion LookRotation(Vector3 forward, Vector3 up = {0, 1, 0}) {
  const Vector3 f = Normalized(forward);
  if (f == Vector3{}) return {};
  Vector3 r = Normalized(Cross(up, f));
  if (r == Vector3{}) r = Normalized(Cross(Vector3{0, 0, 1}, f));  // looking straight up or down
  const Vector3 u = Cross(f, r);
  // Columns r, u, f of the rotation matrix.
  const float trace = r.x + u.y + f.z;
  Quaternion q;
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

void CameraBlur::OnDisable() {
  if (material_) Engine::Destroy(material_.get());
  material_ = nullptr;
}

Engine::Material* CameraBlur::Material() {
  if (!material_ && shader) {
    material_ = Engine::Material::Create(shader, "CameraBlur");
    Apply();
  }
  return material_.get();
}

void CameraBlur::Apply() {
  if (material_) material_->SetFloat("_Value", blur * static_cast<float>(zoom) * 0.000001f);
}

void CameraBlur::SetBlur(float value) {
  blur = value;
  Apply();
}

Engine::Tween CameraBlur::DOBlur(float value, float duration) {
  Engine::Ref<CameraBlur> self(this);
  return Engine::Tween::To([self] { return self ? self->GetBlur() : 0.0f; },
                           [self](float v) { if (self) self->SetBlur(v); }, value, duration)
      .SetTarget(Engine::Ref<Engine::Object>(this));
}

void CameraBlur::OnRenderImage(Engine::RenderTexture& source, Engine::RenderTexture* destination) {
  if (!shader || blur <= 0) {
    Engine::Graphics::Blit(source, destination);
    return;
  }
  Engine::Material* material = Material();
  if (zoom < 2) {
    material->SetFloat("_Taps", 1);
    for (int i = 0; i < 4; ++i) material->SetVector("_Offset" + std::to_string(i), {});
    Engine::Graphics::Blit(source, destination, material);
    return;
  }
  const int width = std::max(1, source.width() / zoom), height = std::max(1, source.height() / zoom);
  auto small = Engine::RenderTexture::GetTemporary(width, height, 0, source.format());
  material->SetFloat("_Taps", 4);
  for (int i = 0; i < 4; ++i)
    material->SetVector("_Offset" + std::to_string(i), {offsets[i].x, offsets[i].y, 0, 0});
  if (small) {
    Engine::Graphics::Blit(source, small.get(), material);
    Engine::Graphics::Blit(*small, destination);
    Engine::RenderTexture::ReleaseTemporary(small);
  } else {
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
  if (height / width <= referenceResolution.y / referenceResolution.x) return;
  const float h = std::round(referenceResolution.x / width * height);
  camera->fieldOfView *= h / referenceResolution.y;
}

// --- Billboard ----------------------------------------------------------------------

void Billboard::Bind(Engine::TypeBinder<Billboard>& type) {
  type.Field("targetCamera", &Billboard::targetCamera).Field("is2d", &Billboard::is2d).Field("ratio", &Billboard::ratio);
}

void Billboard::Start() {
  if (!targetCamera)
    if (Engine::Camera* camera = Engine::Camera::main()) targetCamera = &camera->sceneObject();
  Face();
}

void Billboard::Update() { Face(); }

void Billboard::Face() {
  Engine::SceneObject* camera = targetCamera.get();
  if (!camera) return;
  const Engine::Transform& c = camera->transform();
  if (is2d) {
    const Quaternion q = c.rotation();
    transform().SetRotation({q.x * ratio, q.y * ratio, q.z * ratio, q.w});
    return;
  }
  const Vector3 o = transform().position();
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
  screenPos_ = camera->WorldToScreenPoint(transform().position());
  if (Engine::Camera* view = _viewCamera.get()) {
    // The point of the target's plane under that screen point; none found: the origin.
    const Engine::Ray ray = view->ScreenPointToRay({screenPos_.x, screenPos_.y, 0});
    const Vector3 normal = placed->transform().rotation() * Vector3{0, 0, 1};
    const float facing = Dot(normal, ray.direction);
    Vector3 world;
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
  if (!shader || !Engine::Renderer::available()) {
    Engine::Log::Error("FXAA is not supported on this device.");
    SetEnabled(false);
    return;
  }
  mat_ = Engine::Material::Create(shader, "FXAA");
  const auto w = static_cast<float>(Engine::Device::screenWidth());
  const auto h = static_cast<float>(Engine::Device::screenHeight());
  mat_->SetVector("_rcpFrame", {1 / w, 1 / h, 0, 0});
  mat_->SetVector("_rcpFrameOpt", {2 / w, 2 / h, 0.5f / w, 0.5f / h});
}

void FXAA::OnRenderImage(Engine::RenderTexture& source, Engine::RenderTexture* destination) {
  Engine::Graphics::Blit(source, destination, mat_.get());
}

}  // namespace Velmora::Support
