/*
 * Moves or resizes one UI rectangle when another changes size. OnEnable takes the starting
 * measurements through Record; Update compares the current size with the last one seen and, with
 * realTime clear, a difference leads through dirty_ to Refresh, which writes to the target.
 * Refresh works from the record instead of adding to its last result, so a record must exist first
 * and repeated calls do not drift.
 */
#include "ui/RectRelation.h"

#include <utility>

#include <nlohmann/json.hpp>

#include "engine/scene/TypeRegistry.h"

namespace Velmora::UI {

using Engine::RectTransform;
using Engine::Vector2;

namespace {

// A rectangle's pivot position in its parent's local space, with the transform's z.
Engine::Vector3 LocalPosition(const Engine::SceneObject& object) {
  const Vector2 p = object.rectTransform()->LocalPivotPosition();
  return {p.x, p.y, object.transform().localPosition.z};
}

// Shifts anchoredPosition by the distance still to go, so the anchors need not be known: a pivot
// at x 10 wanted at 25 adds 15. The z goes through the transform alone.
void SetLocalPosition(Engine::SceneObject& object, Engine::Vector3 at) {
  RectTransform* rect = object.rectTransform();
  rect->anchoredPosition = rect->anchoredPosition + (Vector2{at.x, at.y} - rect->LocalPivotPosition());
  object.transform().localPosition = at;
}

}  // namespace

void RectRelation::Bind(Engine::TypeBinder<RectRelation>& type) {
  type.Field("target", &RectRelation::target)
      .Field("types", &RectRelation::types)
      .Field("realTime", &RectRelation::realTime)
      .Field("sizeInEditor", &RectRelation::sizeInEditor);
  type.Method("Record", &RectRelation::Record).Method("Refresh", &RectRelation::Refresh);
}

void RectRelation::Record(bool reset) {
  const RectTransform* own = sceneObject().rectTransform();
  // Leaving before recorded_ is set means a later enable or call can still take the first record.
  if (!target || !target->rectTransform() || !own || (recorded_ && !reset)) return;
  recorded_ = true;
  startRect_ = own->rect();
  targetStartRect_ = target->rectTransform()->rect();
  targetStartPosition_ = LocalPosition(*target);
  // Both components replace the measured ones together, so [200, 0] records a height of 0.
  if (!(sizeInEditor == Vector2{})) {
    startRect_.width = sizeInEditor.x;
    startRect_.height = sizeInEditor.y;
  }
}

void RectRelation::Refresh() {
  const RectTransform* own = sceneObject().rectTransform();
  if (!target || !target->rectTransform() || !own || types.empty()) return;
  // Without a record there is nothing to relate to.
  if (!recorded_) return;
  const Engine::Rect now = own->rect();
  // Recorded 100 wide, now 140, with pivot x 0.25: dw is 40, Left puts the target 10 below its
  // recorded x and Right 30 above it.
  const float dw = now.width - startRect_.width, dh = now.height - startRect_.height;
  const float px = own->pivot.x;
  RectTransform& targetRect = *target->rectTransform();
  for (RectRelationType type : types) {
    // Read anew for each entry, so Left followed by Top keeps the x that Left has just written.
    Engine::Vector3 p = LocalPosition(*target);
    switch (type) {
      case RectRelationType::Left: p.x = targetStartPosition_.x - dw * px; break;
      case RectRelationType::Right: p.x = targetStartPosition_.x + dw * (1 - px); break;
      case RectRelationType::Top: p.y = targetStartPosition_.y + dh; break;
      case RectRelationType::Bottom: p.y = targetStartPosition_.y - dh; break;
      case RectRelationType::Width:
        targetRect.SetSizeWithCurrentAnchors(RectTransform::Axis::Horizontal, targetStartRect_.width + dw);
        continue;
      case RectRelationType::Height:
        targetRect.SetSizeWithCurrentAnchors(RectTransform::Axis::Vertical, targetStartRect_.height + dh);
        continue;
    }
    SetLocalPosition(*target, p);
  }
}

void RectRelation::OnSizeChanged() {
  if (!realTime) {
    dirty_ = true;
  } else if (dirty_) {
    dirty_ = false;
    Refresh();
  }
}

// Storing the size here keeps the first Update from taking the initial size for a change.
// Record(false) keeps an earlier record when the object is enabled again.
void RectRelation::OnEnable() {
  if (const RectTransform* own = sceneObject().rectTransform()) size_ = {own->rect().width, own->rect().height};
  Record(false);
}

void RectRelation::Update() {
  if (const RectTransform* own = sceneObject().rectTransform()) {
    const Vector2 size{own->rect().width, own->rect().height};
    // Must run before dirty_ is tested below, so that a change is applied in the same step.
    if (!(size == size_)) OnSizeChanged();
    size_ = size;
  }
  if (!dirty_) return;
  dirty_ = false;
  Refresh();
}

}  // namespace Velmora::UI

namespace Engine {
FieldError FieldTraits<Velmora::UI::RectRelationType>::Read(const nlohmann::json& j, Velmora::UI::RectRelationType& v,
                                                           const FieldContext&) {
  using T = Velmora::UI::RectRelationType;
  static constexpr std::pair<const char*, T> kNames[] = {{"Left", T::Left},   {"Right", T::Right}, {"Top", T::Top},
                                                         {"Bottom", T::Bottom}, {"Width", T::Width}, {"Height", T::Height}};
  // Numbers are compared as 64-bit values, so 4294967296 is refused and does not wrap to Left. On
  // a mismatch v stays untouched.
  for (auto [text, type] : kNames)
    if ((j.is_string() && j.get<std::string>() == text) ||
        (j.is_number_integer() && j.get<int64_t>() == static_cast<int64_t>(type))) {
      v = type;
      return {};
    }
  return "expects \"Left\", \"Right\", \"Top\", \"Bottom\", \"Width\" or \"Height\"";
}
}  // namespace Engine
