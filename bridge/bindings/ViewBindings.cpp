// Views, their controllers (and a check group's) and controlled objects, animators and their exit
// hooks in the script API (managed/View.cs, managed/Controller.cs,
// managed/Support/ControlledObject.cs, managed/Engine/Animator.cs,
// managed/State/ExitMachine.cs).
#include <mono/metadata/object.h>

#include <memory>
#include <string>
#include <vector>

#include "ScriptBindings.g.h"

#include "base/Chief.h"
#include "bridge/ScriptApi.h"
#include "bridge/ScriptCallback.h"
#include "bridge/bindings/ScriptListeners.h"
#include "engine/anim/Animator.h"
#include "engine/render/Camera.h"
#include "engine/scene/SceneObject.h"
#include "engine/script/ScriptObject.h"
#include "ui/CheckGroup.h"
#include "views/ExitMachine.h"
#include "views/View.h"

using Engine::ScriptObject;
using Velmora::View;
using Velmora::ScriptApi::LiveOrRaise;
using Velmora::ScriptApi::NewOptionalString;
using Velmora::ScriptApi::ReadOptionalString;
using Velmora::ScriptApi::WrapRaw;

namespace {

// Gives null after raising an error in the script when the view is gone, so each binding must test
// the result and hand back a neutral value such as 0, false, -1 or null.
View* LiveView(MonoObject* view) { return LiveOrRaise<View>(view, "View"); }

// The controller a script-side Controller stands for: a view's by index, or a
// check group's own (index 0); raises when its owner is gone or no longer has it.
Velmora::Support::Controller* ControllerAt(MonoObject* owner, int32_t index) {
  // The owner is first taken as a plain Behaviour because it may be a view or a check group; the
  // casts below tell which. If it is gone, the error has already been raised here, so the null
  // return adds no second one.
  auto* behaviour = LiveOrRaise<Engine::Behaviour>(owner, "controller's owner");
  if (!behaviour) return nullptr;
  // A group has one controller, so just index 0 matches. With another index a group falls through
  // to the view test below, and raises there unless it is a View as well.
  if (auto* group = dynamic_cast<Velmora::UI::CheckGroup*>(behaviour); group && index == 0) return &group->controller;
  auto* view = dynamic_cast<View*>(behaviour);
  // With three controllers, 0 to 2 pass while -1 and 3 raise. The null test must come first
  // because the size is read through view, and the negative test must stand before the cast to
  // size_t, which would turn -1 into a huge number.
  if (!view || index < 0 || index >= static_cast<int32_t>(view->controllers.size())) {
    Velmora::ScriptApi::RaiseInScript("System.InvalidOperationException", "the view no longer has this controller");
    return nullptr;
  }
  // This points into the vector's own storage, so it holds only until controllers is resized or
  // replaced. The bindings look it up again on each call and do not keep it.
  return &view->controllers[static_cast<size_t>(index)];
}

// The name under which script subscriptions to handleTrigger are filed. Adding, listing and
// removing must all use the same one, or they would not find each other's entries.
constexpr const char* kTrigger = "handleTrigger";

// The live T of each entry of a managed array of wrappers; destroyed and null entries are left out.
template <class T>
std::vector<Engine::Ref<T>> RefsOf(MonoObject* array) {
  std::vector<Engine::Ref<T>> refs;
  // A null array is read as an empty list, so a setter given null clears its field.
  if (!array) return refs;
  auto* items = reinterpret_cast<MonoArray*>(array);
  // Skipping closes the gaps: an array of A, null, B gives two refs, and B moves from index 2 to
  // index 1.
  for (uintptr_t i = 0; i < mono_array_length(items); ++i)
    if (T* object = Velmora::ScriptApi::Unwrap<T>(mono_array_get(items, MonoObject*, i))) refs.emplace_back(object);
  return refs;
}

// A managed array of `className` (Velmora.dll) with the wrappers of `refs` (null for dead ones).
template <class T>
MonoObject* ArrayOf(const std::vector<Engine::Ref<T>>& refs, const char* nameSpace, const char* className) {
  std::vector<Engine::Object*> objects;
  // Dead refs keep their place as null, so length and positions match the native list. RefsOf
  // drops such entries, so a script that reads a list and writes it back also shortens it by its
  // dead ones.
  for (const auto& ref : refs) objects.push_back(ref.get());
  return Velmora::ScriptApi::NewObjectArrayRaw(Velmora::ScriptApi::ApiClass(nameSpace, className), objects);
}

// An exit hook the script holds: the animator's hook forwards to it, so the
// script can change its run type after attaching it.
class SharedExitHook : public Engine::StateMachineBehaviour {
 public:
  // Ownership is shared with the handle that Attach creates, so the ExitMachine lives on while
  // either the animator's hook or that handle still has it.
  explicit SharedExitHook(std::shared_ptr<Velmora::State::ExitMachine> hook) : hook_(std::move(hook)) {}
  void OnStateEnter(Engine::Animator& animator, const Engine::AnimatorStateInfo& state, int layer) override {
    hook_->OnStateEnter(animator, state, layer);
  }
  void OnStateExit(Engine::Animator& animator, const Engine::AnimatorStateInfo& state, int layer) override {
    hook_->OnStateExit(animator, state, layer);
  }

