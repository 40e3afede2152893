#pragma once
// The rectangle of a user-interface object, laid out inside its parent's rectangle.
//
// Anchors are normalised points of the parent rectangle; `sizeDelta` is the
// size beyond the anchors' span and `anchoredPosition` the pivot's offset from
// the anchor reference point. The offsets are the corners relative to the
// anchors and are another view of the same two values. `rect()` is in local
// space around the pivot. A parent without a rectangle counts as an empty one
// at its origin; a canvas sets its own size through sizeDelta.

#include "engine/scene/Math.h"

namespace Engine {

class SceneObject;

class RectTransform {
 public:
  explicit RectTransform(SceneObject& owner) : owner_(owner) {}
  RectTransform(const RectTransform&) = delete;
  RectTransform& operator=(const RectTransform&) = delete;

  Vector2 anchorMin{0.5f, 0.5f};
  Vector2 anchorMax{0.5f, 0.5f};
  Vector2 pivot{0.5f, 0.5f};
  Vector2 anchoredPosition;
  Vector2 sizeDelta{100, 100};

  Vector2 offsetMin() const;
  Vector2 offsetMax() const;
  void SetOffsetMin(Vector2 value);
  void SetOffsetMax(Vector2 value);

  // The rectangle in local space: position of the lower-left corner relative to the pivot, and size.
  Rect rect() const;
  enum class Axis { Horizontal, Vertical };
  // Makes the rectangle `size` long on `axis` without moving the anchors.
  void SetSizeWithCurrentAnchors(Axis axis, float size);
  // Where the pivot lies in the parent's local space (the local position of the transform).
  Vector2 LocalPivotPosition() const;
  // The same two for a given parent rectangle: for walks down a tree that know
  // each parent's rectangle already.
  Rect RectIn(Rect parent) const;
  Vector2 PivotIn(Rect parent) const;

 private:
  Rect ParentRect() const;
  SceneObject& owner_;
};

}  // namespace Engine
