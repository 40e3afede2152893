// Views and their controllers in the script API (managed/View.cs, managed/Controller.cs).
#include <string>

#include "ScriptBindings.g.h"

#include "bridge/ScriptApi.h"
#include "engine/render/Camera.h"
#include "engine/scene/SceneObject.h"
#include "views/View.h"

using Engine::ScriptObject;
using Velmora::View;
using Velmora::ScriptApi::LiveOrRaise;
using Velmora::ScriptApi::NewOptionalString;
using Velmora::ScriptApi::ReadOptionalString;
using Velmora::ScriptApi::WrapRaw;

namespace {

View* LiveView(MonoObject* view) { return LiveOrRaise<View>(view, "View"); }

// The controller a script-side Controller stands for; raises when its view is
// gone or no longer has that many controllers.
Velmora::Support::Controller* ControllerAt(MonoObject* view, int32_t index) {
  View* owner = LiveView(view);
  if (!owner) return nullptr;
  if (index < 0 || index >= static_cast<int32_t>(owner->controllers.size())) {
    Velmora::ScriptApi::RaiseInScript("System.InvalidOperationException", "the view no longer has this controller");
    return nullptr;
  }
  return &owner->controllers[static_cast<size_t>(index)];
}

}  // namespace

namespace Bindings {

// --- View ------------------------------------------------------------------------

int32_t Velmora_View_get_type(MonoObject* self) {
  View* view = LiveView(self);
  return view ? static_cast<int32_t>(view->type) : 0;
}
void Velmora_View_set_type(MonoObject* self, int32_t value) {
  if (View* view = LiveView(self)) view->type = static_cast<Velmora::ViewType>(value);
}
MonoObject* Velmora_View_get_viewName(MonoObject* self) {
  View* view = LiveView(self);
  return view ? ScriptObject::NewString(view->viewName) : nullptr;
}
void Velmora_View_set_viewName(MonoObject* self, MonoObject* value) {
  if (View* view = LiveView(self)) view->viewName = ScriptObject::ReadString(value);
}
MonoObject* Velmora_View_get_viewCamera(MonoObject* self) {
  View* view = LiveView(self);
  return view ? ScriptObject::NewString(view->viewCamera) : nullptr;
}
bool Velmora_View_get_preview(MonoObject* self) {
  View* view = LiveView(self);
  return view && view->preview;
}
void Velmora_View_set_preview(MonoObject* self, bool value) {
  if (View* view = LiveView(self)) view->preview = value;
}

void Velmora_View_Trigger(MonoObject* self, MonoObject* sender, MonoObject* type, MonoObject* data) {
  if (View* view = LiveView(self))
    view->Trigger(Velmora::ScriptApi::Unwrap<Engine::SceneObject>(sender), ScriptObject::ReadString(type),
                  ScriptObject::ReadString(data));
}

void Velmora_View_SetViewCameraByName(MonoObject* self, MonoObject* cameraName, int32_t distance) {
  View* view = LiveView(self);
  if (!view) return;
  const std::string name = ScriptObject::ReadString(cameraName);
  Engine::Camera* found = nullptr;
  if (!name.empty())
    for (Engine::Camera* camera : Engine::Camera::allCameras())
      if (camera->name == name) {
        found = camera;
        break;
      }
  view->SetViewCamera(found, distance);
}

MonoObject* Velmora_View_GetViewObject(MonoObject* self, MonoObject* name) {
  View* view = LiveView(self);
  return view ? WrapRaw(view->GetViewObject(ScriptObject::ReadString(name))) : nullptr;
}

MonoObject* Velmora_View_GetViewComponentOfType(MonoObject* self, MonoObject* name, MonoObject* type) {
  View* view = LiveView(self);
  if (!view) return nullptr;
  Engine::SceneObject* object = view->GetViewObject(ScriptObject::ReadString(name));
  if (!object) return nullptr;
  return WrapRaw(Velmora::ScriptApi::FirstBehaviourOfWrapperClass(*object, Velmora::ScriptApi::ClassOfType(type)));
}

int32_t Velmora_View_ControllerIndex(MonoObject* self, MonoObject* name) {
  View* view = LiveView(self);
  if (!view) return -1;
  Velmora::Support::Controller* controller = view->GetController(ScriptObject::ReadString(name));
  return controller ? static_cast<int32_t>(controller - view->controllers.data()) : -1;
}

bool Velmora_View_PlayAnimatorState(MonoObject* self, MonoObject* name, int32_t layerIndex) {
  View* view = LiveView(self);
  return view && view->PlayAnimatorState(ScriptObject::ReadString(name), layerIndex);
}
void Velmora_View_Exit(MonoObject* self) {
  if (View* view = LiveView(self)) view->Exit();
}
void Velmora_View_Dispose(MonoObject* self) {
  if (View* view = LiveView(self)) view->Dispose();
}
bool Velmora_View_IsDestroyed(MonoObject* self) {
  View* view = Velmora::ScriptApi::Unwrap<View>(self);  // no live view: destroyed, not an error
  return !view || view->wasDestroyed();
}

// --- Controller --------------------------------------------------------------------

MonoObject* Velmora_Support_Controller_NameOf(MonoObject* view, int32_t index) {
  auto* controller = ControllerAt(view, index);
  return controller ? ScriptObject::NewString(controller->name) : nullptr;
}
MonoObject* Velmora_Support_Controller_StateOf(MonoObject* view, int32_t index) {
  auto* controller = ControllerAt(view, index);
  return controller ? NewOptionalString(controller->GetState()) : nullptr;
}
void Velmora_Support_Controller_SetRawStateOf(MonoObject* view, int32_t index, MonoObject* state) {
  if (auto* controller = ControllerAt(view, index)) controller->_state = ReadOptionalString(state);
}
void Velmora_Support_Controller_ApplyState(MonoObject* view, int32_t index, MonoObject* state) {
  if (auto* controller = ControllerAt(view, index)) controller->SetState(ReadOptionalString(state));
}
bool Velmora_Support_Controller_ForcedPlayOf(MonoObject* view, int32_t index) {
  auto* controller = ControllerAt(view, index);
  return controller && controller->forcedPlay;
}
void Velmora_Support_Controller_SetForcedPlayOf(MonoObject* view, int32_t index, bool value) {
  if (auto* controller = ControllerAt(view, index)) controller->forcedPlay = value;
}

}  // namespace Bindings
