#pragma once
// The world: owner of every scene object, and the frame loop that drives them.
//
// One frame (Step) runs, in this order:
//   1. the clock advances; Time is read once for the whole frame
//   2. before-update hooks (engine services such as web requests are pumped here),
//      then input: the input state takes the frame's events (engine/input/Input.h)
//      and the pointer event system sends its events (engine/ui/EventSystem.h)
//   3. Start of every behaviour enabled since the last frame
//   4. Update of every enabled behaviour on an active object, then after-update
//      hooks (the tween manager advances every running tween here; a tween
//      created during a frame first moves in the next frame's pass)
//   5. repeating calls that are due, then routines whose wait has ended
//   6. LateUpdate, then the physics step: trigger zones report enter and exit
//      (engine/physics/Physics.h), then render hooks (the renderer draws the frame here)
//   7. routines waiting for the end of the frame, then after-frame hooks
//   8. pending destructions: OnDisable and OnDestroy, then removal
//   9. a requested scene change: every root not marked to survive is destroyed,
//      then the new scene is built (its Awake and OnEnable run here, Start in the
//      next frame)
// Behaviours added during a frame start in the next one.
//
// There is one world per process; World::Reset() tears it down (running every
// OnDisable/OnDestroy) and starts an empty one with a fresh input state and
// pointer event system, which is how tests isolate themselves. Main thread only.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "engine/scene/Routine.h"
#include "engine/scene/Time.h"

namespace Engine {

class Behaviour;
class SceneObject;

enum class FramePhase { BeforeUpdate, AfterUpdate, Render, AfterFrame };

class World {
 public:
  static World& Get();
  // Tears down the current world and starts an empty one on `clock`
  // (nullptr: a SteppingClock of 1/30 s).
  static void Reset(std::unique_ptr<Clock> clock = nullptr);
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  void Step();
  // Runs frames until a quit request or `maxFrames` frames (0: no limit); returns the frames run.
  int64_t Run(int64_t maxFrames = 0);
  void RequestQuit() { quitRequested_ = true; }
  bool quitRequested() const { return quitRequested_; }
  void SetApplicationPaused(bool paused);

  const std::vector<SceneObject*>& roots() const { return roots_; }
  size_t objectCount() const { return objects_.size(); }
  Clock& clock() { return *clock_; }

  // At the end of this frame, destroys every root not marked to survive, then calls `build`.
  void ReplaceSceneAtEndOfFrame(std::function<void()> build);

  using HookId = uint32_t;
  HookId AddFrameHook(FramePhase phase, std::function<void()> hook);
  void RemoveFrameHook(HookId id);

 private:
  friend class SceneObject;
  friend class Transform;
  friend class Behaviour;
  friend class ObjectBuilder;
  friend struct Routine::promise_type;
  friend struct Routine::WaitAwaiter;
  friend struct Routine::ChildAwaiter;

  explicit World(std::unique_ptr<Clock> clock);
  static World* current_;

  // Objects.
  SceneObject& Adopt(std::unique_ptr<SceneObject> object);
  void AddRoot(SceneObject& object, int index = -1);
  void RemoveRoot(SceneObject& object);
  void PropagateActive(SceneObject& object, bool active);
  void ScheduleDestroy(SceneObject& object);
  void ScheduleDestroy(Behaviour& behaviour);
  void DestroyPending();
  void FinishBehaviour(Behaviour& behaviour);
  void Free(SceneObject& object);
  void TearDown();

  // Behaviour lifecycle.
  void Enliven(Behaviour& behaviour);  // Awake if needed, then OnEnable if enabled
  void EnterEnabled(Behaviour& behaviour);
  void LeaveEnabled(Behaviour& behaviour);
  template <class F>
  void Call(Behaviour& behaviour, const char* what, F&& call);
  void RunStarts();
  void RunUpdates(bool late);

  // Routines and repeating calls.
  void Register(Routine::promise_type& routine);
  void Unregister(Routine::promise_type& routine);
  void ResumeRoutines(bool endOfFrame);
  void StopRoutines(const Behaviour& owner, RoutineId id = 0);
  void SweepRoutines();
  void RunTimers();
  void CancelTimers(const Behaviour& owner, InvokeId id = 0);
  bool HasTimers(const Behaviour& owner) const;
  void RunHooks(FramePhase phase);

  struct Timer {
    InvokeId id;
    Behaviour* owner;
    double next;
    double rate;
    std::function<void()> call;
  };
  struct Hook {
    HookId id;
    FramePhase phase;
    std::function<void()> call;
    bool removed = false;  // removed while the hooks ran; dropped when they are done
  };

  std::unique_ptr<Clock> clock_;
  std::vector<std::unique_ptr<SceneObject>> objects_;
  std::vector<SceneObject*> roots_;
  std::vector<Behaviour*> updating_;  // enabled behaviours; holes are compacted after the frame
  std::vector<Behaviour*> pendingStart_;
  std::vector<SceneObject*> destroyObjects_;
  std::vector<Behaviour*> destroyBehaviours_;
  std::vector<Routine::promise_type*> routines_;
  std::vector<Timer> timers_;
  std::deque<Hook> hooks_;  // a deque: hooks added while one runs leave it in place
  bool runningHooks_ = false;
  std::function<void()> sceneBuild_;
  bool sceneChangePending_ = false;
  bool inEndOfFrame_ = false;
  bool quitRequested_ = false;
  bool tearingDown_ = false;
  RoutineId nextRoutineId_ = 1;
  InvokeId nextInvokeId_ = 1;
  HookId nextHookId_ = 1;

  RoutineId StartRoutine(Behaviour& owner, Routine::Handle routine);
  InvokeId AddTimer(Behaviour& owner, std::function<void()> call, double delay, double rate);
};

}  // namespace Engine
