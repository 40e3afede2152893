/*
 * Implements the suspension points and frame ownership of routines. A wait only records its
 * conditions in the promise; a child routine is run at once inside its parent's co_await and, if
 * it has to wait, hands control back to the parent from its final suspension. Frames are freed by
 * whichever Routine or ChildAwaiter holds the handle, and destroying the promise takes it off the
 * world's list.
 */
#include "engine/scene/Routine.h"

#include <exception>

#include "engine/scene/Log.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Time.h"
#include "engine/scene/World.h"

namespace Engine {

Routine& Routine::operator=(Routine&& other) noexcept {
  // Without this test a self-move would destroy the frame and then keep the dead handle.
  if (this != &other) {
    if (handle_) handle_.destroy();
    handle_ = other.Release();
  }
  return *this;
}

Routine::~Routine() {
  if (handle_) handle_.destroy();
}

Routine::promise_type::~promise_type() {
  // SIZE_MAX means the routine holds no place in the world's list; the world itself may already be
  // gone.
  if (slot != SIZE_MAX && World::current_) World::current_->Unregister(*this);
}

void Routine::promise_type::unhandled_exception() noexcept {
  std::string where = owner ? owner->sceneObject().Path() : std::string("?");
  try {
    // Rethrows the exception in flight just to sort it by type. Once this handler returns, the
    // coroutine goes on to its final suspension, so a parent waiting for a failed child continues.
    throw;
  } catch (const std::exception& e) {
    Log::ErrorFormat("A routine on \"{0}\" failed: {1}", where, e.what());
  } catch (...) {
    Log::ErrorFormat("A routine on \"{0}\" failed", where);
  }
}

void Routine::WaitAwaiter::await_suspend(Handle) noexcept {
  const int64_t frame = Time::frameCount();
  self.wait = wait;
  self.operation = operation;
  switch (wait) {
    case Wait::NextFrame: self.readyFrame = frame + 1; break;
    case Wait::Seconds:
      // Even Seconds{0} waits for the next frame: asked for in frame 10, it has readyFrame 11.
      self.readyFrame = frame + 1;
      self.resumeAt = Time::timeAsDouble() + seconds;
      break;
    case Wait::EndOfFrame:
      // Asked for during the end-of-frame pass itself: the end of the next frame.
      self.readyFrame = frame + (World::current_ && World::current_->inEndOfFrame_ ? 1 : 0);
      break;
    default: self.readyFrame = frame; break;
  }
}

Routine::ChildAwaiter::~ChildAwaiter() {
  if (child) child.destroy();
}

bool Routine::ChildAwaiter::await_suspend(Handle parent) {
  auto& routine = child.promise();
  // Owner and root must be set before the child runs, since its own children copy them and error
  // logging reads the owner.
  routine.owner = self.owner;
  routine.root = self.root;
  if (World::current_) World::current_->Register(routine);
  child.resume();
  if (routine.finished) return false;  // finished without waiting: the parent goes on now
  // Set only after the first resume: a child that finishes at once finds no parent to resume, and
  // the false above lets the parent continue instead.
  routine.parent = parent;
  self.wait = Wait::Child;
  return true;
}

std::coroutine_handle<> Routine::FinalAwaiter::await_suspend(Handle self) noexcept {
  auto& routine = self.promise();
  routine.finished = true;
  if (routine.parent && !routine.stopped && !routine.root->stopped) {
    // The parent handle is type-erased, so the typed one is rebuilt from its address to reach the
    // promise and clear its wait before control passes to it.
    Handle::from_address(routine.parent.address()).promise().wait = Wait::None;
    return routine.parent;
  }
  return std::noop_coroutine();
}

}  // namespace Engine
