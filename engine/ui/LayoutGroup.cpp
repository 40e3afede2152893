/*
 * Places children in a row or column with two passes over the active ones that have rectangles.
 * The first fixes anchors, pivots and sizes and sets positions along the axis while adding up the
 * length. The group may then be resized to that length, and the second pass places the children
 * across the axis.
 */
#include "engine/ui/LayoutGroup.h"

#include <algorithm>

#include "engine/scene/SceneObject.h"
#include "engine/scene/TypeRegistry.h"

namespace Engine {

template <class T>
void LayoutGroup::BindFields(TypeBinder<T>& type) {
  // The members are the base's: named with the derived type's member pointers.
  type.template Field<Vector4>("padding", &T::padding)
      .template Field<float>("spacing", &T::spacing)
      .template Field<int>("childAlignment", &T::childAlignment)
      .template Field<bool>("childForceExpand", &T::childForceExpand)
      .template Field<bool>("fitContent", &T::fitContent);
  // The method belongs to the base, so its pointer is cast to a member of T.
  type.Method("SetLayout", static_cast<void (T::*)()>(&T::SetLayout));
}

void HorizontalLayoutGroup::Bind(TypeBinder<HorizontalLayoutGroup>& type) { BindFields(type); }
void VerticalLayoutGroup::Bind(TypeBinder<VerticalLayoutGroup>& type) { BindFields(type); }

void LayoutGroup::SetLayout() {
  RectTransform* own = sceneObject().rectTransform();
  if (!own) return;
  const float left = padding.x, right = padding.y, top = padding.z, bottom = padding.w;
  const float along = vertical_ ? top : left;
  // Every child is anchored at the group's top-left corner, so positions do not depend on the group's size.
  float length = along;
  bool first = true;
  for (SceneObject* child : sceneObject().transform().children()) {
    RectTransform* rect = child->rectTransform();
    if (!rect || !child->activeSelf()) continue;
    if (!first) length += spacing;
    first = false;
    // Read before the anchors change: once they meet in one point, sizeDelta alone is the size.
    const Rect size = rect->rect();
    rect->anchorMin = rect->anchorMax = {0, 1};
    rect->pivot = {0, 1};
    rect->sizeDelta = {size.width, size.height};
    if (vertical_) {
      // Down is negative. With top padding 10, spacing 5 and heights 20 and 30, the children sit
      // at -10 and -35, and `length` ends at 65 before the bottom padding.
      rect->anchoredPosition.y = -length;
      length += size.height;
    } else {
      rect->anchoredPosition.x = length;
      length += size.width;
    }
  }
  length += vertical_ ? bottom : right;
  if (fitContent) own->SetSizeWithCurrentAnchors(vertical_ ? RectTransform::Axis::Vertical : RectTransform::Axis::Horizontal, length);

  // Across the axis, now that the group's own size is final.
  const Rect inner = own->rect();
  const float cross = vertical_ ? inner.width - left - right : inner.height - top - bottom;
  const float start = vertical_ ? left : top;
  for (SceneObject* child : sceneObject().transform().children()) {
    RectTransform* rect = child->rectTransform();
    if (!rect || !child->activeSelf()) continue;
    float& size = vertical_ ? rect->sizeDelta.x : rect->sizeDelta.y;
    if (childForceExpand) size = std::max(0.0f, cross);
    const float free = cross - size;
    // With 100 across and a child of 40, `free` is 60: middle adds 30, end adds 60, and other
    // values add nothing.
    const float offset = start + (childAlignment == 1 ? free / 2 : childAlignment == 2 ? free : 0);
    if (vertical_)
      rect->anchoredPosition.x = offset;
    else
      rect->anchoredPosition.y = -offset;
  }
}

}  // namespace Engine
