#pragma once
// Drag and zoom movers: behaviours that move cameras and scene layers in
// answer to touches, reading input only through the engine (the touch list and
// the pointer axes "Mouse X" and "Mouse Y", engine/input/Input.h).
//
// Moving2D pans its object with one finger and zooms it with two. The zoom
// raises the object and moves it back in depth by the same amount, so a
// camera looking down at 45 degrees keeps the same ground point in view. On
// each activation it anchors: base height = local y ÷ zoom, depth offset =
// minus the local y. Each frame the target is (drag x, base height × zoom,
// drag depth − depth offset − base height × zoom), approached at `damping`
// per second (0 or less: placed at once). A one-finger move pans by the axes
// times `touchSpeeds` (x and depth, within `min`/`max` x and y). Two fingers
// with `moveZ` change the zoom by one fixed step of `touchSpeeds`.z per moving
// frame, within `min`.z..`max`.z: apart lowers it, together raises it.
//
// Moving3D turns a camera (`targetCamera`, else the main camera's transform)
// by one-finger drags (pitch by "Mouse Y" × `touchSpeeds`.x, yaw by minus
// "Mouse X" × `touchSpeeds`.y, the drag share within `minAngles`..`maxAngles`)
// plus the gyroscope's share (its rotation rate times `gyrosSpeeds`, kept
// within ± `gyrosSize`), damped at `damping` per second. It stops writing once
// the remaining difference is below 0.001 degrees. A second camera
// (`pre2dCamera`) is placed at (yaw × `pre2dSpeeds`.y, pitch × `pre2dSpeeds`.x, 0).
// SetX/SetY set an angle at once (no clamping); DOMoveX/DOMoveY turn to a
// clamped angle with a cubic ease-out tween, replacing one in progress.
//
// MovingLayer shifts its object by the angles of a Moving3D (the one on the
// object at `defaultObjectName` unless SetTarget gave another): x by yaw ×
// speed, y by pitch × speed, speed = local z at start × `speedRatio`. Without a
// mover it stays idle.
//
// Scene fields: see each Bind. Main thread only.

#include <string>

#include "engine/anim/Tween.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/Math.h"
#include "engine/scene/Object.h"

namespace Engine {
template <class T>
class TypeBinder;
class Transform;
}  // namespace Engine

namespace Velmora::Support {

class Moving2D : public Engine::Behaviour {
 public:
  static constexpr const char* kTypeName = "Velmora.Support.Moving2D";
  // mouseSpeeds, touchSpeeds, damping, input, moveX, moveY, moveZ, min, max
  static void Bind(Engine::TypeBinder<Moving2D>& type);

  float damping = 4;
  bool input = true;
  bool moveX = true;
  bool moveY = true;
  bool moveZ = false;
  Engine::Vector3 min{-32, -32, 1};
  Engine::Vector3 max{32, 0, 2};

  void ResetPosition();
  void ResetZoom() { zoom_ = 1; }
  void Move(float x, float y, float z);
  float zoom() const { return zoom_; }
  Engine::Vector3 target() const { return next_; }

  Engine::Vector3 mouseSpeeds{1, 1, 1};  // kept for scenes; not read
  Engine::Vector3 touchSpeeds{1, 1, 1};  // x, y: pan per axis unit; z: zoom step per pinch frame

 protected:
  void OnEnable() override;
  void Update() override;

 private:
  void UpdateInput();
  void UpdateOffset(float x, float y);
  void UpdateZoom(float z);
  void Play();

  Engine::Vector3 startPosition_;
  Engine::Vector3 position_;
  Engine::Vector3 drag_;
  Engine::Vector3 next_;
  float zoom_ = 1;
  float distance_ = 0;
};

class Moving3D : public Engine::Behaviour {
 public:
  static constexpr const char* kTypeName = "Velmora.Support.Moving3D";
  // input, mouseSpeeds, touchSpeeds, gyros, gyrosSize, gyrosSpeeds, damping,
  // minAngles, maxAngles, targetCamera, pre2dCamera, pre2dSpeeds (objects by local id)
  static void Bind(Engine::TypeBinder<Moving3D>& type);

  bool input = true;
  Engine::Vector2 mouseSpeeds{0, 2};  // kept for scenes; not read
  Engine::Vector2 touchSpeeds{0, 1};
  bool gyros = true;
  Engine::Vector2 gyrosSize{0, 1};
  Engine::Vector2 gyrosSpeeds{0, 0.1f};
  float damping = 4;
  Engine::Vector2 minAngles{0, -45};
  Engine::Vector2 maxAngles{0, 45};
  Engine::Ref<Engine::SceneObject> targetCamera;  // none: the main camera's object
  Engine::Ref<Engine::SceneObject> pre2dCamera;
  Engine::Vector2 pre2dSpeeds{0.5f, 0.5f};

  float GetX() const { return eulerAngles_.x; }
  float GetY() const { return eulerAngles_.y; }
  void SetX(float x);
  void SetY(float y);
  // The tween, or an empty handle when the duration is 0 or less (set at once).
  Engine::Tween DOMoveX(float x, float duration);
  Engine::Tween DOMoveY(float y, float duration);

  Engine::Vector3 targetAngles() const { return next_; }

 protected:
  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  bool UpdateInput();
  void InputAxis(float x, float y);
  void AfterChanged();
  Engine::Transform* Target() const;
  void ApplyRotation();

  Engine::Vector3 eulerAngles_;
  Engine::Vector3 next_;
  Engine::Vector2 iAngles_;
  Engine::Vector2 gAngles_;
  Engine::Vector3 p_;
  Engine::Tween tx_;
  Engine::Tween ty_;
};

class MovingLayer : public Engine::Behaviour {
 public:
  static constexpr const char* kTypeName = "Velmora.Support.MovingLayer";
  static void Bind(Engine::TypeBinder<MovingLayer>& type);  // speedRatio

  static inline std::string defaultObjectName = "Main/Focus";
  float speedRatio = 0.01f;

  // Follows that object's Moving3D (none if it has none); nothing when target is none.
  void SetTarget(Engine::SceneObject* target);

 protected:
  void Start() override;
  void Update() override;

 private:
  Engine::Ref<Moving3D> moving_;
  Engine::Vector3 startPosition_;
  float speed_ = 0;
  Engine::Vector2 angles_;
  Engine::Vector3 p_;
};

}  // namespace Velmora::Support
