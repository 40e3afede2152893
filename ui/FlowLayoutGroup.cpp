#include "ui/FlowLayoutGroup.h"

#include <algorithm>

#include "engine/scene/SceneObject.h"
#include "engine/scene/TypeRegistry.h"

namespace Velmora::UI {

using Engine::RectTransform;
using Engine::Vector2;

void FlowLayoutGroup::Bind(Engine::TypeBinder<FlowLayoutGroup>& type) {
  type.Field("spacing", &FlowLayoutGroup::spacing)
      .Field("padding", &FlowLayoutGroup::padding)
      .Field("skipInactive", &FlowLayoutGroup::skipInactive);
  type.Method("Flush", &FlowLayoutGroup::Flush).Method("FlushImmediate", &FlowLayoutGroup::FlushImmediate);
}

void FlowLayoutGroup::OnEnable() {
  if (const RectTransform* rect = sceneObject().rectTransform()) size_ = {rect->rect().width, rect->rect().height};
  dirty_ = true;
}

void FlowLayoutGroup::Update() {
  if (const RectTransform* rect = sceneObject().rectTransform()) {
    const Vector2 size{rect->rect().width, rect->rect().height};
    if (!(size == size_)) dirty_ = true;
    size_ = size;
  }
  if (!dirty_) return;
  dirty_ = false;
  UpdateLayout();
}

void FlowLayoutGroup::FlushImmediate() {
  dirty_ = false;
  UpdateLayout();
}

void FlowLayoutGroup::UpdateLayout() {
  const RectTransform* rect = sceneObject().rectTransform();
  if (!rect) return;
  const Engine::Rect own = rect->rect();
  const Vector2 pivot = rect->pivot;
  const Vector2 origin{padding.x - own.width * pivot.x, own.height * (1 - pivot.y) - padding.y};
  const float available = own.width - 2 * padding.x;
  float x = 0, y = 0, rowHeight = 0;
  for (Engine::SceneObject* child : transform().children()) {
    if (skipInactive && !child->activeSelf()) continue;
    RectTransform* childRect = child->rectTransform();
    if (!childRect) continue;
    const Engine::Rect r = childRect->rect();
    const float w = r.width, h = r.height;
    if (x != 0 && x + w > available) {
      y -= rowHeight + spacing.y;
      x = 0;
      rowHeight = 0;
    }
    const Vector2 at{origin.x + x + w * childRect->pivot.x, origin.y + y - h * (1 - childRect->pivot.y)};
    childRect->anchoredPosition = childRect->anchoredPosition + (at - childRect->LocalPivotPosition());
    child->transform().localPosition = {at.x, at.y, 0};
    x += w + spacing.x;
    rowHeight = std::max(rowHeight, h);
  }
}

}  // namespace Velmora::UI
