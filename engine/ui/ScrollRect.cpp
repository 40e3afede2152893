/*
 * Scrolls a content rectangle behind a view by writing the content's anchoredPosition. Drags, the
 * wheel and LateUpdate work out a wanted position, use Offset to find how far it leaves the view
 * uncovered, and write through SetContentPosition; the normalised setters write directly. While a
 * drag lasts, LateUpdate measures the velocity from the content's movement, and afterwards it
 * spends it on gliding. Remember and NotifyIfMoved share the last reported position, which decides
 * whether onValueChanged runs.
 */
#include "engine/ui/ScrollRect.h"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "engine/scene/Time.h"
#include "engine/scene/TypeRegistry.h"
#include "engine/ui/EventSystem.h"

namespace Engine {

namespace {

float& Axis(Vector2& v, int axis) { return axis == 0 ? v.x : v.y; }
float Axis(const Vector2& v, int axis) { return axis == 0 ? v.x : v.y; }

// How far a content pulled `overStretching` past its edge shows: less and less the further it is pulled.
float RubberDelta(float overStretching, float viewSize) {
  if (viewSize <= 0) return 0;
  // Keeps the sign of the pull and stays below viewSize: 100 past the edge of a view 100 long
  // shows as about 35.
  return (1 - 1 / (std::fabs(overStretching) * 0.55f / viewSize + 1)) * viewSize * (overStretching < 0 ? -1.0f : 1.0f);
}

// Moves `current` toward `target` as a critically damped spring reaching it in about `smoothTime`.
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float deltaTime) {
  // The floor keeps `omega` finite when the time given is 0.
  smoothTime = std::max(0.0001f, smoothTime);
  const float omega = 2 / smoothTime;
  const float x = omega * deltaTime;
  // Approximates exp(-x) and stays between 0 and 1, so a long frame does not make the spring
  // diverge.
  const float decay = 1 / (1 + x + 0.48f * x * x + 0.235f * x * x * x);
  const float change = current - target;
  const float temp = (velocity + omega * change) * deltaTime;
  velocity = (velocity - omega * temp) * decay;
  float output = target + (change + temp) * decay;
  // Going from 0 to 10, an output of 10.4 would have passed the target, so it stops at 10.
  if ((target - current > 0) == (output > target)) {  // overshot
    output = target;
    velocity = 0;
  }
  return output;
}

}  // namespace

void ScrollRect::Bind(TypeBinder<ScrollRect>& type) {
  type.Field("content", &ScrollRect::content)
      .Field("viewport", &ScrollRect::viewport)
      .Field("horizontal", &ScrollRect::horizontal)
      .Field("vertical", &ScrollRect::vertical)
      .Field("movementType", &ScrollRect::movementType)
      .Field("elasticity", &ScrollRect::elasticity)
      .Field("inertia", &ScrollRect::inertia)
      .Field("decelerationRate", &ScrollRect::decelerationRate)
      .Field("scrollSensitivity", &ScrollRect::scrollSensitivity)
      .Field("onValueChanged", &ScrollRect::onValueChanged);
  type.Method("StopMovement", &ScrollRect::StopMovement);
}

SceneObject* ScrollRect::viewObject() const { return viewport ? viewport.get() : &sceneObject(); }

ScrollRect::Bounds ScrollRect::ViewBounds() const {
  const RectTransform* rect = viewObject()->rectTransform();
  if (!rect) return {};
  const Rect r = rect->rect();
  return {{r.xMin(), r.yMin()}, {r.xMax(), r.yMax()}};
}

