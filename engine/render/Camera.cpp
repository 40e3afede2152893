/*
 * Turns a camera's transform and fields into the matrices, pixel rectangle and point conversions
 * that drawing and picking need. Nothing is cached: each query works from the current target,
 * rect, transform and overrides, so a changed field counts at once. The conversions build on
 * pixelRect and the view matrix, and ScreenPointToRay builds on ScreenToWorldPoint. The camera
 * list is likewise gathered afresh from the world's roots on each call.
 */
#include "engine/render/Camera.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/assets/RenderTexture.h"
#include "engine/platform/Device.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/TypeRegistry.h"
#include "engine/scene/World.h"

namespace Engine {

void Camera::Bind(TypeBinder<Camera>& type) {
  // These strings are the field names in scene data, so renaming one breaks existing scenes. The
  // target texture and the matrix overrides are not bound and are set from code.
  type.Field("depth", &Camera::depth)
      .Field("cullingMask", &Camera::cullingMask)
      .Field("clearFlags", &Camera::clearFlags)
      .Field("backgroundColor", &Camera::backgroundColor)
      .Field("orthographic", &Camera::orthographic)
      .Field("orthographicSize", &Camera::orthographicSize)
      .Field("fieldOfView", &Camera::fieldOfView)
      .Field("nearClipPlane", &Camera::nearClipPlane)
      .Field("farClipPlane", &Camera::farClipPlane)
      .Field("rect", &Camera::rect);
}

int Camera::targetWidth() const { return targetTexture ? targetTexture->width() : Device::screenWidth(); }

int Camera::targetHeight() const { return targetTexture ? targetTexture->height() : Device::screenHeight(); }

Rect Camera::pixelRect() const {
  const float w = static_cast<float>(targetWidth()), h = static_cast<float>(targetHeight());
  const float x0 = std::clamp(rect.x, 0.0f, 1.0f), y0 = std::clamp(rect.y, 0.0f, 1.0f);
  // Clamps the edges rather than the size, so a rect that hangs over the target is cut off. With x
  // = -0.25 and width = 1 on 800 pixels, the edges are 0 and 0.75 and the width is 600.
  const float x1 = std::clamp(rect.x + rect.width, 0.0f, 1.0f), y1 = std::clamp(rect.y + rect.height, 0.0f, 1.0f);
  return {std::round(x0 * w), std::round(y0 * h), std::round(std::max(0.0f, x1 - x0) * w),
          std::round(std::max(0.0f, y1 - y0) * h)};
}

float Camera::aspect() const {
  Rect pixels = pixelRect();
  // An empty rectangle gives 1 instead of a division by zero.
  return pixels.height > 0 ? pixels.width / pixels.height : 1;
}

Vector3 Camera::forward() const { return transform().rotation() * Vector3{0, 0, 1}; }

Matrix4x4 Camera::worldToCameraMatrix() const {
  if (worldToCameraOverride) return *worldToCameraOverride;
  const Transform& t = transform();
  // The object's scale is left out, so scaling it does not distort the view.
  const Matrix4x4 cameraToWorld = Matrix4x4::Translate(t.position()) * Matrix4x4::Rotate(t.rotation());
  // The transform looks along +z but OpenGL camera space looks down -z, so z is flipped last: a
  // point 5 units ahead ends at z = -5.
  return Matrix4x4::Scale({1, 1, -1}) * cameraToWorld.Inverse();
}

Matrix4x4 Camera::projectionMatrix() const {
  if (projectionOverride) return *projectionOverride;
  const float a = aspect();
  if (orthographic)
    return Matrix4x4::Ortho(-orthographicSize * a, orthographicSize * a, -orthographicSize, orthographicSize,
                            nearClipPlane, farClipPlane);
  return Matrix4x4::Perspective(fieldOfView, a, nearClipPlane, farClipPlane);
}

Vector3 Camera::WorldToScreenPoint(Vector3 world) const {
  const Vector3 view = worldToCameraMatrix().MultiplyPoint(world);
  const Vector3 ndc = projectionMatrix().MultiplyPoint(view);
  const Rect pixels = pixelRect();
  return {pixels.x + (ndc.x + 1) / 2 * pixels.width, pixels.y + (ndc.y + 1) / 2 * pixels.height, -view.z};
}

Vector3 Camera::ScreenToWorldPoint(Vector3 screen) const {
  const Rect pixels = pixelRect();
  const float nx = pixels.width > 0 ? (screen.x - pixels.x) / pixels.width * 2 - 1 : 0;
  const float ny = pixels.height > 0 ? (screen.y - pixels.y) / pixels.height * 2 - 1 : 0;
  float halfHeight = orthographicSize;
  // Half the visible height at that distance, from half the angle in radians: 60 degrees at z = 10
  // gives tan(30°) * 10, about 5.77.
  if (!orthographic) halfHeight = std::tan(fieldOfView * 3.14159265358979f / 360) * screen.z;
  const Vector3 view{nx * halfHeight * aspect(), ny * halfHeight, -screen.z};
  return worldToCameraMatrix().Inverse().MultiplyPoint(view);
}

Ray Camera::ScreenPointToRay(Vector3 screen) const {
  const Vector3 origin = ScreenToWorldPoint({screen.x, screen.y, nearClipPlane});
  Vector3 direction = forward();
  if (!orthographic) {
    // Two points under the same pixel, one unit of depth apart, give the perspective direction;
    // orthographic rays all run along forward.
    direction = ScreenToWorldPoint({screen.x, screen.y, nearClipPlane + 1}) - origin;
    const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    if (length > 0) direction = direction * (1 / length);
  }
  return {origin, direction};
}

Camera::Camera() : creation_(nextCreation_++) {}

void Camera::Awake() { name = sceneObject().name; }

void Camera::OnEnable() { name = sceneObject().name; }

std::vector<Camera*> Camera::allCameras() {
  std::vector<Camera*> cameras;
  for (SceneObject* root : World::Get().roots())
    for (Camera* camera : root->GetBehavioursInChildren<Camera>())
      if (camera->isActiveAndEnabled()) cameras.push_back(camera);
  std::sort(cameras.begin(), cameras.end(), [](const Camera* a, const Camera* b) {
    // Creation numbers are unique, so equal depths still get a fixed order, which std::sort alone
    // does not promise.
    return a->depth != b->depth ? a->depth < b->depth : a->creation_ < b->creation_;
  });
  return cameras;
}

Camera* Camera::main() {
  for (Camera* camera : allCameras())
    if (camera->sceneObject().tag == "MainCamera") return camera;
  return nullptr;
}

// Accepts the exact name or the integer value, so "Depth" and 3 mean the same. On a mismatch v
// keeps its value and the returned text says what is accepted.
FieldError FieldTraits<CameraClearFlags>::Read(const nlohmann::json& j, CameraClearFlags& v, const FieldContext&) {
  static constexpr std::pair<const char*, CameraClearFlags> kNames[] = {{"Skybox", CameraClearFlags::Skybox},
                                                                        {"SolidColor", CameraClearFlags::SolidColor},
                                                                        {"Depth", CameraClearFlags::Depth},
                                                                        {"Nothing", CameraClearFlags::Nothing}};
  for (auto [text, flags] : kNames)
    if ((j.is_string() && j.get<std::string>() == text) ||
        (j.is_number_integer() && j.get<int64_t>() == static_cast<int64_t>(flags))) {
      v = flags;
      return {};
    }
  return "expects \"Skybox\", \"SolidColor\", \"Depth\" or \"Nothing\"";
}

}  // namespace Engine
