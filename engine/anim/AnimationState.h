#pragma once
// An animation state: which animations of a skeleton play, on numbered
// tracks, and how far each is.
//
// Each track plays one entry at a time and may hold a queue of entries to play
// after it. SetAnimation replaces what a track plays (and empties its queue);
// AddAnimation queues an entry (or plays it at once on an empty track). A
// queued entry starts when the current one completes: a non-looping entry at
// its end, a looping one at the end of its loop then running; the time left
// over goes on into the next entry. A non-looping entry with nothing after it
// stays on its track, showing its last pose, until replaced or cleared.
//
// Update(delta) advances every entry by delta × timeScale × the entry's own
// time scale. An entry *completes* each time its time reaches a multiple of
// its duration (a looping one at every loop, a non-looping one once): its own
// onComplete runs, then the state's onComplete listeners, in track order,
// after all tracks have advanced. An animation of duration 0 completes in the
// first Update. Apply(skeleton) poses the skeleton: first its setup pose, then
// every track in order, later tracks over earlier ones (no blending). A
// callback may set or clear tracks; what it starts plays from the next Update.
//
// Unknown animation names log a warning and answer nullptr. Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/SkeletonData.h"

namespace Engine {

class Skeleton;

class TrackEntry {
 public:
  const AnimationData& animation() const { return *animation_; }
  int track() const { return track_; }
  bool loop = false;
  float timeScale = 1;  // multiplies the state's; 0 holds, negative counts as 0
  float time() const { return time_; }  // seconds since it started (not wrapped)
  int completions() const { return completions_; }
  std::function<void(TrackEntry&)> onComplete;

 private:
  friend class AnimationState;
  TrackEntry(const AnimationData& animation, int track, bool loop) : loop(loop), animation_(&animation), track_(track) {}
  static std::shared_ptr<TrackEntry> Make(const AnimationData& animation, int track, bool loop) {
    return std::shared_ptr<TrackEntry>(new TrackEntry(animation, track, loop));
  }
  float Point() const;  // where in the animation it is
  const AnimationData* animation_;
  int track_;
  float time_ = 0;
  int completions_ = 0;
};

class AnimationState {
 public:
  explicit AnimationState(std::shared_ptr<const SkeletonData> data) : data_(std::move(data)) {}

  float timeScale = 1;  // 0 holds, negative counts as 0

  // The entry now playing on `track`, replacing what it played; nullptr (warning) for an unknown name.
  TrackEntry* SetAnimation(int track, std::string_view animation, bool loop);
  // The entry queued after what `track` plays (or playing at once when it plays nothing).
  TrackEntry* AddAnimation(int track, std::string_view animation, bool loop);
  void ClearTrack(int track);
  void ClearTracks();
  TrackEntry* GetCurrent(int track) const;  // nullptr when the track plays nothing
  int trackCount() const { return static_cast<int>(tracks_.size()); }

  void Update(float delta);
  void Apply(Skeleton& skeleton) const;

  // Every completion of every entry, after the entry's own onComplete.
  using CompleteListener = std::function<void(TrackEntry&)>;
  int AddCompleteListener(CompleteListener listener);  // answers an id for RemoveCompleteListener
  void RemoveCompleteListener(int id);

 private:
  // Shared, so that an entry whose completion runs outlives a callback that replaces it.
  struct Track {
    std::shared_ptr<TrackEntry> current;
    std::vector<std::shared_ptr<TrackEntry>> queue;
  };
  void Advance(Track& track, float delta, std::vector<std::shared_ptr<TrackEntry>>& completed);
  const AnimationData* Find(std::string_view animation, const char* what) const;
  Track& TrackAt(int track);

  std::shared_ptr<const SkeletonData> data_;
  std::vector<Track> tracks_;
  std::vector<std::pair<int, CompleteListener>> listeners_;
  int nextListener_ = 1;
};

}  // namespace Engine
