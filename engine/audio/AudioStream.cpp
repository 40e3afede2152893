/*
 * Keeps a numbered queue of stereo frames between a producer and the mixer. Push appends at number
 * pushed_, Read copies frames out by number without using them up, and DiscardBefore moves the
 * front, first_, forward. Each method holds lock_ throughout, so the counters and the buffer
 * change together.
 */
#include "engine/audio/AudioStream.h"

#include <algorithm>

namespace Engine {

void AudioStream::Push(std::span<const float> stereo) {
  std::lock_guard guard(lock_);
  const int64_t count = static_cast<int64_t>(stereo.size() / kChannels);
  // With first_ at 1000 and pushed_ at 900, a push of 300 frames drops 100 and stores 200, so the
  // buffer still begins at frame 1000.
  const int64_t late = std::clamp<int64_t>(first_ - pushed_, 0, count);  // frames whose time has passed
  pushed_ += count;
  frames_.insert(frames_.end(), stereo.begin() + late * kChannels, stereo.begin() + count * kChannels);
}

int64_t AudioStream::pushedFrames() const {
  std::lock_guard guard(lock_);
  return pushed_;
}

void AudioStream::Clear() {
  std::lock_guard guard(lock_);
  pushed_ = first_ = 0;
  frames_.clear();
  consumed_ = 0;
}

void AudioStream::Read(int64_t from, int count, float* out) const {
  std::lock_guard guard(lock_);
  const int64_t held = static_cast<int64_t>((frames_.size() - consumed_) / kChannels);
  for (int k = 0; k < count; ++k) {
    const int64_t at = from + k - first_;
    if (at >= 0 && at < held) {
      const size_t i = consumed_ + static_cast<size_t>(at) * kChannels;
      out[2 * k] = frames_[i];
      out[2 * k + 1] = frames_[i + 1];
    } else {
      out[2 * k] = out[2 * k + 1] = 0.0f;
    }
  }
}

void AudioStream::DiscardBefore(int64_t frame) {
  std::lock_guard guard(lock_);
  if (frame <= first_) return;
  const int64_t held = static_cast<int64_t>((frames_.size() - consumed_) / kChannels);
  const int64_t drop = std::min<int64_t>(frame - first_, held);
  consumed_ += static_cast<size_t>(drop) * kChannels;
  // Moves the full way even when fewer frames were held; Push measures lateness against it.
  first_ = frame;
  // The front is given back in one move once it is more than half of the buffer.
  if (consumed_ > 4096 && consumed_ * 2 > frames_.size()) {
    frames_.erase(frames_.begin(), frames_.begin() + static_cast<ptrdiff_t>(consumed_));
    consumed_ = 0;
  }
}

}  // namespace Engine
