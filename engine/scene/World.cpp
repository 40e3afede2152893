/*
 * Drives the frame, owns the scene objects and runs the callbacks, routines and timers of their
 * behaviours. Step computes the frame's times, then runs the phases in a fixed order. Callbacks
 * may change the lists being walked, so removal often leaves a null or a mark, and the list is
 * compacted later. Destruction has two stages: ScheduleDestroy marks things dead at once,
 * DestroyPending later runs the last callbacks and frees the memory. Objects, behaviours and
 * routines carry their own index into a list, which has to be renewed when entries move.
 */
#include "engine/scene/World.h"

#include <algorithm>
#include <exception>

#include "engine/input/Input.h"
#include "engine/physics/Physics.h"
#include "engine/scene/Log.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/TypeRegistry.h"
#include "engine/ui/EventSystem.h"

namespace Engine {

World* World::current_ = nullptr;

namespace {
std::unique_ptr<World>& Instance() {
  static std::unique_ptr<World> world;
  return world;
}

const char* TypeNameOf(const Behaviour& behaviour) {
  return behaviour.type() ? behaviour.type()->name.c_str() : "behaviour";
}
}  // namespace

World& World::Get() {
  if (!current_) Reset();
  return *current_;
}

void World::Reset(std::unique_ptr<Clock> clock) {
  auto& instance = Instance();
  // Tears down while current_ still points to the old world, so callbacks that call Get reach it
  // instead of creating another.
  if (instance) instance->TearDown();
  instance.reset();
  current_ = nullptr;
  Input::Reset();
  EventSystem::Reset();
  instance.reset(new World(clock ? std::move(clock) : std::make_unique<SteppingClock>()));
  current_ = instance.get();
}

World::World(std::unique_ptr<Clock> clock) : clock_(std::move(clock)) {
  RegisterEngineTypes();
  Time::time_ = 0;
  Time::deltaTime_ = 0;
  Time::unscaledTime_ = 0;
  Time::unscaledDeltaTime_ = 0;
  Time::timeScale_ = 1;
  Time::lag_ = 0;
  Time::frameCount_ = 0;
  Time::clock_ = clock_.get();
}

World::~World() {
  TearDown();
  if (Time::clock_ == clock_.get()) Time::clock_ = nullptr;
}

void World::TearDown() {
  // Reset tears down before the destructor does the same, so the second run must do nothing.
  if (tearingDown_) return;
  tearingDown_ = true;
  sceneChangePending_ = false;
  sceneBuild_ = nullptr;
  for (SceneObject* root : std::vector<SceneObject*>(roots_)) Destroy(root);
  DestroyPending();
  for (auto* routine : routines_)
    if (routine) routine->stopped = true;
  SweepRoutines();
  timers_.clear();
  hooks_.clear();
  objects_.clear();
  roots_.clear();
}

// ---------------------------------------------------------------- the frame

void World::Step() {
  double now = clock_->BeginFrame();
  Time::unscaledDeltaTime_ = Time::frameCount_ == 0 ? now : now - Time::unscaledTime_;
  Time::unscaledTime_ = now;
  // At scale 1 the lag stays exactly 0, so engine time is the clock's own.
  Time::lag_ += Time::unscaledDeltaTime_ * (1 - Time::timeScale_);
  // Example at scale 0.5 with clock readings 0.1 and 0.2: the lag grows to 0.05 and then 0.1, so
  // engine time reads 0.05 and 0.1 and the second deltaTime is 0.05.
  const double engineNow = now - Time::lag_;
  Time::deltaTime_ = Time::frameCount_ == 0 ? engineNow : engineNow - Time::time_;
  Time::time_ = engineNow;
  ++Time::frameCount_;

  RunHooks(FramePhase::BeforeUpdate);
  Input::BeginFrame();
  EventSystem::Get().Process();
  RunStarts();
  RunUpdates(false);
  RunHooks(FramePhase::AfterUpdate);
  RunTimers();
  ResumeRoutines(false);
  RunUpdates(true);
  Physics::Step();
  RunHooks(FramePhase::Render);
  inEndOfFrame_ = true;
  ResumeRoutines(true);
  inEndOfFrame_ = false;
  RunHooks(FramePhase::AfterFrame);
  DestroyPending();

  if (sceneChangePending_) {
    // Clears the request and takes the builder out first, so a request made by an OnDestroy or by
    // the builder itself is kept for the next frame.
    sceneChangePending_ = false;
    auto build = std::move(sceneBuild_);
    sceneBuild_ = nullptr;
    for (SceneObject* root : std::vector<SceneObject*>(roots_))
      if (!root->survivesSceneChange()) Destroy(root);
    DestroyPending();
    if (build) build();
  }

  SweepRoutines();
  // The update passes are over, so the holes can go. The slots must follow: in [A, null, C], C
  // moves from slot 2 to 1.
  std::erase(updating_, nullptr);
  for (size_t i = 0; i < updating_.size(); ++i) updating_[i]->updateSlot_ = i;
  std::erase_if(timers_, [](const Timer& t) { return !t.call; });
  clock_->EndFrame();
}

int64_t World::Run(int64_t maxFrames) {
  int64_t frames = 0;
  while (!quitRequested_ && (maxFrames <= 0 || frames < maxFrames)) {
    Step();
    ++frames;
  }
  return frames;
}

void World::SetApplicationPaused(bool paused) {
  // Gathers the targets before calling them, since a callback may add or destroy objects; each
  // reference is tested again just before its call.
  std::vector<Ref<Behaviour>> targets;
  for (auto& object : objects_)
    if (object->activeInHierarchy() && !object->IsDestroyed())
      for (auto& b : object->behaviours_)
        if (b->awoken_ && !b->IsDestroyed()) targets.emplace_back(b.get());
  for (auto& target : targets)
    if (Behaviour* b = target.get())
      Call(*b, "OnApplicationPause", [&] { b->OnApplicationPause(paused); });
}

void World::ReplaceSceneAtEndOfFrame(std::function<void()> build) {
  sceneChangePending_ = true;
  sceneBuild_ = std::move(build);
}

World::HookId World::AddFrameHook(FramePhase phase, std::function<void()> hook) {
  hooks_.push_back(Hook{nextHookId_, phase, std::move(hook)});
  return nextHookId_++;
}

void World::RemoveFrameHook(HookId id) {
  if (!runningHooks_) {
    std::erase_if(hooks_, [id](const Hook& h) { return h.id == id; });
    return;
  }
  for (auto& hook : hooks_)  // it may be the hook that is running: keep it until the pass ends
    if (hook.id == id) hook.removed = true;
}

void World::RunHooks(FramePhase phase) {
  // Each hook runs where it is stored, not from a copy made every frame: while
  // the pass runs, added hooks go to the end of the deque (which leaves the
  // others in place) and removed ones are only marked.
  runningHooks_ = true;
  // The size is read anew each time, so a hook added during the pass for the same phase still runs
  // in it.
  for (size_t i = 0; i < hooks_.size(); ++i)
    if (hooks_[i].phase == phase && !hooks_[i].removed && hooks_[i].call) {
      try {
        hooks_[i].call();
      } catch (const std::exception& e) {
        Log::ErrorFormat("frame hook failed: {0}", e.what());
      }
    }
  runningHooks_ = false;
  std::erase_if(hooks_, [](const Hook& h) { return h.removed; });
}

// ---------------------------------------------------------------- behaviours

template <class F>
void World::Call(Behaviour& behaviour, const char* what, F&& call) {
  // Stops exceptions here and logs them with the behaviour's type and path, so one failing
  // callback does not keep the others from running.
  try {
    call();
  } catch (const std::exception& e) {
    Log::ErrorFormat("{0}.{1} on \"{2}\" failed: {3}", TypeNameOf(behaviour), what,
                     behaviour.sceneObject().Path(), e.what());
  } catch (...) {
    Log::ErrorFormat("{0}.{1} on \"{2}\" failed", TypeNameOf(behaviour), what, behaviour.sceneObject().Path());
  }
}

void World::Enliven(Behaviour& b) {
  if (b.IsDestroyed() || !b.object_->activeInHierarchy_) return;
  if (!b.awoken_) {
    // Set before the call, so that activating the object again from within Awake does not run
    // Awake twice.
    b.awoken_ = true;
    Call(b, "Awake", [&] { b.Awake(); });
  }
  // Awake may have destroyed, deactivated or disabled the behaviour, or a nested call may already
  // have enabled it, so everything is tested again.
  if (b.enabled_ && !b.enabledState_ && !b.IsDestroyed() && b.object_->activeInHierarchy_) EnterEnabled(b);
}

void World::EnterEnabled(Behaviour& b) {
  // State and slot are set before OnEnable, so a callback that disables the behaviour at once
  // finds a complete entry to undo.
  b.enabledState_ = true;
  b.updateSlot_ = updating_.size();
  updating_.push_back(&b);
  if (!b.started_ && !b.startPending_) {
    b.startPending_ = true;
    pendingStart_.push_back(&b);
  }
  Call(b, "OnEnable", [&] { b.OnEnable(); });
}

void World::LeaveEnabled(Behaviour& b) {
  b.enabledState_ = false;
  // Leaves a hole instead of erasing, because RunUpdates may be walking the list by index.
  // ScheduleDestroy may have emptied the slot already, hence the comparison.
  if (b.updateSlot_ < updating_.size() && updating_[b.updateSlot_] == &b) updating_[b.updateSlot_] = nullptr;
  b.updateSlot_ = SIZE_MAX;
  Call(b, "OnDisable", [&] { b.OnDisable(); });
}

void World::RunStarts() {
  std::vector<Behaviour*> starting;
  // Behaviours enabled by a Start go into the emptied list and wait for the next frame.
  starting.swap(pendingStart_);
  for (Behaviour* b : starting) {
    b->startPending_ = false;
    if (b->IsDestroyed() || !b->enabledState_ || b->started_) continue;
    b->started_ = true;
    Call(*b, "Start", [&] { b->Start(); });
  }
}

void World::RunUpdates(bool late) {
  // Index loop: behaviours enabled during the pass are appended (and skipped
  // until started), disabled ones leave a hole.
  for (size_t i = 0; i < updating_.size(); ++i) {
    Behaviour* b = updating_[i];
    if (!b || !b->started_) continue;
    // Calls directly and enters Call only after a failure: the lambda rethrows the current
    // exception inside Call's try block, which logs it.
    try {
      if (late)
        b->LateUpdate();
      else
        b->Update();
    } catch (...) {
      Call(*b, late ? "LateUpdate" : "Update", [] { throw; });
    }
  }
}

// ---------------------------------------------------------------- objects

SceneObject& World::Adopt(std::unique_ptr<SceneObject> object) {
  SceneObject& adopted = *object;
  adopted.slot_ = objects_.size();
  objects_.push_back(std::move(object));
  return adopted;
}

void World::AddRoot(SceneObject& object, int index) {
  if (index < 0 || index >= static_cast<int>(roots_.size()))
    roots_.push_back(&object);
  else
    roots_.insert(roots_.begin() + index, &object);
}

void World::RemoveRoot(SceneObject& object) { std::erase(roots_, &object); }

void World::PropagateActive(SceneObject& object, bool active) {
  if (object.activeInHierarchy_ == active) return;
  object.activeInHierarchy_ = active;
  if (active) {
    // By index and with the size read anew, since Awake or OnEnable may add behaviours to this
    // object.
    for (size_t i = 0; i < object.behaviours_.size(); ++i) Enliven(*object.behaviours_[i]);
  } else {
    for (size_t i = 0; i < object.behaviours_.size(); ++i) {
      Behaviour& b = *object.behaviours_[i];
      StopRoutines(b);
      if (b.enabledState_) LeaveEnabled(b);
    }
  }
  // A copy, because callbacks may move children. A child with its own activeSelf_ off gets false
  // and so, being inactive already, ends the walk on its branch.
  for (SceneObject* child : std::vector<SceneObject*>(object.transform_.children_))
    PropagateActive(*child, active && child->activeSelf_);
}

void World::ScheduleDestroy(SceneObject& object) {
  // The whole subtree is dead for the live test at once.
  std::vector<SceneObject*> stack{&object};
  while (!stack.empty()) {
    SceneObject* o = stack.back();
    stack.pop_back();
    o->MarkDestroyed();
    for (auto& b : o->behaviours_) {
      b->MarkDestroyed();
      // Ends its updates at once, while enabledState_ stays set so that FinishBehaviour still
      // sends OnDisable.
      if (b->updateSlot_ < updating_.size() && updating_[b->updateSlot_] == b.get())
        updating_[b->updateSlot_] = nullptr;
    }
    for (SceneObject* child : o->transform_.children_) stack.push_back(child);
  }
  // Only the top is queued; DestroyPending reaches the descendants through it.
  destroyObjects_.push_back(&object);
}

void World::ScheduleDestroy(Behaviour& b) {
  b.MarkDestroyed();
  if (b.updateSlot_ < updating_.size() && updating_[b.updateSlot_] == &b) updating_[b.updateSlot_] = nullptr;
  destroyBehaviours_.push_back(&b);
}

// Each flag is cleared before its callback, so a behaviour reached both by itself and through its
// object gets OnDisable and OnDestroy only once. OnDestroy comes only if Awake was run.
void World::FinishBehaviour(Behaviour& b) {
  if (b.enabledState_) LeaveEnabled(b);
  if (b.awoken_) {
    b.awoken_ = false;
    Call(b, "OnDestroy", [&] { b.OnDestroy(); });
  }
  StopRoutines(b);
  CancelTimers(b);
}

void World::DestroyPending() {
  // Callbacks may destroy more; loop until nothing is left, then free.
  std::vector<SceneObject*> finishedObjects;
  std::vector<Behaviour*> finishedBehaviours;
  while (!destroyObjects_.empty() || !destroyBehaviours_.empty()) {
    std::vector<Behaviour*> behaviours;
    // Swapped out, so that callbacks queue further destructions into an empty list for the next
    // round.
    behaviours.swap(destroyBehaviours_);
    for (Behaviour* b : behaviours) {
      FinishBehaviour(*b);
      finishedBehaviours.push_back(b);
    }
    std::vector<SceneObject*> objects;
    objects.swap(destroyObjects_);
    for (SceneObject* object : objects) {
      std::vector<SceneObject*> stack{object};
      while (!stack.empty()) {
        SceneObject* o = stack.back();
        stack.pop_back();
        o->activeInHierarchy_ = false;
        for (size_t i = 0; i < o->behaviours_.size(); ++i) FinishBehaviour(*o->behaviours_[i]);
        for (SceneObject* child : o->transform_.children_) stack.push_back(child);
      }
      finishedObjects.push_back(object);
    }
  }
  if (finishedObjects.empty() && finishedBehaviours.empty()) return;
  // Routine frames may refer to their owners; free them first.
  SweepRoutines();
  for (Behaviour* b : finishedBehaviours) {
    // Goes away with its object below, so it need not be removed singly.
    if (std::find(finishedObjects.begin(), finishedObjects.end(), b->object_) != finishedObjects.end()) continue;
    auto& list = b->object_->behaviours_;
    std::erase_if(list, [b](const std::unique_ptr<Behaviour>& owned) { return owned.get() == b; });
  }
  for (SceneObject* object : finishedObjects) {
    if (SceneObject* parent = object->transform_.parent_)
      std::erase(parent->transform_.children_, object);
    else
      RemoveRoot(*object);
    object->transform_.parent_ = nullptr;
    Free(*object);
  }
}

void World::Free(SceneObject& top) {
  // Children before their parents, as ever, but without recursion: a tree
  // built in code may be of any depth.
  std::vector<SceneObject*> tree{&top};
  // The list grows while it is read, giving every parent a lower index than its children; reading
  // it backwards frees children first.
  for (size_t i = 0; i < tree.size(); ++i)
    tree.insert(tree.end(), tree[i]->transform_.children_.begin(), tree[i]->transform_.children_.end());
  for (auto it = tree.rbegin(); it != tree.rend(); ++it) {
    SceneObject& object = **it;
    object.transform_.children_.clear();
    size_t slot = object.slot_;
    if (slot >= objects_.size() || objects_[slot].get() != &object) continue;
    // Fills the gap with the last object instead of shifting the rest: freeing slot 1 of 5 moves
    // the object from slot 4 to 1, and its slot_ has to follow.
    std::swap(objects_[slot], objects_.back());
    objects_[slot]->slot_ = slot;
    objects_.pop_back();
  }
}

// ---------------------------------------------------------------- routines

RoutineId World::StartRoutine(Behaviour& owner, Routine::Handle handle) {
  auto& routine = handle.promise();
  routine.owner = &owner;
  routine.topLevel = true;
  routine.id = nextRoutineId_++;
  // 0 is kept free because StopRoutines takes it to mean all routines of the owner.
  if (nextRoutineId_ == 0) nextRoutineId_ = 1;
  Register(routine);
  RoutineId id = routine.id;
  // Runs the body up to its first suspension right away; the id was copied so that nothing is read
  // from the promise afterwards.
  handle.resume();
  return id;
}

void World::Register(Routine::promise_type& routine) {
  routine.slot = routines_.size();
  routines_.push_back(&routine);
}

void World::Unregister(Routine::promise_type& routine) {
  if (routine.slot < routines_.size() && routines_[routine.slot] == &routine) routines_[routine.slot] = nullptr;
  routine.slot = SIZE_MAX;
}

void World::ResumeRoutines(bool endOfFrame) {
  const int64_t frame = Time::frameCount();
  const double now = Time::timeAsDouble();
  for (size_t i = 0; i < routines_.size(); ++i) {
    Routine::promise_type* r = routines_[i];
    if (!r || r->finished || r->stopped || r->root->stopped || frame < r->readyFrame) continue;
    if (r->owner->IsDestroyed()) continue;  // stopped for good at the end of the frame
    bool ready = false;
    switch (r->wait) {
      case Routine::Wait::NextFrame: ready = !endOfFrame; break;
      case Routine::Wait::Seconds: ready = !endOfFrame && now >= r->resumeAt; break;
      case Routine::Wait::Operation: ready = !endOfFrame && r->operation->isDone(); break;
      case Routine::Wait::EndOfFrame: ready = endOfFrame; break;
      case Routine::Wait::None:
      case Routine::Wait::Child: break;
    }
    if (!ready) continue;
    // Cleared before resuming, so that a wait set by the resumed body is not overwritten.
    r->wait = Routine::Wait::None;
    r->operation = nullptr;
    Routine::Handle::from_promise(*r).resume();
  }
}

void World::StopRoutines(const Behaviour& owner, RoutineId id) {
  // Only marks: the frames are destroyed in SweepRoutines, because the routine being stopped may
  // be the one now running.
  for (auto* r : routines_)
    if (r && r->owner == &owner && (id == 0 || r->id == id)) r->stopped = true;
}

void World::SweepRoutines() {
  for (size_t i = 0; i < routines_.size(); ++i) {
    Routine::promise_type* r = routines_[i];
    if (r && r->topLevel && (r->finished || r->stopped)) Routine::Handle::from_promise(*r).destroy();
  }
  std::erase(routines_, nullptr);
  for (size_t i = 0; i < routines_.size(); ++i) routines_[i]->slot = i;
}

InvokeId World::AddTimer(Behaviour& owner, std::function<void()> call, double delay, double rate) {
  InvokeId id = nextInvokeId_++;
  if (nextInvokeId_ == 0) nextInvokeId_ = 1;
  // A negative delay counts as 0; a rate of 0 or less makes a single call.
  timers_.push_back(Timer{id, &owner, Time::timeAsDouble() + std::max(0.0, delay), rate, std::move(call)});
  return id;
}

void World::RunTimers() {
  const double now = Time::timeAsDouble();
  for (size_t i = 0; i < timers_.size(); ++i) {
    if (!timers_[i].call || now < timers_[i].next) continue;
    Behaviour* owner = timers_[i].owner;
    if (owner->IsDestroyed()) continue;
    auto call = timers_[i].call;  // the call may add timers or cancel this one
    // Advances by one period from the planned time, not from now, so the schedule does not drift:
    // with next 1.0, rate 0.5 and now 1.1 the following call is due at 1.5. A timer that is
    // several periods late still makes one call per frame.
    if (timers_[i].rate > 0)
      timers_[i].next += timers_[i].rate;
    else
      timers_[i].call = nullptr;
    Call(*owner, "repeating call", call);
  }
}

void World::CancelTimers(const Behaviour& owner, InvokeId id) {
  // Empties the call and leaves the entry in place, since RunTimers may be walking the vector;
  // Step drops it at the end of the frame. Hence HasTimers has to test the call as well.
  for (auto& t : timers_)
    if (t.owner == &owner && (id == 0 || t.id == id)) t.call = nullptr;
}

bool World::HasTimers(const Behaviour& owner) const {
  return std::any_of(timers_.begin(), timers_.end(),
                     [&](const Timer& t) { return t.owner == &owner && t.call; });
}

}  // namespace Engine