ScrollRect::Bounds ScrollRect::ContentBounds() const {
  const RectTransform* rect = content ? content->rectTransform() : nullptr;
  // Without a content rectangle the bounds equal the view's, so Offset has nothing to correct.
  if (!rect) return ViewBounds();
  const Rect r = rect->rect();
  const Vector3 scale = content->transform().localScale;
  const Vector2 pivot = rect->LocalPivotPosition();
  // Scaled about the pivot and moved to its position, so that the corners can be compared with the
  // view's.
  Vector2 min{pivot.x + r.xMin() * scale.x, pivot.y + r.yMin() * scale.y};
  Vector2 max{pivot.x + r.xMax() * scale.x, pivot.y + r.yMax() * scale.y};
  const Bounds view = ViewBounds();
  for (int axis = 0; axis < 2; ++axis) {
    const float size = Axis(max, axis) - Axis(min, axis);
    const float viewSize = Axis(view.max, axis) - Axis(view.min, axis);
    const float excess = viewSize - size;
    if (excess <= 0) continue;
    // Grown around the pivot's side, so a small content rests where its pivot says.
    const float centre = (Axis(min, axis) + Axis(max, axis)) / 2 - excess * (Axis(rect->pivot, axis) - 0.5f);
    // In a view 100 tall, a content 40 tall with pivot.y 1 has its centre lowered by 30: its top
    // edge stays and the box grows down by 60.
    Axis(min, axis) = centre - viewSize / 2;
    Axis(max, axis) = centre + viewSize / 2;
  }
  return {min, max};
}

// The correction that makes the content, once moved by `delta`, cover the view again; zero on an
// axis that does not scroll.
Vector2 ScrollRect::Offset(Vector2 delta) const {
  Vector2 offset;
  if (movementType == MovementType::Unrestricted) return offset;
  const Bounds view = ViewBounds();
  const Bounds bounds = ContentBounds();
  for (int axis = 0; axis < 2; ++axis) {
    if (!(axis == 0 ? horizontal : vertical)) continue;
    const float min = Axis(bounds.min, axis) + Axis(delta, axis);
    const float max = Axis(bounds.max, axis) + Axis(delta, axis);
    // Over a view from 0 to 100, a content at 20 to 220 gets -20 and one at -120 to 80 gets +20.
    // ContentBounds is at least as large as the view, so one edge at most is inside it.
    if (min > Axis(view.min, axis))
      Axis(offset, axis) = Axis(view.min, axis) - min;
    else if (max < Axis(view.max, axis))
      Axis(offset, axis) = Axis(view.max, axis) - max;
  }
  return offset;
}

void ScrollRect::SetContentPosition(Vector2 position) {
  RectTransform* rect = content ? content->rectTransform() : nullptr;
  if (!rect) return;
  // A locked axis keeps its present value, whatever the caller worked out.
  if (!horizontal) position.x = rect->anchoredPosition.x;
  if (!vertical) position.y = rect->anchoredPosition.y;
  rect->anchoredPosition = position;
}

void ScrollRect::Remember() {
  const RectTransform* rect = content ? content->rectTransform() : nullptr;
  // Takes the starting position once. Callers run this before moving the content, so that even the
  // first move is reported.
  if (!rect || notified_) return;
  notified_ = true;
  notifiedPosition_ = rect->anchoredPosition;
}

void ScrollRect::NotifyIfMoved() {
  const RectTransform* rect = content ? content->rectTransform() : nullptr;
  if (!rect) return;
  if (!notified_) return Remember();
  if (rect->anchoredPosition == notifiedPosition_) return;
  // Stored before the event, so a handler that scrolls again is compared with the position just
  // reported.
  notifiedPosition_ = rect->anchoredPosition;
  onValueChanged.Invoke();
}

Vector2 ScrollRect::normalizedPosition() const {
  const Bounds view = ViewBounds();
  const Bounds bounds = ContentBounds();
  Vector2 value;
  for (int axis = 0; axis < 2; ++axis) {
    const float hidden = (Axis(bounds.max, axis) - Axis(bounds.min, axis)) - (Axis(view.max, axis) - Axis(view.min, axis));
    const float below = Axis(view.min, axis) - Axis(bounds.min, axis);
    // 0 shows the content's left or bottom end, 1 the opposite end. A content of 300 in a view of
    // 100 hides 200; with 50 of it below the view the value is 0.25. With nothing hidden there is
    // no range to divide by.
    Axis(value, axis) = hidden <= 0 ? (below > 0 ? 1.0f : 0.0f) : below / hidden;
  }
  return value;
}

