/*
 * Derives world-space values from local ones and maintains the links between parents and children.
 * World position, rotation and scale are not stored: each read recurses up to the root, so deep
 * trees pay for every call. An object stands either in its parent's child list or in the world's
 * root list, and SetParent() keeps parent pointer, lists and active state in step.
 */
#include "engine/scene/Transform.h"

#include <algorithm>

#include "engine/scene/SceneObject.h"
#include "engine/scene/World.h"

namespace Engine {
namespace {
Vector3 Divide(Vector3 a, Vector3 b) {
  // An axis with zero scale cannot be inverted; it yields 0 rather than infinity or NaN.
  auto safe = [](float v, float d) { return d == 0 ? 0.0f : v / d; };
  return {safe(a.x, b.x), safe(a.y, b.y), safe(a.z, b.z)};
}
}  // namespace

Vector3 Transform::position() const {
  return parent_ ? parent_->transform_.TransformPoint(localPosition) : localPosition;
}

void Transform::SetPosition(Vector3 world) {
  localPosition = parent_ ? parent_->transform_.InverseTransformPoint(world) : world;
}

Quaternion Transform::rotation() const {
  return parent_ ? parent_->transform_.rotation() * localRotation : localRotation;
}

void Transform::SetRotation(Quaternion world) {
  // World rotation is parent times local, so the parent's inverse must stand on the left;
  // quaternion products do not commute.
  localRotation = parent_ ? parent_->transform_.rotation().Inverse() * world : world;
}

Vector3 Transform::lossyScale() const {
  // Multiplies axis by axis and takes no account of rotations between the levels.
  return parent_ ? Scale(parent_->transform_.lossyScale(), localScale) : localScale;
}

Vector3 Transform::TransformPoint(Vector3 local) const {
  return position() + rotation() * Scale(lossyScale(), local);
}

Vector3 Transform::InverseTransformPoint(Vector3 world) const {
  // Undoes TransformPoint() in reverse order. With position x 10, scale 2 and no rotation, local x
  // 1 maps to 12, and (12 - 10) / 2 gives 1 again.
  return Divide(rotation().Inverse() * (world - position()), lossyScale());
}

SceneObject* Transform::GetChild(int index) const {
  if (index < 0 || index >= childCount()) return nullptr;
  return children_[static_cast<size_t>(index)];
}

SceneObject& Transform::root() {
  SceneObject* top = &owner_;
  while (top->transform_.parent_) top = top->transform_.parent_;
  return *top;
}

bool Transform::IsChildOf(const SceneObject& ancestor) const {
  // Starts at the object itself, so it counts as its own child; SetParent() thereby also refuses
  // an object as its own parent.
  for (const SceneObject* o = &owner_; o; o = o->transform_.parent_)
    if (o == &ancestor) return true;
  return false;
}

void Transform::SetParent(SceneObject* newParent, bool worldPositionStays) {
  if (newParent == parent_) return;
  if (newParent && newParent->transform_.IsChildOf(owner_)) return;  // would make a cycle
  // Taken before relinking, because these getters follow parent_ and would otherwise answer for
  // the new parent.
  Vector3 worldPosition = position();
  Quaternion worldRotation = rotation();
  Vector3 worldScale = lossyScale();

  World& world = World::Get();
  if (parent_)
    std::erase(parent_->transform_.children_, &owner_);
  else
    world.RemoveRoot(owner_);
  parent_ = newParent;
  if (parent_)
    parent_->transform_.children_.push_back(&owner_);
  else
    world.AddRoot(owner_);

  if (worldPositionStays) {
    SetPosition(worldPosition);
    SetRotation(worldRotation);
    // Under a parent scaled by 2, a world scale of 3 becomes a local 1.5.
    localScale = parent_ ? Divide(worldScale, parent_->transform_.lossyScale()) : worldScale;
  }
  // Runs last, when the new parent is in place, since its state decides whether this subtree is
  // active.
  world.PropagateActive(owner_, owner_.activeSelf() && (!parent_ || parent_->activeInHierarchy()));
}

int Transform::GetSiblingIndex() const {
  const auto& siblings = parent_ ? parent_->transform_.children_ : World::Get().roots();
  auto it = std::find(siblings.begin(), siblings.end(), &owner_);
  return it == siblings.end() ? 0 : static_cast<int>(it - siblings.begin());
}

void Transform::SetSiblingIndex(int index) {
  auto& siblings = parent_ ? parent_->transform_.children_ : World::Get().roots_;
  // Removed first, so the index is the final place: in A, B, C, moving A to 2 inserts it after B
  // and C. The clamp sends larger values to the end and negative ones to the front.
  std::erase(siblings, &owner_);
  index = std::clamp(index, 0, static_cast<int>(siblings.size()));
  siblings.insert(siblings.begin() + index, &owner_);
}

SceneObject* Transform::Find(std::string_view path) const {
  const Transform* at = this;
  while (!path.empty()) {
    auto slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    // Skips empty parts, so doubled or trailing slashes do no harm.
    if (part.empty()) continue;
    const Transform* next = nullptr;
    // Takes the first live child of that name, active or not, and never returns to try a later
    // sibling with the same name.
    for (SceneObject* child : at->children_)
      if (child->name == part && !child->IsDestroyed()) {
        next = &child->transform_;
        break;
      }
    if (!next) return nullptr;
    at = next;
  }
  // A path without a single name finds nothing, rather than this object.
  return at == this ? nullptr : &at->owner_;
}

}  // namespace Engine
