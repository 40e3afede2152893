#pragma once
// A rectangular mask: the descendants of its object show, and are hit by
// pointers, only inside its object's rectangle (a scroll view's viewport).
// No scene fields. Main thread only.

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