void ScrollRect::SetNormalized(int axis, float value) {
  RectTransform* rect = content ? content->rectTransform() : nullptr;
  if (!rect) return;
  Remember();
  const Bounds view = ViewBounds();
  const Bounds bounds = ContentBounds();
  const float hidden = (Axis(bounds.max, axis) - Axis(bounds.min, axis)) - (Axis(view.max, axis) - Axis(view.min, axis));
  const float wantedMin = Axis(view.min, axis) - value * hidden;
  Vector2 position = rect->anchoredPosition;
  // Moving anchoredPosition moves the bounds by the same amount, so the gap between the wanted and
  // present minimum is the step to take.
  Axis(position, axis) += wantedMin - Axis(bounds.min, axis);
  // Written without SetContentPosition, so code can also place an axis that is locked to the user.
  rect->anchoredPosition = position;
  // Otherwise a glide in progress would carry the content away from the value just set.
  Axis(velocity_, axis) = 0;
}

void ScrollRect::SetNormalizedPosition(Vector2 value) {
  SetNormalized(0, value.x);
  SetNormalized(1, value.y);
  // One notification after both axes, so a diagonal jump is a single event.
  NotifyIfMoved();
}
void ScrollRect::SetHorizontalNormalizedPosition(float value) {
  SetNormalized(0, value);
  NotifyIfMoved();
}
void ScrollRect::SetVerticalNormalizedPosition(float value) {
  SetNormalized(1, value);
  NotifyIfMoved();
}

// Stops a glide, so its speed is not blended into the next drag's.
void ScrollRect::OnInitializePotentialDrag(PointerEventData&) { velocity_ = {}; }

void ScrollRect::OnBeginDrag(PointerEventData& eventData) {
  const RectTransform* rect = content ? content->rectTransform() : nullptr;
  // From the press, not from where the threshold was passed: the content stays under the finger.
  auto local = ScreenPointToLocal(*viewObject(), eventData.pressPosition);
  if (!rect || !local) return;
  Remember();
  pointerStart_ = *local;
  contentStart_ = rect->anchoredPosition;
  dragging_ = true;
}

void ScrollRect::OnDrag(PointerEventData& eventData) {
  const RectTransform* rect = content ? content->rectTransform() : nullptr;
  if (!dragging_ || !rect) return;
  auto local = ScreenPointToLocal(*viewObject(), eventData.position);
  if (!local) return;
  // Worked out from the start of the drag each time, so corrections and rubber banding do not
  // build up from event to event.
  Vector2 position = contentStart_ + (*local - pointerStart_);
  // Offset measures from where the content is now, so it is given the step from there, not from
  // contentStart_.
  const Vector2 offset = Offset(position - rect->anchoredPosition);
  position = position + offset;
  if (movementType == MovementType::Elastic) {
    const Bounds view = ViewBounds();
    // The offset has put the content back at the edge; this returns the damped part of the pull.
    // The offset points against the pull, hence the subtraction.
    if (offset.x != 0) position.x -= RubberDelta(offset.x, view.max.x - view.min.x);
    if (offset.y != 0) position.y -= RubberDelta(offset.y, view.max.y - view.min.y);
  }
  SetContentPosition(position);
  NotifyIfMoved();
}

// The velocity is kept: LateUpdate glides on with it.
void ScrollRect::OnEndDrag(PointerEventData&) { dragging_ = false; }

