#pragma once
// A graphic: the base of every user-interface element that draws something
// (text labels, images, raw images). It carries the colour the element is
// tinted with; what is drawn comes from the derived type.
//
// The renderer draws the graphics of each canvas in hierarchy order (a child
// over its parent, later siblings over earlier ones), tinted by `color` (its
// alpha blends), with `material` or the default UI material. Main thread only.

#include <memory>

#include "engine/scene/Behaviour.h"
#include "engine/scene/Math.h"

namespace Engine {

template <class T>
class TypeBinder;
class Material;

class Graphic : public Behaviour {
 public:
  static constexpr const char* kTypeName = "Engine.UI.Graphic";
  static void Bind(TypeBinder<Graphic>& type);  // color, raycastTarget, material

  Color color = Color::White();
  // Whether pointers hit it (EventSystem.h); a decoration that should let presses through is false.
  bool raycastTarget = true;
  std::shared_ptr<Material> material;  // nullptr: the default UI material

 protected:
  Graphic() = default;  // only as a part of a concrete element
};

}  // namespace Engine
