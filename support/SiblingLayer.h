#pragma once
// Drawing order of children by height: children standing higher (greater
// local y) are drawn first, lower ones in front of them, as on a map seen
// from the front.
//
// GenerateNodes(target) lists the children of target (default: this object),
// reusing the entries it had; SortNodes takes each entry's local y, sorts
// higher first (equal heights in no promised order) and gives entry k the
// sibling index k. Main thread only.

#include <vector>

#include "engine/scene/Behaviour.h"
#include "engine/scene/Object.h"

namespace Engine {
template <class T>
class TypeBinder;
class SceneObject;
class Transform;
}  // namespace Engine

namespace Velmora::Support {

// A child and its sort key. CompareTo orders by value, higher first.
// `transform` is the child's object (weakly held: a child destroyed since
// GenerateNodes is left out of the sort).
struct TransformValue {
  Engine::Ref<Engine::SceneObject> transform;
  float value = 0;
  // -1 when this value is greater, 1 when smaller, 0 when equal.
  int CompareTo(const TransformValue& other) const {
    return value > other.value ? -1 : value < other.value ? 1 : 0;
  }
};

class SiblingLayer : public Engine::Behaviour {
 public:
  static constexpr const char* kTypeName = "Velmora.Support.SiblingLayer";
  static void Bind(Engine::TypeBinder<SiblingLayer>&) {}

  void GenerateNodes();
  void GenerateNodes(Engine::Transform& target);
  void SortNodes();
  const std::vector<TransformValue>& values() const { return values_; }

 private:
  std::vector<TransformValue> values_;
};

}  // namespace Velmora::Support
