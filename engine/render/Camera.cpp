#include "engine/render/Camera.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "engine/scene/SceneObject.h"
#include "engine/scene/TypeRegistry.h"
#include "engine/scene/World.h"

namespace Engine {

void Camera::Bind(TypeBinder<Camera>& type) {
  type.Field("depth", &Camera::depth)
      .Field("cullingMask", &Camera::cullingMask)
      .Field("clearFlags", &Camera::clearFlags)
      .Field("backgroundColor", &Camera::backgroundColor);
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
    return a->depth != b->depth ? a->depth < b->depth : a->creation_ < b->creation_;
  });
  return cameras;
}

Camera* Camera::main() {
  for (Camera* camera : allCameras())
    if (camera->sceneObject().tag == "MainCamera") return camera;
  return nullptr;
}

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
