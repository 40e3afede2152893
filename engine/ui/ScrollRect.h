#pragma once
// A scroll view: a `content` rectangle moved inside a `viewport` (which cuts it
// with its RectMask2D) by dragging, the wheel, or code. The content is a child
// of the viewport; positions are its anchoredPosition.
//
// Movement on the `horizontal` and `vertical` axes only. `movementType`:
//   Unrestricted  the content goes anywhere;
//   Elastic       it may be pulled past its edges, with growing resistance, and
//                 springs back in about `elasticity` seconds once let go;
//   Clamped       it never leaves the viewport's bounds.
// With `inertia`, a content let go keeps its speed, slowing by
// `decelerationRate` (the fraction left after one second). A content smaller
// than the viewport counts as the viewport's size on that axis (it cannot move
// there except elastically).
//
// `normalizedPosition` is 0..1 per axis: horizontally 0 shows the left edge,
// vertically 0 the bottom; on an axis where the content is no larger than the
// viewport it reads 0 (1 while pulled past the low edge). onValueChanged is invoked
// in each frame (LateUpdate) and on each drag step in which the content moved.
//
// Scene fields: "content", "viewport" (local ids of UI objects; without a
// viewport, the scroll view's own object), "horizontal", "vertical",
// "movementType" ("Unrestricted", "Elastic", "Clamped" or its number),
// "elasticity", "inertia", "decelerationRate", "scrollSensitivity" (pixels per
// wheel line), "onValueChanged". Main thread only.

#include "engine/scene/Behaviour.h"
#include "engine/scene/Event.h"
#include "engine/scene/FieldTraits.h"
#include "engine/ui/EventHandlers.h"

namespace Engine {

template <class T>
class TypeBinder;

enum class MovementType { Unrestricted = 0, Elastic = 1, Clamped = 2 };

class ScrollRect : public Behaviour,
                   public IInitializePotentialDragHandler,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler,
                   public IScrollHandler {
 public:
  static constexpr const char* kTypeName = "Engine.UI.ScrollRect";
  static void Bind(TypeBinder<ScrollRect>& type);

  Ref<SceneObject> content;
  Ref<SceneObject> viewport;
  bool horizontal = true;
  bool vertical = true;
  MovementType movementType = MovementType::Elastic;
  float elasticity = 0.1f;
  bool inertia = true;
  float decelerationRate = 0.135f;
  float scrollSensitivity = 1;
  Event onValueChanged;

  Vector2 velocity() const { return velocity_; }
  void StopMovement() { velocity_ = {}; }
  bool dragging() const { return dragging_; }

  Vector2 normalizedPosition() const;
  // Moves the content so the position is `value` (each axis as given, unclamped);
  // invokes onValueChanged when the content moved.
  void SetNormalizedPosition(Vector2 value);
  void SetHorizontalNormalizedPosition(float value);
  void SetVerticalNormalizedPosition(float value);

  void OnInitializePotentialDrag(PointerEventData& eventData) override;
  void OnBeginDrag(PointerEventData& eventData) override;
  void OnDrag(PointerEventData& eventData) override;
  void OnEndDrag(PointerEventData& eventData) override;
  void OnScroll(PointerEventData& eventData) override;

 protected:
  void LateUpdate() override;

 private:
  struct Bounds {
    Vector2 min, max;
  };
  SceneObject* viewObject() const;
  Bounds ViewBounds() const;
  Bounds ContentBounds() const;  // in the viewport's space, grown to the viewport where smaller
  Vector2 Offset(Vector2 delta) const;  // what brings the content back inside, after moving it by delta
  void SetContentPosition(Vector2 position);
  void SetNormalized(int axis, float value);
  void Remember();       // the position changes are measured from, once the content is known
  void NotifyIfMoved();  // onValueChanged when the content left the remembered position

  bool dragging_ = false;
  Vector2 pointerStart_;
  Vector2 contentStart_;
  Vector2 velocity_;
  Vector2 previousPosition_;
  bool hasPrevious_ = false;
  Vector2 notifiedPosition_;
  bool notified_ = false;
};

template <>
struct FieldTraits<MovementType> {
  static std::string Kind() { return "movement type"; }
  static FieldError Read(const nlohmann::json& j, MovementType& v, const FieldContext&);
  static void Copy(const MovementType& from, MovementType& to, const CloneMap&) { to = from; }
};

}  // namespace Engine
