/*
 * Turns touches, the gyroscope and tweens into positions and rotations in three behaviours. The
 * two movers keep a target apart from the shown value: input changes the target, and a per-frame
 * step closes the gap by a share that grows with the frame time. In Moving3D the target pitch and
 * yaw are rebuilt from a drag share and a gyroscope share, so whatever sets an angle directly has
 * to correct the drag share too. MovingLayer only reads a Moving3D's current angles and shifts its
 * own object by them.
 */
#include "support/Movers.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/input/Input.h"
#include "engine/render/Camera.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Time.h"
#include "engine/scene/Transform.h"
#include "engine/scene/TypeRegistry.h"

namespace Velmora::Support {

using Engine::Input;
using Engine::TouchPhase;
using Engine::Vector2;
using Engine::Vector3;

namespace {

constexpr float kDegrees = 180.0f / std::numbers::pi_v<float>;

// The Euler angles (degrees, each in [0, 360)) that Quaternion::Euler turns back into q.
Vector3 EulerAngles(Engine::Quaternion q) {
  // Rounding can push the sine just past 1, where asin would give NaN.
  const float sinX = std::clamp(2 * (q.w * q.x - q.y * q.z), -1.0f, 1.0f);
  Vector3 e;
  e.x = std::asin(sinX);
  // Beyond about 89.2 degrees of pitch, yaw and roll turn about nearly the same axis and can
  // hardly be told apart, so the other branch puts the whole turn into yaw and sets roll to 0.
  if (std::fabs(sinX) < 0.9999f) {
    e.y = std::atan2(2 * (q.w * q.y + q.x * q.z), 1 - 2 * (q.x * q.x + q.y * q.y));
    e.z = std::atan2(2 * (q.w * q.z + q.x * q.y), 1 - 2 * (q.x * q.x + q.z * q.z));
  } else {
    e.y = std::atan2(-2 * (q.x * q.z - q.w * q.y), 1 - 2 * (q.y * q.y + q.z * q.z));
    e.z = 0;
  }
  auto wrap = [](float radians) {
    float d = radians * kDegrees;
    d = std::fmod(d, 360.0f);
    // Shifts negatives up, -90 to 270; a tiny negative would land on about 360, which the next
    // line turns into 0.
    if (d < 0) d += 360;
    return std::fabs(d - 360) < 1e-4f ? 0.0f : d;
  };
  return {wrap(e.x), wrap(e.y), wrap(e.z)};
}

float ClampTo(float v, float low, float high) { return v < low ? low : (v > high ? high : v); }

}  // namespace

// --- Moving2D ---------------------------------------------------------------------

void Moving2D::Bind(Engine::TypeBinder<Moving2D>& type) {
  type.Field("mouseSpeeds", &Moving2D::mouseSpeeds)
      .Field("touchSpeeds", &Moving2D::touchSpeeds)
      .Field("damping", &Moving2D::damping)
      .Field("input", &Moving2D::input)
      .Field("moveX", &Moving2D::moveX)
      .Field("moveY", &Moving2D::moveY)
      .Field("moveZ", &Moving2D::moveZ)
      .Field("min", &Moving2D::min)
      .Field("max", &Moving2D::max);
}

// Anchors so that the first Play leaves the object where it is: at y 10, z 5, zoom 1 the base
// height is 10 and the offset -10, giving height 10 and depth 5 + 10 - 10 = 5. At zoom 2 the
// height is 20 and the depth -5. ResetPosition has to come first, as it fills next_ and drag_.
void Moving2D::OnEnable() {
  ResetPosition();
  startPosition_.y = next_.y / zoom_;
  startPosition_.z = drag_.z - next_.y - next_.z;
}

void Moving2D::ResetPosition() {
  const Vector3 here = transform().localPosition;
  startPosition_ = position_ = drag_ = next_ = here;
}

void Moving2D::Move(float x, float y, float z) {
  UpdateOffset(x, y);
  UpdateZoom(z);
}

void Moving2D::Update() {
  if (input) UpdateInput();
  Play();
}

void Moving2D::UpdateInput() {
  const int count = Input::touchCount();
  if (count == 1) {
    if (Input::GetTouch(0).phase == TouchPhase::Moved)
      UpdateOffset(Input::GetAxis("Mouse X") * touchSpeeds.x, Input::GetAxis("Mouse Y") * touchSpeeds.y);
    return;
  }
  if (!moveZ || count != 2) return;
  const Engine::Touch& a = Input::GetTouch(0);
  const Engine::Touch& b = Input::GetTouch(1);
  if (a.phase != TouchPhase::Moved && b.phase != TouchPhase::Moved) return;
  const Vector2 gap = a.position - b.position;
  const float d = std::sqrt(gap.x * gap.x + gap.y * gap.y);
  if (distance_ == 0) {
    distance_ = d;
    return;
  }
  // One fixed step per moving frame, whatever the amount: apart comes closer.
  const float step = d > distance_ ? -touchSpeeds.z : touchSpeeds.z;
  distance_ = d;
  if (step != 0) zoom_ = ClampTo(zoom_ + step, min.z, max.z);
}

void Moving2D::UpdateOffset(float x, float y) {
  // A call without movement stops before the clamps, so an object starting outside min and max is
  // not pulled in until something moves it.
  if (x == 0 && y == 0) return;
  if (moveX) drag_.x = ClampTo(drag_.x + x, min.x, max.x);
  if (moveY) drag_.z = ClampTo(drag_.z + y, min.y, max.y);
}

void Moving2D::UpdateZoom(float z) {
  if (z == 0 || !moveZ) return;
  zoom_ = ClampTo(zoom_ + z, min.z, max.z);
}

void Moving2D::Play() {
  const float height = startPosition_.y * zoom_;
  next_ = {drag_.x, height, drag_.z - startPosition_.z - height};
  if (damping <= 0) {
    transform().localPosition = next_;
    return;
  }
  // The cap at 1 prevents overshoot on long frames: damping 4 over 0.5 s gives 2, capped to 1,
  // which lands on the target.
  const float t = Engine::Mathf::Clamp01(static_cast<float>(Engine::Time::deltaTime()) * damping);
  position_ = position_ + (next_ - position_) * t;
  transform().localPosition = position_;
}

// --- Moving3D ---------------------------------------------------------------------

void Moving3D::Bind(Engine::TypeBinder<Moving3D>& type) {
  type.Field("input", &Moving3D::input)
      .Field("mouseSpeeds", &Moving3D::mouseSpeeds)
      .Field("touchSpeeds", &Moving3D::touchSpeeds)
      .Field("gyros", &Moving3D::gyros)
      .Field("gyrosSize", &Moving3D::gyrosSize)
      .Field("gyrosSpeeds", &Moving3D::gyrosSpeeds)
      .Field("damping", &Moving3D::damping)
      .Field("minAngles", &Moving3D::minAngles)
      .Field("maxAngles", &Moving3D::maxAngles)
      .Field("targetCamera", &Moving3D::targetCamera)
      .Field("pre2dCamera", &Moving3D::pre2dCamera)
      .Field("pre2dSpeeds", &Moving3D::pre2dSpeeds);
}

Engine::Transform* Moving3D::Target() const {
  Engine::SceneObject* target = targetCamera.get();
  return target ? &target->transform() : nullptr;
}

void Moving3D::Start() {
  if (!targetCamera)
    if (Engine::Camera* camera = Engine::Camera::main()) targetCamera = &camera->sceneObject();
  Input::SetGyroEnabled(gyros);
  // Nothing later changes next_.z, so the roll read here is kept while pitch and yaw turn.
  if (Engine::Transform* target = Target()) eulerAngles_ = next_ = EulerAngles(target->rotation());
}

void Moving3D::Update() {
  if ((input || gyros) && UpdateInput()) AfterChanged();
}

void Moving3D::OnDestroy() {
  tx_.Kill();
  ty_.Kill();
}

bool Moving3D::UpdateInput() {
  if (input && Input::touchCount() == 1 && Input::GetTouch(0).phase == TouchPhase::Moved)
    InputAxis(Input::GetAxis("Mouse Y") * touchSpeeds.x, Input::GetAxis("Mouse X") * touchSpeeds.y);
  if (gyros) {
    const Vector3 r = Input::gyro().rotationRate;
    gAngles_.x = ClampTo(gAngles_.x + r.x * gyrosSpeeds.x, -gyrosSize.x, gyrosSize.x);
    gAngles_.y = ClampTo(gAngles_.y - r.y * gyrosSpeeds.y, -gyrosSize.y, gyrosSize.y);
  }
  next_.x = iAngles_.x + gAngles_.x;
  next_.y = iAngles_.y + gAngles_.y;
  // Returning before any write leaves the camera alone at rest, and Update then skips
  // AfterChanged.
  if (std::fabs(eulerAngles_.x - next_.x) + std::fabs(eulerAngles_.y - next_.y) < 0.001f) return false;
  const float t = Engine::Mathf::Clamp01(static_cast<float>(Engine::Time::deltaTime()) * damping);
  eulerAngles_ = eulerAngles_ + (next_ - eulerAngles_) * t;
  ApplyRotation();
  return true;
}

void Moving3D::ApplyRotation() {
  if (Engine::Transform* target = Target())
    target->SetRotation(Engine::Quaternion::Euler(eulerAngles_.x, eulerAngles_.y, eulerAngles_.z));
}

void Moving3D::InputAxis(float x, float y) {
  // An unmoved axis is not clamped, so an angle SetX placed beyond the limits holds until a drag
  // moves that axis.
  if (x != 0) iAngles_.x = ClampTo(iAngles_.x + x, minAngles.x, maxAngles.x);
  if (y != 0) iAngles_.y = ClampTo(iAngles_.y - y, minAngles.y, maxAngles.y);
}

void Moving3D::AfterChanged() {
  Engine::SceneObject* second = pre2dCamera.get();
  if (!second) return;
  p_.x = eulerAngles_.y * pre2dSpeeds.y;
  p_.y = eulerAngles_.x * pre2dSpeeds.x;
  second->transform().SetPosition({p_.x, p_.y, 0});
}

void Moving3D::SetX(float x) {
  next_.x = eulerAngles_.x = x;
  // Keeps the sum in UpdateInput equal to x: for x 20 and a gyroscope share of 1 the drag share
  // becomes 19. Otherwise the next frame would turn back towards the old target.
  iAngles_.x = x - gAngles_.x;
  ApplyRotation();
  AfterChanged();
}

void Moving3D::SetY(float y) {
  next_.y = eulerAngles_.y = y;
  iAngles_.y = y - gAngles_.y;
  ApplyRotation();
  AfterChanged();
}

Engine::Tween Moving3D::DOMoveX(float x, float duration) {
  // Killed even when the angle is set at once, or the old tween would overwrite it on its next
  // step.
  tx_.Kill();
  x = ClampTo(x, minAngles.x, maxAngles.x);
  if (duration <= 0) {
    SetX(x);
    return {};
  }
  // The callbacks hold a Ref and test it instead of using a bare this, so a step after the
  // behaviour is gone does nothing.
  Engine::Ref<Moving3D> self(this);
  tx_ = Engine::Tween::To([self] { return self ? self->GetX() : 0.0f; },
                          [self](float v) { if (self) self->SetX(v); }, x, duration)
            .SetEase(Engine::Ease::OutCubic)
            .SetTarget(Engine::Ref<Engine::Object>(this));
  return tx_;
}

Engine::Tween Moving3D::DOMoveY(float y, float duration) {
  ty_.Kill();
  y = ClampTo(y, minAngles.y, maxAngles.y);
  if (duration <= 0) {
    SetY(y);
    return {};
  }
  Engine::Ref<Moving3D> self(this);
  ty_ = Engine::Tween::To([self] { return self ? self->GetY() : 0.0f; },
                          [self](float v) { if (self) self->SetY(v); }, y, duration)
            .SetEase(Engine::Ease::OutCubic)
            .SetTarget(Engine::Ref<Engine::Object>(this));
  return ty_;
}

// --- MovingLayer ------------------------------------------------------------------

void MovingLayer::Bind(Engine::TypeBinder<MovingLayer>& type) { type.Field("speedRatio", &MovingLayer::speedRatio); }

void MovingLayer::SetTarget(Engine::SceneObject* target) {
  if (!target) return;
  moving_ = target->GetBehaviour<Moving3D>();
}

void MovingLayer::Start() {
  startPosition_ = p_ = transform().localPosition;
  // At z 50 and ratio 0.01 this is 0.5 units per degree, so 10 degrees of yaw shift x by 5; a
  // layer at z 0 stays put.
  speed_ = startPosition_.z * speedRatio;
  if (!moving_) SetTarget(Engine::SceneObject::Find(defaultObjectName));
}

void MovingLayer::Update() {
  Moving3D* moving = moving_.get();
  if (!moving) return;
  const Vector2 now{moving->GetX(), moving->GetY()};
  if (now == angles_) return;
  angles_ = now;
  p_.x = startPosition_.x + now.y * speed_;
  p_.y = startPosition_.y + now.x * speed_;
  transform().localPosition = p_;
}

}  // namespace Velmora::Support
