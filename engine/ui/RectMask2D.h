#pragma once
// A rectangular mask: the graphics under its object (its own included) are
// drawn, and hit by pointers, only inside its rectangle, as a scroll view's
// viewport shows only what scrolls inside it. Masks nest: a graphic is clipped
// by every mask above it. The clip is the rectangle's bounding box on the
// target, so a turned mask clips to the box around it. Main thread only.

#include "engine/scene/Behaviour.h"

namespace Engine {

template <class T>
class TypeBinder;

class RectMask2D : public Behaviour {
 public:
  static constexpr const char* kTypeName = "Engine.UI.RectMask2D";
  static void Bind(TypeBinder<RectMask2D>&) {}
};

}  // namespace Engine
