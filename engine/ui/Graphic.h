#pragma once
// A graphic: the base of every user-interface element that draws something
// (text labels, images, raw images). It carries the colour the element is
// tinted with; what is drawn comes from the derived type.
//
// The engine is headless: graphics hold what they would draw so that host
// code (localisation, views) and tests can set and read it. Main thread only.

#include "engine/scene/Behaviour.h"
#include "engine/scene/Math.h"

namespace Engine {

template <class T>
class TypeBinder;

class Graphic : public Behaviour {
 public:
  static constexpr const char* kTypeName = "Engine.UI.Graphic";
  static void Bind(TypeBinder<Graphic>& type);  // color, raycastTarget

  Color color = Color::White();
  // Whether pointers hit it (EventSystem.h); a decoration that should let presses through is false.
  bool raycastTarget = true;

 protected:
  Graphic() = default;  // only as a part of a concrete element
};

}  // namespace Engine
