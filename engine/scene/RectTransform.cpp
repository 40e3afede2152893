/*
 * Computes a rectangle and its pivot position from anchors, pivot, size and offset. Nothing is
 * cached: rect() and LocalPivotPosition() go through ParentRect(), which climbs the parents'
 * rect() on each call, while RectIn() and PivotIn() do the arithmetic on a rectangle the caller
 * passes in.
 */
#include "engine/scene/RectTransform.h"

#include "engine/scene/SceneObject.h"

namespace Engine {

Rect RectTransform::ParentRect() const {
  SceneObject* parent = owner_.transform().parent();
  if (!parent || !parent->rectTransform()) return {};
  return parent->rectTransform()->rect();
}

Rect RectTransform::rect() const { return RectIn(ParentRect()); }

Rect RectTransform::RectIn(Rect parent) const {
  // With a parent 200 wide, anchors at 0 and 1 and a sizeDelta of -20, the width is 180; a pivot
  // of 0.5 then puts x at -90.
  Vector2 size{parent.width * (anchorMax.x - anchorMin.x) + sizeDelta.x,
               parent.height * (anchorMax.y - anchorMin.y) + sizeDelta.y};
  return {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y};
}

Vector2 RectTransform::offsetMin() const {
  return {anchoredPosition.x - sizeDelta.x * pivot.x, anchoredPosition.y - sizeDelta.y * pivot.y};
}

Vector2 RectTransform::offsetMax() const {
  return {anchoredPosition.x + sizeDelta.x * (1 - pivot.x), anchoredPosition.y + sizeDelta.y * (1 - pivot.y)};
}

void RectTransform::SetOffsetMin(Vector2 value) {
  // Read before sizeDelta changes, because offsetMax() is computed from it. With pivot 0.5 and x
  // offsets 0 and 100, a new minimum of 20 gives size 80 and position 60, so the maximum stays
  // 100.
  Vector2 max = offsetMax();
  sizeDelta = max - value;
  anchoredPosition = value + Scale(sizeDelta, pivot);
}

void RectTransform::SetOffsetMax(Vector2 value) {
  Vector2 min = offsetMin();
  sizeDelta = value - min;
  anchoredPosition = min + Scale(sizeDelta, pivot);
}

void RectTransform::SetSizeWithCurrentAnchors(Axis axis, float size) {
  Rect parent = ParentRect();
  // Solves the size formula of RectIn() for sizeDelta: a length of 150 in a parent 200 wide with
  // an anchor span of 0.5 needs 50.
  if (axis == Axis::Horizontal)
    sizeDelta.x = size - parent.width * (anchorMax.x - anchorMin.x);
  else
    sizeDelta.y = size - parent.height * (anchorMax.y - anchorMin.y);
}

Vector2 RectTransform::LocalPivotPosition() const { return PivotIn(ParentRect()); }

Vector2 RectTransform::PivotIn(Rect parent) const {
  Vector2 anchorPoint{parent.x + parent.width * (anchorMin.x + (anchorMax.x - anchorMin.x) * pivot.x),
                      parent.y + parent.height * (anchorMin.y + (anchorMax.y - anchorMin.y) * pivot.y)};
  return anchorPoint + anchoredPosition;
}

}  // namespace Engine
