#pragma once
// A scene object: a named node of the scene tree that carries behaviours.
//
// Scene objects are owned by the world; everything else holds Ref<SceneObject>.
// `activeSelf` is the object's own flag; it is active in the hierarchy when it
// and all its parents are active. Only objects active in the hierarchy run
// their behaviours. Destroy() removes the object with its children at the end
// of the frame. A root marked with DontDestroyOnLoad survives scene changes.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scene/Behaviour.h"
#include "engine/scene/Object.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/Transform.h"

namespace Engine {

template <class T>
class TypeBinder;

class SceneObject final : public Object {
 public:
  static constexpr const char* kTypeName = "SceneObject";
  static void Bind(TypeBinder<SceneObject>& type);  // SetActive for event listeners

  // A new active object, a root of the scene or a child of `parent`.
  static SceneObject& Create(std::string name, SceneObject* parent = nullptr);
  ~SceneObject() override;

  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }
  // The UI rectangle, if this is a user-interface object.
  RectTransform* rectTransform() const { return rect_.get(); }
  RectTransform& AddRectTransform();

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  void SetActive(bool active);

  int layer = 0;
  std::string tag = "Untagged";
  bool CompareTag(std::string_view other) const { return tag == other; }

  // Adds a behaviour; its Awake (and OnEnable) run now if the object is active.
  template <class T>
  T& AddBehaviour() {
    auto behaviour = std::make_unique<T>();
    T& added = *behaviour;
    Attach(std::move(behaviour), FindType(typeid(T)), Lifecycle::Now);
    return added;
  }
  // Adds a behaviour of a registered type by its registry entry.
  Behaviour& AddBehaviour(const TypeInfo& type);

  // The first live behaviour of type T (or derived) on this object.
  template <class T>
  T* GetBehaviour() const {
    for (auto& b : behaviours_)
      if (auto* t = dynamic_cast<T*>(b.get()); t && !b->IsDestroyed()) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetBehaviours() const {
    std::vector<T*> found;
    for (auto& b : behaviours_)
      if (auto* t = dynamic_cast<T*>(b.get()); t && !b->IsDestroyed()) found.push_back(t);
    return found;
  }
  // This object first, then its parents.
  template <class T>
  T* GetBehaviourInParent(bool includeInactive = false) const {
    for (const SceneObject* o = this; o; o = o->transform_.parent())
      if (includeInactive || o->activeInHierarchy())
        if (T* t = o->GetBehaviour<T>()) return t;
    return nullptr;
  }
  // This object first, then its descendants depth first.
  template <class T>
  T* GetBehaviourInChildren(bool includeInactive = false) const {
    auto all = GetBehavioursInChildren<T>(includeInactive);
    return all.empty() ? nullptr : all.front();
  }
  template <class T>
  std::vector<T*> GetBehavioursInChildren(bool includeInactive = false) const {
    std::vector<T*> found;
    VisitTree(includeInactive, [&](const SceneObject& o) {
      for (T* t : o.GetBehaviours<T>()) found.push_back(t);
    });
    return found;
  }
  // The first live behaviour whose registered type is `typeName` or derives from it.
  Behaviour* GetBehaviour(std::string_view typeName) const;
  const std::vector<std::unique_ptr<Behaviour>>& behaviours() const { return behaviours_; }

  // An active object by path from a root: "Main/Video" is the child "Video" of
  // the root "Main". nullptr when absent or inactive.
  static SceneObject* Find(std::string_view path);
  // "Main/Video": the names from the root down, for log lines.
  std::string Path() const;

  void DontDestroyOnLoad();  // marks this object's root
  bool survivesSceneChange() const { return survives_; }

 private:
  friend class World;
  friend class Transform;
  friend class ObjectBuilder;
  enum class Lifecycle { Now, Deferred };

  explicit SceneObject(std::string name);
  void OnDestroyRequested() override;
  void Attach(std::unique_ptr<Behaviour> behaviour, const TypeInfo* type, Lifecycle lifecycle);
  static const TypeInfo* FindType(const std::type_info& type);
  template <class F>
  void VisitTree(bool includeInactive, F&& visit) const {
    if (!includeInactive && !activeInHierarchy_) return;
    visit(*this);
    for (SceneObject* child : transform_.children()) child->VisitTree(includeInactive, visit);
  }

  Transform transform_{*this};
  std::unique_ptr<RectTransform> rect_;
  std::vector<std::unique_ptr<Behaviour>> behaviours_;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = true;
  bool survives_ = false;
  size_t slot_ = SIZE_MAX;  // place in the world's object list
};

}  // namespace Engine
