/*
 * Measures real time on a steady clock, which changes to the system time do not disturb, and paces
 * frames by sleeping.
 */
#include "engine/scene/Time.h"

#include <thread>

namespace Engine {

RealClock::RealClock(int frameRate)
    : start_(Steady::now()),
      frameStart_(start_),
      frameLength_(frameRate > 0 ? std::chrono::duration_cast<Steady::duration>(
                                       std::chrono::duration<double>(1.0 / frameRate))
                                 : Steady::duration::zero()) {}

double RealClock::BeginFrame() {
  frameStart_ = Steady::now();
  return std::chrono::duration<double>(frameStart_ - start_).count();
}

double RealClock::RealTime() const {
  return std::chrono::duration<double>(Steady::now() - start_).count();
}

void RealClock::EndFrame() {
  // A length of zero, from a frame rate of 0 or less, means no pacing.
  if (frameLength_ == Steady::duration::zero()) return;
  // Counts from the frame's start: at 30 frames a second, 20 ms of work leaves about 13 ms of
  // sleep. A late frame does not sleep, and its delay is not made up later.
  std::this_thread::sleep_until(frameStart_ + frameLength_);
}

double Time::realtimeSinceStartup() { return clock_ ? clock_->RealTime() : 0.0; }

}  // namespace Engine
