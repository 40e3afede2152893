/*
 * Creates scene objects, attaches behaviours and looks both up by name. The world owns each
 * object, while an object owns its behaviours and its optional rectangle. Changes of activity,
 * start-up of behaviours and destruction are passed on to the world, so this code mostly keeps
 * links and flags right before calling it.
 */
#include "engine/scene/SceneObject.h"

#include "engine/scene/TypeRegistry.h"
#include "engine/scene/World.h"

namespace Engine {

SceneObject::SceneObject(std::string objectName) : Object(IdSpace::Scene) { name = std::move(objectName); }

SceneObject::~SceneObject() = default;

SceneObject& SceneObject::Create(std::string name, SceneObject* parent) {
  World& world = World::Get();
  // The world takes ownership before the object is linked into the tree. The constructor is
  // private, hence the plain new.
  SceneObject& object = world.Adopt(std::unique_ptr<SceneObject>(new SceneObject(std::move(name))));
  // A null or destroyed parent makes the object a root instead.
  if (parent && !parent->IsDestroyed()) {
    object.transform_.parent_ = parent;
    parent->transform_.children_.push_back(&object);
    // A new child has its own flag set, so its state in the hierarchy is simply the parent's.
    object.activeInHierarchy_ = parent->activeInHierarchy_;
  } else {
    world.AddRoot(object);
  }
  return object;
}

void SceneObject::Bind(TypeBinder<SceneObject>& type) { type.Method("SetActive", &SceneObject::SetActive); }

RectTransform& SceneObject::AddRectTransform() {
  if (!rect_) rect_ = std::make_unique<RectTransform>(*this);
  return *rect_;
}

void SceneObject::SetActive(bool active) {
  if (activeSelf_ == active || IsDestroyed()) return;
  activeSelf_ = active;
  const SceneObject* parent = transform_.parent();
  // Under an inactive parent the own flag changes, but the state passed on stays false.
  World::Get().PropagateActive(*this, active && (!parent || parent->activeInHierarchy_));
}

Behaviour& SceneObject::AddBehaviour(const TypeInfo& type) {
  auto behaviour = type.create();
  Behaviour& added = *behaviour;
  Attach(std::move(behaviour), &type, Lifecycle::Now);
  return added;
}

void SceneObject::Attach(std::unique_ptr<Behaviour> behaviour, const TypeInfo* type, Lifecycle lifecycle) {
  // The reference is taken before the pointer is moved and stays valid when the vector grows,
  // since the behaviour lives on the heap.
  Behaviour& added = *behaviour;
  added.object_ = this;
  added.type_ = type;
  behaviours_.push_back(std::move(behaviour));
  // Comes last, so the behaviour knows its object and type and can be found through GetBehaviour()
  // when it is enlivened. Deferred leaves this step to the caller.
  if (lifecycle == Lifecycle::Now && activeInHierarchy_ && !IsDestroyed()) World::Get().Enliven(added);
}

const TypeInfo* SceneObject::FindType(const std::type_info& type) { return TypeRegistry::Find(type); }

Behaviour* SceneObject::GetBehaviour(std::string_view typeName) const {
  const TypeInfo* wanted = TypeRegistry::Find(typeName);
  if (!wanted) return nullptr;
  // A behaviour without a registry entry has a null type and is skipped.
  for (auto& b : behaviours_)
    if (!b->IsDestroyed() && b->type() && b->type()->IsA(*wanted)) return b.get();
  return nullptr;
}

SceneObject* SceneObject::Find(std::string_view path) {
  while (path.starts_with('/')) path.remove_prefix(1);
  if (path.empty()) return nullptr;
  auto slash = path.find('/');
  std::string_view rootName = path.substr(0, slash);
  // Several roots may share a name, so a root that lacks the rest of the path, or holds only an
  // inactive match, does not end the search.
  for (SceneObject* root : World::Get().roots()) {
    if (root->name != rootName || !root->activeInHierarchy() || root->IsDestroyed()) continue;
    if (slash == std::string_view::npos) return root;
    SceneObject* found = root->transform().Find(path.substr(slash + 1));
    if (found && found->activeInHierarchy()) return found;
  }
  return nullptr;
}

std::string SceneObject::Path() const {
  std::string path = name;
  // Each step puts a parent's name in front: "Video", then "Main/Video".
  for (const SceneObject* p = transform_.parent(); p; p = p->transform_.parent()) path = p->name + "/" + path;
  return path;
}

void SceneObject::DontDestroyOnLoad() {
  // Marks the root as it is at this moment, because scene changes test the flag on roots only.
  SceneObject& top = transform_.root();
  top.survives_ = true;
}

void SceneObject::OnDestroyRequested() { World::Get().ScheduleDestroy(*this); }

}  // namespace Engine
