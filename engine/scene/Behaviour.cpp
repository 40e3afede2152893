/*
 * Checks a behaviour's own state, then passes enabling, routines, timers and destruction requests
 * to the World, with the behaviour as their owner. Id 0 stands for a routine or timer that was not
 * started.
 */
#include "engine/scene/Behaviour.h"

#include "engine/scene/Log.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/World.h"

namespace Engine {

Behaviour::~Behaviour() = default;

Transform& Behaviour::transform() const { return object_->transform(); }

bool Behaviour::isActiveAndEnabled() const {
  return enabled_ && object_ && object_->activeInHierarchy() && !IsDestroyed();
}

void Behaviour::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  // The flag is already stored, but the World is not told while the behaviour is not awake,
  // destroyed or on an inactive object. Comparing with enabledState_ below avoids entering or
  // leaving twice.
  if (!awoken_ || IsDestroyed() || !object_->activeInHierarchy()) return;
  World& world = World::Get();
  if (enabled && !enabledState_)
    world.EnterEnabled(*this);
  else if (!enabled && enabledState_)
    world.LeaveEnabled(*this);
}

RoutineId Behaviour::StartRoutine(Routine routine) {
  if (!routine.handle_) return 0;
  if (!object_ || !object_->activeInHierarchy() || IsDestroyed()) {
    Log::ErrorFormat("A routine cannot start on \"{0}\": the object is inactive or destroyed",
                     object_ ? object_->Path() : std::string("?"));
    return 0;
  }
  // The handle is released only once the checks have passed.
  return World::Get().StartRoutine(*this, routine.Release());
}

void Behaviour::StopRoutine(RoutineId id) {
  if (id != 0) World::Get().StopRoutines(*this, id);
}

void Behaviour::StopAllRoutines() { World::Get().StopRoutines(*this); }

InvokeId Behaviour::InvokeRepeating(std::function<void()> call, float delay, float rate) {
  if (IsDestroyed() || !call) return 0;
  return World::Get().AddTimer(*this, std::move(call), delay, rate);
}

void Behaviour::CancelInvoke(InvokeId id) {
  // Ignoring 0 lets callers pass on the result of a refused InvokeRepeating; cancelling everything
  // takes the overload without an id.
  if (id != 0) World::Get().CancelTimers(*this, id);
}

void Behaviour::CancelInvoke() { World::Get().CancelTimers(*this); }

bool Behaviour::IsInvoking() const { return World::Get().HasTimers(*this); }

void Behaviour::OnDestroyRequested() { World::Get().ScheduleDestroy(*this); }

}  // namespace Engine