 private:
  std::shared_ptr<Velmora::State::ExitMachine> hook_;
};

}  // namespace

namespace Bindings {

// --- View ------------------------------------------------------------------------

int32_t Velmora_View_get_type(MonoObject* self) {
  View* view = LiveView(self);
  return view ? static_cast<int32_t>(view->type) : 0;
}
void Velmora_View_set_type(MonoObject* self, int32_t value) {
  // The number is cast as it comes, so the script has to pass ViewType's own values.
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
  // The camera is given to the script as a name, not as a wrapper of a Camera.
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
  // The sender is unwrapped without raising, so a null or destroyed sender reaches Trigger as
  // null, while a dead view is an error and nothing is triggered.
  if (View* view = LiveView(self))
    view->Trigger(Velmora::ScriptApi::Unwrap<Engine::SceneObject>(sender), ScriptObject::ReadString(type),
                  ScriptObject::ReadString(data));
}

void Velmora_View_SetViewCameraByName(MonoObject* self, MonoObject* cameraName, int32_t distance) {
  View* view = LiveView(self);
  if (!view) return;
  const std::string name = ScriptObject::ReadString(cameraName);
  Engine::Camera* found = nullptr;
  // An empty name skips the search, so it cannot pick a camera that happens to have no name.
  if (!name.empty())
    for (Engine::Camera* camera : Engine::Camera::allCameras())
      if (camera->name == name) {
        // The first match in the order of allCameras wins when several cameras share the name.
        found = camera;
        break;
      }
  // This runs even when nothing was found: an empty or unknown name passes a null camera on with
  // the distance, and no error is raised here.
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
  // An unknown object name is an ordinary null result for the script, not an error. The test is
  // needed because the next line dereferences the object.
  if (!object) return nullptr;
  // The managed type is turned into its class first, and the search then returns the first
  // behaviour on the object whose wrapper is of that class.
  return WrapRaw(Velmora::ScriptApi::FirstBehaviourOfWrapperClass(*object, Velmora::ScriptApi::ClassOfType(type)));
}

int32_t Velmora_View_ControllerIndex(MonoObject* self, MonoObject* name) {
  View* view = LiveView(self);
  if (!view) return -1;
  Velmora::Support::Controller* controller = view->GetController(ScriptObject::ReadString(name));
  // The index comes from pointer distance, so GetController must return an element of this very
  // vector: a pointer to the third element gives 2, which ControllerAt turns back into the same
  // controller. An unknown name gives -1 without an error, whereas a dead view gives -1 with one.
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
  // A view that can still be unwrapped but already reports wasDestroyed counts as destroyed too.
  return !view || view->wasDestroyed();
}

int32_t Velmora_View_ControllerCount(MonoObject* self) {
  View* view = LiveView(self);
  // Indexes from 0 up to one less than this count are the ones ControllerAt accepts for a view.
  return view ? static_cast<int32_t>(view->controllers.size()) : 0;
}

MonoObject* Velmora_View_get_viewObjects(MonoObject* self) {
  View* view = LiveView(self);
  return view ? ArrayOf(view->viewObjects, "Velmora.Engine", "SceneObject") : nullptr;
}
void Velmora_View_set_viewObjects(MonoObject* self, MonoObject* value) {
  // The whole list is replaced, not added to.
  if (View* view = LiveView(self)) view->viewObjects = RefsOf<Engine::SceneObject>(value);
}

// handleTrigger: subscriptions live in the view's own handler list (see ScriptListeners.h).
void Velmora_View_AddTriggerHandler(MonoObject* self, MonoObject* handler) {
  View* view = LiveView(self);
  if (!view) return;
  // The subscription is made before Add because the lambda below captures it. It is filed by the
  // view's instance id, so two views with the same handler keep separate entries.
  auto listener = Velmora::ScriptApi::ScriptListeners::Subscribe(view->GetInstanceID(), kTrigger, handler);
  // Wraps the managed delegate in a callable with the native signature, so that Chief::Invoke can
  // call it like any other handler.
  auto callback =
      Velmora::ScriptCallback<void(Engine::SceneObject*, const std::string&, const std::string&)>(handler);
  // The id is known only once Add has returned, so it is written into the listener afterwards.
  // RemoveTriggerHandlerAt needs it to take this handler out of the view's list.
  listener->id = view->handleTrigger.Add(
      [listener, callback](Engine::SceneObject* sender, const std::string& type, const std::string& data) {
        Velmora::Chief::Invoke(callback, sender, type, data);  // a handler that throws is logged
      });
}
MonoObject* Velmora_View_TriggerHandlers(MonoObject* self) {
  View* view = LiveView(self);
  return view ? Velmora::ScriptApi::ScriptListeners::Delegates(view->GetInstanceID(), kTrigger) : nullptr;
}
void Velmora_View_RemoveTriggerHandlerAt(MonoObject* self, int32_t index) {
  View* view = LiveView(self);
  if (!view) return;
  // An index without a subscription yields no id, and the call then does nothing and raises
  // nothing.
  if (auto id = Velmora::ScriptApi::ScriptListeners::IdAt(view->GetInstanceID(), kTrigger, index))
    view->handleTrigger.Remove(*id);
}

// --- Controller --------------------------------------------------------------------

MonoObject* Velmora_Support_Controller_NameOf(MonoObject* view, int32_t index) {
  // Here and in the bindings below, the owner named view may also be a check group, with index 0.
  auto* controller = ControllerAt(view, index);
  return controller ? ScriptObject::NewString(controller->name) : nullptr;
}
MonoObject* Velmora_Support_Controller_StateOf(MonoObject* view, int32_t index) {
  auto* controller = ControllerAt(view, index);
  // A controller may have no state at all, which the script sees as null and not as an empty
  // string.
  return controller ? NewOptionalString(controller->GetState()) : nullptr;
}
void Velmora_Support_Controller_SetRawStateOf(MonoObject* view, int32_t index, MonoObject* state) {
  // Writes the stored state directly and does not go through SetState, unlike ApplyState below.
  // Swapping the two would change what a script's assignment sets off.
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

MonoObject* Velmora_Support_Controller_ObjectsOf(MonoObject* view, int32_t index) {
  auto* controller = ControllerAt(view, index);
  return controller ? ArrayOf(controller->objects, "Velmora.Support", "ControlledObject") : nullptr;
}
void Velmora_Support_Controller_SetObjectsOf(MonoObject* view, int32_t index, MonoObject* objects) {
  // Null and destroyed entries are dropped, so the stored list may be shorter than the array
  // passed in.
  if (auto* controller = ControllerAt(view, index))
    controller->objects = RefsOf<Velmora::Support::ControlledObject>(objects);
}

// --- ControlledObject -------------------------------------------------------------------

MonoObject* Velmora_Support_ControlledObject_get_viewStates(MonoObject* self) {
  auto* object = LiveOrRaise<Velmora::Support::ControlledObject>(self, "ControlledObject");
  // Null has two meanings here: the object is gone, which has raised an error, or it has no list
  // of states, which has not.
  if (!object || !object->viewStates()) return nullptr;
  return Velmora::ScriptApi::NewStringArrayRaw(*object->viewStates());
}
void Velmora_Support_ControlledObject_set_viewStates(MonoObject* self, MonoObject* value) {
  auto* object = LiveOrRaise<Velmora::Support::ControlledObject>(self, "ControlledObject");
  if (!object) return;
  // Null removes the list, while an empty array stores a list with no entries. The getter keeps
  // the same difference, so a value read can be written back unchanged.
  if (!value) return object->SetViewStates(std::nullopt);
  object->SetViewStates(Velmora::ScriptApi::ReadStringArray(value));
}

// --- Animator ---------------------------------------------------------------------------

int32_t Velmora_Engine_Animator_get_layerCount(MonoObject* self) {
  auto* animator = LiveOrRaise<Engine::Animator>(self, "Animator");
  return animator ? animator->layerCount() : 0;
}
int32_t Velmora_Engine_Animator_GetLayerIndex(MonoObject* self, MonoObject* layerName) {
  auto* animator = LiveOrRaise<Engine::Animator>(self, "Animator");
  // A dead animator gives -1, since 0 would be a valid layer.
  return animator ? animator->GetLayerIndex(ScriptObject::ReadString(layerName)) : -1;
}
bool Velmora_Engine_Animator_HasState(MonoObject* self, int32_t layerIndex, MonoObject* stateName) {
  auto* animator = LiveOrRaise<Engine::Animator>(self, "Animator");
  return animator && animator->HasState(layerIndex, ScriptObject::ReadString(stateName));
}
void Velmora_Engine_Animator_Play(MonoObject* self, MonoObject* stateName, int32_t layer, float normalizedTime) {
  if (auto* animator = LiveOrRaise<Engine::Animator>(self, "Animator"))
    animator->Play(ScriptObject::ReadString(stateName), layer, normalizedTime);
}
MonoObject* Velmora_Engine_Animator_GetCurrentStateName(MonoObject* self, int32_t layerIndex) {
  auto* animator = LiveOrRaise<Engine::Animator>(self, "Animator");
  return animator ? ScriptObject::NewString(animator->GetCurrentAnimatorStateInfo(layerIndex).name) : nullptr;
}

// --- ExitMachine ------------------------------------------------------------------------

int32_t Velmora_State_ExitMachine_Attach(MonoObject* owner, MonoObject* animator, MonoObject* stateName,
                                         int32_t layerIndex, int32_t runType) {
  auto* target = LiveOrRaise<Engine::Animator>(animator, "Animator");
  if (!target) return 0;
  auto hook = std::make_shared<Velmora::State::ExitMachine>(static_cast<Velmora::State::ExitType>(runType));
  // If the animator does not accept the hook, 0 is returned before anything is held, and the local
  // pointer frees the ExitMachine on return.
  if (!target->AddStateBehaviour<SharedExitHook>(ScriptObject::ReadString(stateName), layerIndex, hook)) return 0;
  // Held in the name of the owner, not of the animator. The handle returned is what the two run
  // type bindings below expect.
  return Velmora::ScriptApi::Hold(owner, hook);
}
int32_t Velmora_State_ExitMachine_RunTypeOf(int32_t handle) {
  auto* hook = Velmora::ScriptApi::HeldOrRaise<Velmora::State::ExitMachine>(handle);
  return hook ? static_cast<int32_t>(hook->runType) : 0;
}
void Velmora_State_ExitMachine_SetRunTypeOf(int32_t handle, int32_t runType) {
  // This writes to the same ExitMachine that SharedExitHook forwards to, so the attached hook sees
  // the new run type without being attached again.
  if (auto* hook = Velmora::ScriptApi::HeldOrRaise<Velmora::State::ExitMachine>(handle))
    hook->runType = static_cast<Velmora::State::ExitType>(runType);
}

}  // namespace Bindings
