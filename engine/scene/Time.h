#pragma once
// Engine time, read once per frame.
//
// `time` is the engine time at the start of the current frame, in seconds since
// start-up; `deltaTime` the step from the previous frame; `realtimeSinceStartup`
// is read from the clock at the moment of the call; `frameCount` counts frames
// run so far (the first frame is 1). Before the first frame all are 0.
//
// `timeScale` (default 1, negative counts as 0) slows or speeds engine time:
// from the next frame on, `deltaTime` is the clock's step times the scale, and
// `time` (which waits in engine seconds follow) advances by it. The clock's own
// step and time are `unscaledDeltaTime` and `unscaledTime`; with the scale at 1
// the two pairs are equal.
//
// The clock decides what a frame step is: SteppingClock advances by a fixed
// delta (tests, deterministic tools), RealClock follows the wall clock and holds
// a frame rate (the app).

#include <chrono>
#include <cstdint>
#include <memory>

namespace Engine {

class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds since start-up at the start of the frame about to run.
  virtual double BeginFrame() = 0;
  // Seconds since start-up now.
  virtual double RealTime() const = 0;
  // Called after a frame ran; a pacing clock waits here for the next frame slot.
  virtual void EndFrame() {}
};

// Each frame is exactly `delta` seconds after the previous one; real time is
// engine time, so nothing depends on how fast the machine is.
class SteppingClock : public Clock {
 public:
  explicit SteppingClock(double delta = 1.0 / 30.0) : delta_(delta) {}
  void SetDelta(double delta) { delta_ = delta; }
  double BeginFrame() override { return now_ += delta_; }
  double RealTime() const override { return now_; }

 private:
  double delta_;
  double now_ = 0;
};

// The wall clock; EndFrame sleeps so that frames start at most `frameRate`
// times a second (0: no pacing).
class RealClock : public Clock {
 public:
  explicit RealClock(int frameRate = 30);
  double BeginFrame() override;
  double RealTime() const override;
  void EndFrame() override;

 private:
  using Steady = std::chrono::steady_clock;
  Steady::time_point start_;
  Steady::time_point frameStart_;
  Steady::duration frameLength_;
};

class Time {
 public:
  static float time() { return static_cast<float>(time_); }
  static double timeAsDouble() { return time_; }
  static float deltaTime() { return static_cast<float>(deltaTime_); }
  static double realtimeSinceStartup();
  static int64_t frameCount() { return frameCount_; }
  static double deltaTimeAsDouble() { return deltaTime_; }
  static double unscaledTime() { return unscaledTime_; }
  static double unscaledDeltaTime() { return unscaledDeltaTime_; }
  static float timeScale() { return static_cast<float>(timeScale_); }
  static void SetTimeScale(float scale) { timeScale_ = scale > 0 ? scale : 0; }

 private:
  friend class World;
  static inline double time_ = 0;
  static inline double deltaTime_ = 0;
  static inline double unscaledTime_ = 0;
  static inline double unscaledDeltaTime_ = 0;
  static inline double timeScale_ = 1;
  static inline double lag_ = 0;  // clock time minus engine time: what the scale held back
  static inline int64_t frameCount_ = 0;
  static inline Clock* clock_ = nullptr;
};

}  // namespace Engine
