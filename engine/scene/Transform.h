#pragma once
// Position, rotation and scale of a scene object, and its place in the tree.
//
// Every scene object has exactly one Transform (SceneObject::transform()). The
// parent and the ordered children are scene objects; the sibling index is the
// position among the parent's children (or among the scene's roots). World
// values are derived from the chain of parents on each read; the tree is small
// and reads are rare next to frame work, so nothing is cached.

#include <string_view>
#include <vector>

#include "engine/scene/Math.h"

namespace Engine {

class SceneObject;

class Transform {
 public:
  explicit Transform(SceneObject& owner) : owner_(owner) {}
  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;

  SceneObject& sceneObject() const { return owner_; }

  // Local values, relative to the parent.
  Vector3 localPosition;
  Quaternion localRotation;
  Vector3 localScale = Vector3::One();

  // World values (setting one keeps the others and the parent as they are).
  Vector3 position() const;
  void SetPosition(Vector3 world);
  Quaternion rotation() const;
  void SetRotation(Quaternion world);
  Vector3 lossyScale() const;
  Vector3 TransformPoint(Vector3 local) const;
  Vector3 InverseTransformPoint(Vector3 world) const;

  // The tree.
  SceneObject* parent() const { return parent_; }
  const std::vector<SceneObject*>& children() const { return children_; }
  int childCount() const { return static_cast<int>(children_.size()); }
  SceneObject* GetChild(int index) const;
  SceneObject& root();
  bool IsChildOf(const SceneObject& ancestor) const;  // true for the object itself too
  // nullptr makes it a root. With worldPositionStays the world pose is kept.
  void SetParent(SceneObject* newParent, bool worldPositionStays = true);
  int GetSiblingIndex() const;
  void SetSiblingIndex(int index);  // clamped to the valid range
  void SetAsFirstSibling() { SetSiblingIndex(0); }
  void SetAsLastSibling() { SetSiblingIndex(1 << 30); }
  // A descendant by "/"-separated names ("Panel/Label"), inactive ones included.
  SceneObject* Find(std::string_view path) const;

 private:
  friend class World;
  friend class SceneObject;
  friend class ObjectBuilder;
  SceneObject& owner_;
  SceneObject* parent_ = nullptr;
  std::vector<SceneObject*> children_;
};

}  // namespace Engine
