#pragma once
// A behaviour: host code attached to a scene object and called by the engine.
//
// Lifecycle, in the order the engine calls it:
//   Awake       once, when added to an object that is active in the hierarchy,
//               or when the object first becomes active
//   OnEnable    each time it becomes enabled on an active object (after Awake)
//   Start       once, at the start of the first frame after it was first enabled
//   Update      every frame while enabled on an active object (after Start)
//   LateUpdate  every frame after all Updates and the routines of that frame
//   OnDisable   each time it stops being enabled-and-active, and before OnDestroy
//   OnDestroy   once, at the end of the frame in which it or its object was
//               destroyed (only if Awake ran)
//   OnApplicationPause(paused)  when the application is paused or resumed
//   OnTriggerEnter(other) / OnTriggerExit(other)  a collider of this object
//               began or ended to overlap `other`, one of the two being a
//               trigger (engine/physics/Physics.h)
// Errors escaping a call are logged and do not stop the frame.
//
// Routines and repeating calls belong to the behaviour: destroying it (or
// deactivating its object, for routines) stops them.
//
// A behaviour type that scenes and templates may name registers itself with
// the type registry (TypeRegistry.h) through a static Bind function.

#include <functional>

#include "engine/scene/Object.h"
#include "engine/scene/Routine.h"

namespace Engine {

class Collider;
class SceneObject;
class Transform;
struct TypeInfo;


class Behaviour : public Object {
 public:
  ~Behaviour() override;

  SceneObject& sceneObject() const { return *object_; }
  Transform& transform() const;
  // The registered type, or nullptr for a type that was never registered.
  const TypeInfo* type() const { return type_; }

  bool enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  bool isActiveAndEnabled() const;

  // Runs `routine` at once up to its first wait. An inactive behaviour cannot
  // start routines: that is logged and 0 returned.
  RoutineId StartRoutine(Routine routine);
  void StopRoutine(RoutineId id);
  void StopAllRoutines();

  // Calls `call` after `delay` seconds of engine time, then every `rate` seconds
  // (rate <= 0: once). Checked once per frame, before routines resume.
  InvokeId InvokeRepeating(std::function<void()> call, float delay, float rate);
  InvokeId Invoke(std::function<void()> call, float delay) { return InvokeRepeating(std::move(call), delay, 0); }
  void CancelInvoke(InvokeId id);
  void CancelInvoke();  // all of this behaviour's calls
  bool IsInvoking() const;

 protected:
  Behaviour() : Object(IdSpace::Scene) {}

  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnApplicationPause(bool paused) {}
  virtual void OnTriggerEnter(Collider& other) {}
  virtual void OnTriggerExit(Collider& other) {}

 private:
  friend class World;
  friend class SceneObject;
  friend class ObjectBuilder;
  friend struct TriggerDelivery;
  void OnDestroyRequested() override;

  SceneObject* object_ = nullptr;
  const TypeInfo* type_ = nullptr;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool enabledState_ = false;  // OnEnable delivered and OnDisable not yet
  bool startPending_ = false;
  size_t updateSlot_ = SIZE_MAX;
};

}  // namespace Engine
