#pragma once
// A stream of 48 kHz float stereo frames that a producer pushes and an audio
// source plays: the sound track of a video. Frames are numbered from 0 in the
// order pushed. The mixer reads them by number as the source's position
// passes them; a frame that was not pushed in time is heard as silence and
// one pushed after its time has passed is dropped, so the sound stays on the
// producer's clock rather than falling behind it.
//
// Thread safe: the producer pushes on the main thread while the device's
// thread reads.

#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

namespace Engine {

class AudioStream {
 public:
  static constexpr int kChannels = 2;

  // Appends interleaved stereo frames (an odd value count drops the last value).
  void Push(std::span<const float> stereo);
  // Every frame pushed since the stream began (or since Clear).
  int64_t pushedFrames() const;
  // Forgets every frame and numbers from 0 again.
  void Clear();

  // Mixer side: frames [from, from + count) into `out` (interleaved), zeros for those not held.
  void Read(int64_t from, int count, float* out) const;
  // Frames before `frame` will not be read again.
  void DiscardBefore(int64_t frame);

 private:
  mutable std::mutex lock_;
  int64_t pushed_ = 0;         // number of the next frame pushed
  int64_t first_ = 0;          // number of the first frame held; frames before it are dropped on arrival
  std::vector<float> frames_;  // interleaved, from first_ (after the consumed front)
  size_t consumed_ = 0;        // values at the front of frames_ already discarded
};

}  // namespace Engine