void ScrollRect::OnScroll(PointerEventData& eventData) {
  const RectTransform* rect = content ? content->rectTransform() : nullptr;
  if (!rect) return;
  Remember();
  Vector2 delta = eventData.scrollDelta;
  delta.y = -delta.y;  // the wheel turned up shows what is above: the content goes down
  // A list that scrolls one way follows the stronger of the two wheel directions.
  if (vertical && !horizontal && std::fabs(delta.x) > std::fabs(delta.y)) delta.y = delta.x;
  if (horizontal && !vertical && std::fabs(delta.y) > std::fabs(delta.x)) delta.x = delta.y;
  Vector2 position = rect->anchoredPosition + delta * scrollSensitivity;
  // Elastic content may pass the edge here; LateUpdate springs it back.
  if (movementType == MovementType::Clamped) position = position + Offset(position - rect->anchoredPosition);
  SetContentPosition(position);
  NotifyIfMoved();
}

void ScrollRect::LateUpdate() {
  RectTransform* rect = content ? content->rectTransform() : nullptr;
  if (!rect) return;
  Remember();
  const float dt = Time::deltaTime();
  // With no time passed there is nothing to animate, and the speed below divides by `dt`.
  if (dt <= 0) return;
  const Vector2 offset = Offset({});
  if (!dragging_ && (offset != Vector2{} || velocity_ != Vector2{})) {
    Vector2 position = rect->anchoredPosition;
    for (int axis = 0; axis < 2; ++axis) {
      float& speed = Axis(velocity_, axis);
      // Past an edge the spring takes over from inertia, axis by axis, starting from the present
      // speed.
      if (movementType == MovementType::Elastic && Axis(offset, axis) != 0) {
        Axis(position, axis) =
            SmoothDamp(Axis(position, axis), Axis(position, axis) + Axis(offset, axis), speed, elasticity, dt);
        if (std::fabs(speed) < 1) speed = 0;
      } else if (inertia) {
        // The power makes slowing independent of the frame rate: at a rate of 0.5, a speed of 200
        // is 100 after one second, however many frames that took.
        speed *= std::pow(decelerationRate, dt);
        if (std::fabs(speed) < 1) speed = 0;
        Axis(position, axis) += speed * dt;
      } else {
        speed = 0;
      }
    }
    if (movementType == MovementType::Clamped) position = position + Offset(position - rect->anchoredPosition);
    SetContentPosition(position);
  }
  if (dragging_ && inertia && hasPrevious_) {
    const Vector2 measured = (rect->anchoredPosition - previousPosition_) * (1 / dt);
    // Blends toward the measured speed, so one uneven frame does not decide the throw: a frame of
    // 0.02 s takes a fifth of the difference, one of 0.1 s or more all of it. Holding still before
    // release lets the speed fade.
    velocity_ = velocity_ + (measured - velocity_) * std::min(1.0f, dt * 10);
  }
  // Recorded outside drags too, so a drag's first measurement covers one frame's movement.
  previousPosition_ = rect->anchoredPosition;
  hasPrevious_ = true;
  // Reports glides and springs, and also moves that other code made since the last report.
  NotifyIfMoved();
}

FieldError FieldTraits<MovementType>::Read(const nlohmann::json& j, MovementType& v, const FieldContext&) {
  static constexpr std::pair<const char*, MovementType> kNames[] = {{"Unrestricted", MovementType::Unrestricted},
                                                                    {"Elastic", MovementType::Elastic},
                                                                    {"Clamped", MovementType::Clamped}};
  // Accepts an exact name or the enum's integer value. The kind of value is tested before `get`,
  // which throws on a mismatched type, and `v` is written only on a match.
  for (auto [text, type] : kNames)
    if ((j.is_string() && j.get<std::string>() == text) ||
        (j.is_number_integer() && j.get<int64_t>() == static_cast<int64_t>(type))) {
      v = type;
      return {};
    }
  return "expects \"Unrestricted\", \"Elastic\" or \"Clamped\"";
}

}  // namespace Engine
