#pragma once
// Layout of children: a row (HorizontalLayoutGroup) or a column
// (VerticalLayoutGroup) of the object's active children that have rectangles,
// in sibling order, from the left or from the top, inside `padding` and
// `spacing` apart. Each child keeps its own length along the axis; across it
// the child is placed by `childAlignment` (start: left or top, middle, end) or,
// with `childForceExpand`, stretched to the group's inner width or height.
// With `fitContent` the group's own rectangle takes the length its children
// need along the axis (a scroll view's content growing with its items).
//
// The children are laid out when the group is enabled, at the start of each
// frame's LateUpdate and on SetLayout(); only sizeDelta, anchors, pivots and
// anchoredPosition of the children (and the group's own size with fitContent)
// are written.
//
// Scene fields: "padding" ([left, right, top, bottom]), "spacing",
// "childAlignment" (0 start, 1 middle, 2 end), "childForceExpand", "fitContent".
// Main thread only.

#include "engine/scene/Behaviour.h"
#include "engine/scene/Math.h"

namespace Engine {

template <class T>
class TypeBinder;

class LayoutGroup : public Behaviour {
 public:
  Vector4 padding;  // left, right, top, bottom
  float spacing = 0;
  int childAlignment = 0;
  bool childForceExpand = false;
  bool fitContent = false;

  // Lays the children out now.
  void SetLayout();

 protected:
  explicit LayoutGroup(bool vertical) : vertical_(vertical) {}
  template <class T>
  static void BindFields(TypeBinder<T>& type);
  void OnEnable() override { SetLayout(); }
  void LateUpdate() override { SetLayout(); }

 private:
  bool vertical_;
};

class HorizontalLayoutGroup : public LayoutGroup {
 public:
  static constexpr const char* kTypeName = "Engine.UI.HorizontalLayoutGroup";
  static void Bind(TypeBinder<HorizontalLayoutGroup>& type);
  HorizontalLayoutGroup() : LayoutGroup(false) {}
};

class VerticalLayoutGroup : public LayoutGroup {
 public:
  static constexpr const char* kTypeName = "Engine.UI.VerticalLayoutGroup";
  static void Bind(TypeBinder<VerticalLayoutGroup>& type);
  VerticalLayoutGroup() : LayoutGroup(true) {}
};

}  // namespace Engine
