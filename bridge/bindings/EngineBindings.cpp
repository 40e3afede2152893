// The engine types of the script API: objects, scene objects, transforms,
// behaviours, the log and the clock (managed/Engine/).
#include "ScriptBindings.g.h"

#include "bridge/ScriptApi.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/Log.h"
#include "engine/scene/ObjectTemplate.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Time.h"
#include "engine/scene/Transform.h"

using Engine::ScriptObject;
using Velmora::ScriptApi::FirstBehaviourOfWrapperClass;
using Velmora::ScriptApi::LiveOrRaise;
using Velmora::ScriptApi::WrapRaw;

namespace {

// Gives scripts access to host objects by resolving a wrapper or an id, acting on the native
// object and wrapping what comes back. Calls that take a wrapper to act on go through LiveOrRaise
// first, and on null they do nothing more than return or write a neutral value. Transform calls
// resolve to a SceneObject and reach the transform through it, since both share one id. The
// recursive helper serves the search for a behaviour in an object and its children, taking the
// object's own behaviours before those further down.
Engine::Behaviour* FirstBehaviourInTree(Engine::SceneObject& object, MonoClass* type) {
  if (Engine::Behaviour* found = FirstBehaviourOfWrapperClass(object, type)) return found;
  // The search goes depth first: with children A and B, a match deep under A wins over one on B
  // itself. An inactive child is skipped with everything below it, while the object the search
  // starts from is not tested for being active.
  for (Engine::SceneObject* child : object.transform().children())
    if (child->activeInHierarchy())
      if (Engine::Behaviour* found = FirstBehaviourInTree(*child, type)) return found;
  return nullptr;
}

}  // namespace

