/*
 * Keeps one entry per child of a transform and turns the children's heights into sibling indices.
 * SortNodes works only on the entries GenerateNodes listed, so a child added later has no place in
 * the order until GenerateNodes runs again.
 */
#include "support/SiblingLayer.h"

#include <algorithm>

#include "engine/scene/SceneObject.h"

namespace Velmora::Support {

void SiblingLayer::GenerateNodes() { GenerateNodes(transform()); }

void SiblingLayer::GenerateNodes(Engine::Transform& target) {
  const auto count = static_cast<size_t>(target.childCount());
  if (values_.size() > count) values_.resize(count);
  for (size_t i = 0; i < count; ++i) {
    if (i == values_.size()) values_.emplace_back();
    values_[i].transform = target.GetChild(static_cast<int>(i));
  }
}

void SiblingLayer::SortNodes() {
  // Dead references go first, because the loops below dereference each entry.
  std::erase_if(values_, [](const TransformValue& entry) { return !entry.transform; });
  for (TransformValue& entry : values_) entry.value = entry.transform->transform().localPosition.y;
  std::sort(values_.begin(), values_.end(),
            [](const TransformValue& a, const TransformValue& b) { return a.CompareTo(b) < 0; });
  for (size_t k = 0; k < values_.size(); ++k)
    values_[k].transform->transform().SetSiblingIndex(static_cast<int>(k));
}

}  // namespace Velmora::Support
