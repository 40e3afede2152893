#pragma once
// Routines: work that spans frames, written as C++20 coroutines.
//
//   Routine Fade() {
//     co_await Seconds{0.5};          // engine time
//     co_await NextFrame{};
//     co_await EndOfFrame{};          // after every after-frame call of this frame
//     co_await request;               // any AsyncOperation (web request, asset load)
//     co_await LoadStep();            // another Routine, run as a child to its end
//   }
//   behaviour.StartRoutine(Fade());
//
// A routine belongs to the behaviour that started it and runs at once up to its
// first wait; the world resumes it inside the frame (see World.h for the order).
// It stops when its behaviour is destroyed or its object deactivated, or through
// StopRoutine; a stopped routine is never resumed again and its frame is freed
// at the next safe point (never while it runs). An exception escaping a routine
// is logged as an error and ends that routine only.

#include <concepts>
#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

namespace Engine {

class Behaviour;

// Anything a routine can wait for; it is polled once per frame.
class AsyncOperation {
 public:
  virtual ~AsyncOperation() = default;
  virtual bool isDone() const = 0;
  virtual float progress() const { return isDone() ? 1.0f : 0.0f; }
};

struct NextFrame {};
struct EndOfFrame {};
struct Seconds {
  double seconds;
};

using RoutineId = uint32_t;
using InvokeId = uint32_t;  // a repeating call of a behaviour

class Routine {
 public:
  struct promise_type;
  using Handle = std::coroutine_handle<promise_type>;

  enum class Wait { None, NextFrame, EndOfFrame, Seconds, Operation, Child };

  struct WaitAwaiter {
    promise_type& self;
    Wait wait;
    double seconds = 0;
    const AsyncOperation* operation = nullptr;
    bool await_ready() const noexcept { return operation && operation->isDone(); }
    void await_suspend(Handle) noexcept;
    void await_resume() const noexcept {}
  };

  struct ChildAwaiter {
    promise_type& self;
    Handle child;  // owned: the child's frame lives until the parent moves on
    ~ChildAwaiter();
    bool await_ready() const noexcept { return !child; }
    bool await_suspend(Handle parent);
    void await_resume() const noexcept {}
  };

  struct FinalAwaiter {
    bool await_ready() const noexcept { return false; }
    std::coroutine_handle<> await_suspend(Handle self) noexcept;
    void await_resume() const noexcept {}
  };

  struct promise_type {
    Behaviour* owner = nullptr;
    promise_type* root = this;  // the top-level routine of a chain of children
    std::coroutine_handle<> parent;
    Wait wait = Wait::None;
    int64_t readyFrame = 0;  // the first frame in which the wait may end
    double resumeAt = 0;
    const AsyncOperation* operation = nullptr;
    RoutineId id = 0;
    size_t slot = SIZE_MAX;  // place in the world's list
    bool topLevel = false;
    bool finished = false;
    bool stopped = false;

    Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept;
    ~promise_type();

    WaitAwaiter await_transform(NextFrame) { return {*this, Wait::NextFrame}; }
    WaitAwaiter await_transform(EndOfFrame) { return {*this, Wait::EndOfFrame}; }
    WaitAwaiter await_transform(Seconds s) { return {*this, Wait::Seconds, s.seconds}; }
    WaitAwaiter await_transform(const AsyncOperation& op) { return {*this, Wait::Operation, 0, &op}; }
    template <class T>
      requires std::derived_from<T, AsyncOperation>
    WaitAwaiter await_transform(const std::shared_ptr<T>& op) {
      return {*this, Wait::Operation, 0, op.get()};
    }
    ChildAwaiter await_transform(Routine&& child) { return {*this, child.Release()}; }
  };

  Routine(Routine&& other) noexcept : handle_(other.Release()) {}
  Routine& operator=(Routine&& other) noexcept;
  Routine(const Routine&) = delete;
  ~Routine();

 private:
  friend class Behaviour;
  explicit Routine(Handle handle) : handle_(handle) {}
  Handle Release() { return std::exchange(handle_, nullptr); }
  Handle handle_;
};

}  // namespace Engine