namespace Bindings {

// --- Object ---------------------------------------------------------------------

MonoObject* Velmora_Engine_Object_get_name(MonoObject* self) {
  auto* object = LiveOrRaise<Engine::Object>(self, "object");
  return object ? ScriptObject::NewString(object->name) : nullptr;
}
void Velmora_Engine_Object_set_name(MonoObject* self, MonoObject* value) {
  if (auto* object = LiveOrRaise<Engine::Object>(self, "object")) object->name = ScriptObject::ReadString(value);
}
// Id 0 stands for no object and is answered without a lookup. Other ids are alive as long as
// FindById still returns something for them.
bool Velmora_Engine_Object_IsAlive(int32_t id) { return id != 0 && Engine::Object::FindById(id) != nullptr; }
void Velmora_Engine_Object_DestroyById(int32_t id) { Engine::Destroy(Engine::Object::FindById(id)); }

MonoObject* Velmora_Engine_Object_InstantiateById(MonoObject* original, int32_t parentId) {
  // The cast gives null both for an id that finds nothing and for an id whose object is not a
  // SceneObject. Since 0 means that no parent was asked for, null counts as an error only with a
  // non-zero id: 0 goes on without a parent, 42 with no such scene object raises.
  auto* parent = dynamic_cast<Engine::SceneObject*>(Engine::Object::FindById(parentId));
  if (parentId != 0 && !parent) {
    // The parent is checked before the original, so nothing has been created when this fails, and
    // with both gone the script is told about the parent.
    Velmora::ScriptApi::RaiseDestroyed("parent");
    return nullptr;
  }
  Engine::Object* source = LiveOrRaise<Engine::Object>(original, "original");
  if (!source) return nullptr;
  // Templates and scene objects are instantiated by different overloads, so the runtime type
  // decides. The template overload returns a pointer and the scene object overload a reference,
  // which is why only the second result has its address taken.
  if (auto* objectTemplate = dynamic_cast<Engine::ObjectTemplate*>(source))
    return WrapRaw(Engine::Instantiate(*objectTemplate, parent));
  if (auto* sceneObject = dynamic_cast<Engine::SceneObject*>(source))
    return WrapRaw(&Engine::Instantiate(*sceneObject, parent));
  // Reached by a live object of another kind, for example a Behaviour.
  Velmora::ScriptApi::RaiseInScript("System.ArgumentException", "only templates and scene objects can be instantiated");
  return nullptr;
}

// --- SceneObject ------------------------------------------------------------------

MonoObject* Velmora_Engine_SceneObject_Find(MonoObject* path) {
  return WrapRaw(Engine::SceneObject::Find(ScriptObject::ReadString(path)));
}
MonoObject* Velmora_Engine_SceneObject_CreateRoot(MonoObject* name) {
  return WrapRaw(&Engine::SceneObject::Create(ScriptObject::ReadString(name)));
}
bool Velmora_Engine_SceneObject_get_activeSelf(MonoObject* self) {
  auto* object = LiveOrRaise<Engine::SceneObject>(self, "SceneObject");
  return object && object->activeSelf();
}
bool Velmora_Engine_SceneObject_get_activeInHierarchy(MonoObject* self) {
  auto* object = LiveOrRaise<Engine::SceneObject>(self, "SceneObject");
  return object && object->activeInHierarchy();
}
MonoObject* Velmora_Engine_SceneObject_get_tag(MonoObject* self) {
  auto* object = LiveOrRaise<Engine::SceneObject>(self, "SceneObject");
  return object ? ScriptObject::NewString(object->tag) : nullptr;
}
void Velmora_Engine_SceneObject_set_tag(MonoObject* self, MonoObject* value) {
  if (auto* object = LiveOrRaise<Engine::SceneObject>(self, "SceneObject")) object->tag = ScriptObject::ReadString(value);
}
void Velmora_Engine_SceneObject_SetActive(MonoObject* self, bool active) {
  if (auto* object = LiveOrRaise<Engine::SceneObject>(self, "SceneObject")) object->SetActive(active);
}
MonoObject* Velmora_Engine_SceneObject_GetBehaviours(MonoObject* self) {
  auto* object = LiveOrRaise<Engine::SceneObject>(self, "SceneObject");
  if (!object) return nullptr;
  std::vector<Engine::Object*> live;
  // Destroyed behaviours can still be in the object's list, so they are left out here. The
  // collected pointers are borrowed and serve only to fill the array before this call ends.
  for (const auto& behaviour : object->behaviours())
    if (!behaviour->IsDestroyed()) live.push_back(behaviour.get());
  static MonoClass* behaviourClass = nullptr;  // looked up once the API assembly is there
  // The lookup is repeated on each call as long as the cached pointer is null, so an early call
  // that finds no class does not fix that result for later ones.
  if (!behaviourClass) behaviourClass = Velmora::ScriptApi::ApiClass("Velmora.Engine", "Behaviour");
  return Velmora::ScriptApi::NewObjectArrayRaw(behaviourClass, live);
}
void Velmora_Engine_SceneObject_DontDestroyOnLoad(MonoObject* self) {
  if (auto* object = LiveOrRaise<Engine::SceneObject>(self, "SceneObject")) object->DontDestroyOnLoad();
}
MonoObject* Velmora_Engine_SceneObject_GetBehaviourOfType(MonoObject* self, MonoObject* type) {
  auto* object = LiveOrRaise<Engine::SceneObject>(self, "SceneObject");
  // Looks at this object's own behaviours only; GetBehaviourInChildrenOfType uses the same test
  // but goes on into active children.
  return object ? WrapRaw(FirstBehaviourOfWrapperClass(*object, Velmora::ScriptApi::ClassOfType(type))) : nullptr;
}
MonoObject* Velmora_Engine_SceneObject_GetBehaviourInChildrenOfType(MonoObject* self, MonoObject* type) {
  auto* object = LiveOrRaise<Engine::SceneObject>(self, "SceneObject");
  return object ? WrapRaw(FirstBehaviourInTree(*object, Velmora::ScriptApi::ClassOfType(type))) : nullptr;
}

// --- Transform (a wrapper holding its scene object's id) ----------------------------

MonoObject* Velmora_Engine_Transform_OwnerOf(int32_t id) { return WrapRaw(Engine::Object::FindById(id)); }
MonoObject* Velmora_Engine_Transform_ParentOf(MonoObject* self) {
  // The wrapper is a Transform on the script side, but its id belongs to the scene object, so
  // SceneObject is the type to ask for. Asking for a transform type would not match the object
  // behind the id.
  auto* object = LiveOrRaise<Engine::SceneObject>(self, "Transform");
  return object ? WrapRaw(object->transform().parent()) : nullptr;
}
void Velmora_Engine_Transform_SetParentById(MonoObject* self, int32_t parentId) {
  auto* object = LiveOrRaise<Engine::SceneObject>(self, "Transform");
  if (!object) return;
  // Follows the parent rule of InstantiateById: id 0 passes null to SetParent, while a non-zero id
  // without a scene object raises and leaves the present parent as it was.
  auto* parent = dynamic_cast<Engine::SceneObject*>(Engine::Object::FindById(parentId));
  if (parentId != 0 && !parent) return Velmora::ScriptApi::RaiseDestroyed("parent");
  object->transform().SetParent(parent);
}
int32_t Velmora_Engine_Transform_get_childCount(MonoObject* self) {
  auto* object = LiveOrRaise<Engine::SceneObject>(self, "Transform");
  return object ? object->transform().childCount() : 0;
}
MonoObject* Velmora_Engine_Transform_GetChild(MonoObject* self, int32_t index) {
  auto* object = LiveOrRaise<Engine::SceneObject>(self, "Transform");
  if (!object) return nullptr;
  // Checked before GetChild is called, so it receives only existing indices: with three children 0
  // to 2 pass, while -1 and 3 raise.
  if (index < 0 || index >= object->transform().childCount()) {
    Velmora::ScriptApi::RaiseInScript("System.ArgumentOutOfRangeException", "child index out of range");
    return nullptr;
  }
  return WrapRaw(object->transform().GetChild(index));
}
MonoObject* Velmora_Engine_Transform_Find(MonoObject* self, MonoObject* path) {
  auto* object = LiveOrRaise<Engine::SceneObject>(self, "Transform");
  return object ? WrapRaw(object->transform().Find(ScriptObject::ReadString(path))) : nullptr;
}
void Velmora_Engine_Transform_GetLocalPosition(MonoObject* self, Engine::Vector3* value) {
  // The caller's struct is written in either case, with a default vector when the object could not
  // be resolved, so it does not keep an old value.
  auto* object = LiveOrRaise<Engine::SceneObject>(self, "Transform");
  *value = object ? object->transform().localPosition : Engine::Vector3{};
}
void Velmora_Engine_Transform_SetLocalPosition(MonoObject* self, Engine::Vector3* value) {
  if (auto* object = LiveOrRaise<Engine::SceneObject>(self, "Transform")) object->transform().localPosition = *value;
}

// --- Behaviour --------------------------------------------------------------------

bool Velmora_Engine_Behaviour_get_enabled(MonoObject* self) {
  auto* behaviour = LiveOrRaise<Engine::Behaviour>(self, "Behaviour");
  return behaviour && behaviour->enabled();
}
void Velmora_Engine_Behaviour_set_enabled(MonoObject* self, bool enabled) {
  if (auto* behaviour = LiveOrRaise<Engine::Behaviour>(self, "Behaviour")) behaviour->SetEnabled(enabled);
}
bool Velmora_Engine_Behaviour_get_isActiveAndEnabled(MonoObject* self) {
  auto* behaviour = LiveOrRaise<Engine::Behaviour>(self, "Behaviour");
  // Unlike enabled, which reports the behaviour's own switch, this asks the host for the combined
  // state.
  return behaviour && behaviour->isActiveAndEnabled();
}
MonoObject* Velmora_Engine_Behaviour_get_sceneObject(MonoObject* self) {
  auto* behaviour = LiveOrRaise<Engine::Behaviour>(self, "Behaviour");
  // The accessor returns a reference, so a behaviour that was resolved needs no further null check
  // for its owner.
  return behaviour ? WrapRaw(&behaviour->sceneObject()) : nullptr;
}

// --- HostObject -----------------------------------------------------------------

void Velmora_Engine_HostObject_ReleaseHandle(int32_t handle) { Velmora::ScriptApi::ReleaseHeld(handle); }

// --- Log and Time -------------------------------------------------------------------

void Velmora_Engine_Log_Info(MonoObject* message) { Engine::Log::Info(ScriptObject::ReadString(message)); }
void Velmora_Engine_Log_Warning(MonoObject* message) { Engine::Log::Warning(ScriptObject::ReadString(message)); }
void Velmora_Engine_Log_Error(MonoObject* message) { Engine::Log::Error(ScriptObject::ReadString(message)); }

float Velmora_Engine_Time_get_time() { return Engine::Time::time(); }
float Velmora_Engine_Time_get_deltaTime() { return Engine::Time::deltaTime(); }
// The cast brings the host's frame counter to the 32-bit integer that the script signature uses.
int32_t Velmora_Engine_Time_get_frameCount() { return static_cast<int32_t>(Engine::Time::frameCount()); }

}  // namespace Bindings
