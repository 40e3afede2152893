#pragma once
// A rect relation: keeps a target rectangle in a fixed relation to this one as
// this one changes size. Both are recorded once (Record); from then on the
// change of this rectangle's size since the record (ΔW, ΔH) is applied to the
// target's recorded position or size, relation by relation in `types` order:
//   Left    x = recorded x − ΔW × pivot x (follows the left edge)
//   Right   x = recorded x + ΔW × (1 − pivot x) (follows the right edge)
//   Top     y = recorded y + ΔH
//   Bottom  y = recorded y − ΔH
//   Width   width = recorded width + ΔW (with the target's current anchors)
//   Height  height = recorded height + ΔH
// A position relation sets one coordinate and leaves the others as they are
// now, so a later entry wins for the same coordinate.
//
// The record is taken when the relation first becomes active with a target,
// and again only through Record(true). A size change is noticed at the frame's
// step: with `realTime` clear it refreshes the target in the same frame's
// Update; with `realTime` set it refreshes nothing on its own (the script calls
// Refresh), except that a refresh left pending from before runs then.
//
// Scene fields: "target" (local id), "types" (list of "Left", "Right", "Top",
// "Bottom", "Width", "Height" or their numbers), "realTime", "sizeInEditor"
// (when not [0, 0], the size recorded for this rectangle). Main thread only.

#include <cstdint>
#include <vector>

#include "engine/scene/Behaviour.h"
#include "engine/scene/FieldTraits.h"
#include "engine/scene/Math.h"
#include "engine/scene/SceneObject.h"

namespace Velmora::UI {

enum class RectRelationType : int32_t { Left = 0, Right = 1, Top = 2, Bottom = 3, Width = 4, Height = 5 };

class RectRelation : public Engine::Behaviour {
 public:
  static constexpr const char* kTypeName = "Velmora.UI.RectRelation";
  static void Bind(Engine::TypeBinder<RectRelation>& type);

  Engine::Ref<Engine::SceneObject> target;  // a UI rectangle
  std::vector<RectRelationType> types{RectRelationType::Bottom};
  bool realTime = false;
  Engine::Vector2 sizeInEditor;

  // Takes the record; without `reset` only the first time.
  void Record(bool reset);
  // Applies every relation now.
  void Refresh();
  bool recorded() const { return recorded_; }

 protected:
  void OnEnable() override;
  void Update() override;

 private:
  void OnSizeChanged();
  Engine::Rect startRect_;
  Engine::Rect targetStartRect_;
  Engine::Vector3 targetStartPosition_;
  bool recorded_ = false;
  bool dirty_ = false;
  Engine::Vector2 size_;  // this rectangle's size at the last look, to notice a change
};

}  // namespace Velmora::UI

namespace Engine {
template <>
struct FieldTraits<Velmora::UI::RectRelationType> {
  static std::string Kind() { return "rect relation type"; }
  static FieldError Read(const nlohmann::json& j, Velmora::UI::RectRelationType& v, const FieldContext&);
  static void Copy(const Velmora::UI::RectRelationType& from, Velmora::UI::RectRelationType& to, const CloneMap&) {
    to = from;
  }
};
}  // namespace Engine
