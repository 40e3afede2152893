/*
 * Runs a view's life from start to destruction and passes its events to the script hooks. Start
 * plays the opening animation, prepares the controllers, announces a Bind view and only then looks
 * for a camera, so a hook that calls SetViewCamera takes precedence through the shared
 * _isCameraSetted flag. Exit leads to OnDestroy either directly through Dispose or by way of a
 * "Close" state. Lookups by name serve viewObjects from a map built on first use and fall back to
 * the transform. The last function reads a ViewType from JSON.
 */
#include "views/View.h"

#include <array>

#include <nlohmann/json.hpp>

#include "engine/anim/Animator.h"
#include "engine/render/Camera.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/scene/TypeRegistry.h"
#include "engine/ui/Canvas.h"

namespace Velmora {

// --- TriggerHandlers -------------------------------------------------------------

TriggerHandlers::Id TriggerHandlers::Add(Handler handler) {
  const Id id = nextId_++;
  handlers_.emplace_back(id, std::move(handler));
  return id;
}

void TriggerHandlers::Remove(Id id) {
  std::erase_if(handlers_, [id](const auto& entry) { return entry.first == id; });
}

// Iterating over a copy means a handler removed during the pass is still called in it, and one
// added during the pass first runs at the next Raise.
void TriggerHandlers::Raise(Engine::SceneObject* sender, const std::string& type, const std::string& data) const {
  const auto handlers = handlers_;  // a handler may unsubscribe while it runs
  for (const auto& [id, handler] : handlers)
    if (handler) handler(sender, type, data);
}

// --- View ----------------------------------------------------------------------------

void View::Bind(Engine::TypeBinder<View>& type) {
  type.Field("type", &View::type)
      .Field("viewCamera", &View::viewCamera)
      .Field("viewName", &View::viewName)
      .Field("viewObjects", &View::viewObjects)
      .Field("controllers", &View::controllers)
      .Field("preview", &View::preview)
      .Method("Exit", &View::Exit)
      .Method("Dispose", &View::Dispose);
}

void View::Start() {
  PlayAnimatorState("Open", 0);
  for (Support::Controller& controller : controllers) {
    // Set before OnStateChanged so that the controller already has its scene object when it
    // applies its state.
    controller.gameObject = &sceneObject();
    controller.OnStateChanged();
  }
  if (type == ViewType::Bind && script.startView) script.startView(*this);
  if (viewCamera.empty() || _isCameraSetted) return;
  for (Engine::Camera* camera : Engine::Camera::allCameras())
    if (camera->name == viewCamera) return SetViewCamera(camera, 100);
}

void View::OnDestroy() {
  // Set before the hook runs, so closeView already sees wasDestroyed() return true.
  _isDestroyed = true;
  if (type == ViewType::Bind && script.closeView) script.closeView(*this);
}

void View::Trigger(Engine::SceneObject* sender, const std::string& type, const std::string& data) {
  // There is no ViewType test here, so Normal and ItemRenderer views forward triggers too; the
  // parameter `type` hides the member of that name.
  if (script.trigger) script.trigger(*this, sender, type, data);
}

void View::SetViewCamera(Engine::Camera* camera, int32_t distance) {
  // Set ahead of the canvas check, so even a call that finds no canvas stops Start from attaching
  // a camera later.
  _isCameraSetted = true;
  auto* canvas = sceneObject().GetBehaviour<Engine::Canvas>();
  if (!canvas) return;
  if (camera) {
    canvas->worldCamera = camera;
    canvas->renderMode = Engine::RenderMode::ScreenSpaceCamera;
    canvas->planeDistance = static_cast<float>(distance);
    viewCamera = camera->name;
  } else {
    canvas->worldCamera = nullptr;
    canvas->renderMode = Engine::RenderMode::ScreenSpaceOverlay;
    viewCamera.clear();
  }
}

Engine::SceneObject* View::GetViewObject(std::string_view name) {
  if (name.empty()) return nullptr;
  if (name.find('/') == std::string_view::npos) {
    if (!_viewMapBuilt) {
      _viewMapBuilt = true;
      for (const auto& object : viewObjects)
        if (object) _viewMap[object->name] = object;
    }
    // Keys are the names at indexing time: an object indexed as "A" and renamed "B" is still found
    // here under "A". An entry whose reference has become empty falls through to the transform
    // search.
    if (auto it = _viewMap.find(std::string(name)); it != _viewMap.end() && it->second) return it->second.get();
  }
  return sceneObject().transform().Find(name);
}

Support::Controller* View::GetController(std::string_view name) {
  // The result points into the vector, so adding or removing controllers can invalidate it.
  for (Support::Controller& controller : controllers)
    if (controller.name == name) return &controller;
  return nullptr;
}

bool View::PlayAnimatorState(std::string_view name, int32_t layerIndex) {
  auto* animator = sceneObject().GetBehaviour<Engine::Animator>();
  if (!animator || !animator->HasState(layerIndex, name)) return false;
  animator->Play(name, layerIndex, 0);
  return true;
}

void View::Exit() {
  if (!PlayAnimatorState("Close", 0)) Dispose();
}

void View::Dispose() { Engine::Destroy(sceneObject()); }

}  // namespace Velmora

namespace Engine {

FieldError FieldTraits<Velmora::ViewType>::Read(const nlohmann::json& j, Velmora::ViewType& v, const FieldContext&) {
  using Velmora::ViewType;
  if (j.is_string()) {
    const std::string name = j.get<std::string>();
    for (auto [text, value] : {std::pair{"Normal", ViewType::Normal}, std::pair{"Bind", ViewType::Bind},
                               std::pair{"ItemRenderer", ViewType::ItemRenderer}})
      if (name == text) {
        v = value;
        return {};
      }
    return "expects \"Normal\", \"Bind\" or \"ItemRenderer\", not \"" + name + "\"";
  }
  // The range is checked before the cast: 2 becomes ItemRenderer, while 3, -1 and 1.0 reach the
  // error below and leave `v` unchanged.
  if (j.is_number_integer() && j.get<int64_t>() >= 0 && j.get<int64_t>() <= 2) {
    v = static_cast<ViewType>(j.get<int64_t>());
    return {};
  }
  return "expects \"Normal\", \"Bind\", \"ItemRenderer\" or 0 to 2";
}

}  // namespace Engine
