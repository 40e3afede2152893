#pragma once
// A flow layout: the children of this rectangle are placed like words in a
// paragraph, left to right from the top-left inner corner, wrapping to a new
// row when the next child would pass the right inner edge. Children keep
// their sizes; only their positions are set. The first child of a row is never
// wrapped, however wide. The group neither resizes itself to its content nor
// keeps a bottom margin.
//
// A layout is pending when the group first becomes active, when Flush() is
// called and when its rectangle's size changes (seen at the frame's step), and
// is done in the frame's Update; FlushImmediate() lays out at once.
//
// Scene fields: "spacing" ([x after each child in a row, y between rows]),
// "padding" ([x left and right, y top]), "skipInactive" (inactive children take
// no place). Main thread only.

#include "engine/scene/Behaviour.h"
#include "engine/scene/Math.h"

namespace Engine {
template <class T>
class TypeBinder;
}

namespace Velmora::UI {

class FlowLayoutGroup : public Engine::Behaviour {
 public:
  static constexpr const char* kTypeName = "Velmora.UI.FlowLayoutGroup";
  static void Bind(Engine::TypeBinder<FlowLayoutGroup>& type);

  Engine::Vector2 spacing;
  Engine::Vector2 padding;
  bool skipInactive = false;

  void Flush() { dirty_ = true; }
  void FlushImmediate();

 protected:
  void OnEnable() override;
  void Update() override;

 private:
  void UpdateLayout();
  bool dirty_ = false;
  Engine::Vector2 size_;  // the rectangle's size at the last look, to notice a change
};

}  // namespace Velmora::UI
