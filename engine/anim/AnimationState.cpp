/*
 * Turns track times into poses in two separate passes. Update moves the times on through Advance,
 * which only gathers completed entries in a list; callbacks run from that list after the loop over
 * tracks_ has ended, so they may resize or clear the tracks. Apply changes no entry: it samples
 * the bone and slot timelines of each current entry at Point() and writes the values into the
 * skeleton's locals and attachments.
 */
#include "engine/anim/AnimationState.h"

#include <algorithm>
#include <cmath>

#include "engine/anim/Skeleton.h"
#include "engine/scene/Log.h"

namespace Engine {
namespace {

// A NaN fails the comparison and gives 0 too, so it cannot spread into time_.
float NonNegative(float v) { return v > 0 ? v : 0; }

// The keys around `time`: the value of a bone timeline there.
BoneTimeline::Key Sample(const std::vector<BoneTimeline::Key>& keys, float time) {
  // Needs at least one key, sorted by time. These two exits also make sure that upper_bound below
  // finds neither begin() nor end(), so both neighbours exist.
  if (time <= keys.front().time) return keys.front();
  if (time >= keys.back().time) return keys.back();
  auto next = std::upper_bound(keys.begin(), keys.end(), time,
                               [](float t, const BoneTimeline::Key& key) { return t < key.time; });
  const BoneTimeline::Key& from = *(next - 1);
  const BoneTimeline::Key& to = *next;
  // A stepped key holds its value until the next one; the second test keeps the division below
  // from a zero span. Otherwise, with a = 10 at 1 s and a = 20 at 3 s, time 1.5 gives share 0.25
  // and a = 12.5.
  if (from.stepped || to.time <= from.time) return from;
  const float share = (time - from.time) / (to.time - from.time);
  BoneTimeline::Key key = from;
  key.a = from.a + (to.a - from.a) * share;
  key.b = from.b + (to.b - from.b) * share;
  return key;
}

}  // namespace

// A loop of 2 s at time 5 is at 1; at exactly 4 it is back at 0, so a looping entry shows its
// first pose there, not its last.
float TrackEntry::Point() const {
  const float duration = animation_->duration;
  if (duration <= 0) return 0;
  if (!loop) return std::min(time_, duration);
  return std::fmod(time_, duration);
}

const AnimationData* AnimationState::Find(std::string_view animation, const char* what) const {
  const AnimationData* found = data_ ? data_->FindAnimation(animation) : nullptr;
  if (!found)
    Log::WarningFormat("[AnimationState] {0}: the skeleton '{1}' has no animation '{2}'", what,
                       data_ ? data_->name : std::string(), std::string(animation));
  return found;
}

// Skipped track numbers become empty tracks. Growing tracks_ may move its elements, so the
// reference holds only until the next growth. Callers rule out negative numbers first.
AnimationState::Track& AnimationState::TrackAt(int track) {
  if (static_cast<size_t>(track) >= tracks_.size()) tracks_.resize(track + 1);
  return tracks_[track];
}

TrackEntry* AnimationState::SetAnimation(int track, std::string_view animation, bool loop) {
  // The lookup comes before any change, so an unknown name leaves the track and its queue as they
  // were.
  const AnimationData* found = track >= 0 ? Find(animation, "SetAnimation") : nullptr;
  if (!found) return nullptr;
  Track& t = TrackAt(track);
  t.queue.clear();
  t.current = TrackEntry::Make(*found, track, loop);
  return t.current.get();
}

TrackEntry* AnimationState::AddAnimation(int track, std::string_view animation, bool loop) {
  const AnimationData* found = track >= 0 ? Find(animation, "AddAnimation") : nullptr;
  if (!found) return nullptr;
  Track& t = TrackAt(track);
  auto entry = TrackEntry::Make(*found, track, loop);
  if (!t.current) t.current = entry;
  else t.queue.push_back(entry);
  return entry.get();
}

void AnimationState::ClearTrack(int track) {
  if (track < 0 || static_cast<size_t>(track) >= tracks_.size()) return;
  tracks_[track].current = nullptr;
  tracks_[track].queue.clear();
}

void AnimationState::ClearTracks() { tracks_.clear(); }

TrackEntry* AnimationState::GetCurrent(int track) const {
  if (track < 0 || static_cast<size_t>(track) >= tracks_.size()) return nullptr;
  return tracks_[track].current.get();
}

void AnimationState::Advance(Track& t, float delta, std::vector<std::shared_ptr<TrackEntry>>& completed) {
  t.current->time_ += delta * NonNegative(t.current->timeScale);
  // Each completion due by now, one at a time, so that a queued entry takes over at the right one.
  for (int guard = 0; t.current && guard < 10000; ++guard) {
    TrackEntry& entry = *t.current;
    const float duration = entry.animation_->duration;
    // Completions due in total, not just in this step: time 5 with duration 2 gives 2. The 1e9 cap
    // keeps the cast within the range of int.
    int due = duration > 0 ? static_cast<int>(std::min(std::floor(entry.time_ / duration), 1e9f)) : 1;
    if (!entry.loop) due = std::min(due, 1);
    if (entry.completions_ >= due) break;
    ++entry.completions_;
    completed.push_back(t.current);
    if (!t.queue.empty()) {
      auto next = t.queue.front();
      t.queue.erase(t.queue.begin());
      // The new entry inherits the time past the completion it follows. With duration 2 and time
      // 5, a looping entry at its first completion hands over 3 s, which the next pass of the loop
      // checks against the new entry's own duration.
      next->time_ = duration > 0 ? NonNegative(entry.time_ - entry.completions_ * duration) : 0;
      t.current = next;
    }
  }
}

void AnimationState::Update(float delta) {
  const float step = NonNegative(delta) * NonNegative(timeScale);
  std::vector<std::shared_ptr<TrackEntry>> completed;
  for (Track& track : tracks_)
    if (track.current) Advance(track, step, completed);
  if (completed.empty()) return;
  std::stable_sort(completed.begin(), completed.end(),
                   [](const auto& a, const auto& b) { return a->track() < b->track(); });
  for (const auto& entry : completed) {
    // A loop completed twice in one Update is in the list twice, and both calls already see the
    // final completions().
    if (entry->onComplete) entry->onComplete(*entry);
    auto listeners = listeners_;  // a listener may add or remove listeners
    for (const auto& [id, listener] : listeners)
      if (listener) listener(*entry);
  }
}

// Starting from the setup pose keeps values of an earlier Apply from lingering on bones and slots
// that no current timeline touches.
void AnimationState::Apply(Skeleton& skeleton) const {
  skeleton.SetToSetupPose();
  auto& locals = skeleton.locals();
  auto& attachments = skeleton.attachments();
  for (const Track& track : tracks_) {
    if (!track.current) continue;
    const AnimationData& animation = track.current->animation();
    const float time = track.current->Point();
    for (const BoneTimeline& timeline : animation.bones) {
      const BoneTimeline::Key key = Sample(timeline.keys, time);
      BoneTransform& local = locals[timeline.bone];
      switch (timeline.property) {
        case BoneTimeline::Property::Translate:
          local.x = key.a;
          local.y = key.b;
          break;
        case BoneTimeline::Property::Rotate:
          local.rotation = key.a;
          break;
        case BoneTimeline::Property::Scale:
          local.scaleX = key.a;
          local.scaleY = key.b;
          break;
      }
    }
    for (const SlotTimeline& timeline : animation.slots) {
      if (time < timeline.keys.front().time) continue;  // the setup attachment until the first key
      // Here end() is a valid answer, since only the key before it is read; the check above
      // guarantees that there is one.
      auto next = std::upper_bound(timeline.keys.begin(), timeline.keys.end(), time,
                                   [](float t, const SlotTimeline::Key& key) { return t < key.time; });
      attachments[timeline.slot] = (next - 1)->attachment;
    }
  }
}

int AnimationState::AddCompleteListener(CompleteListener listener) {
  // Ids count up from 1 and are not reused after a removal, so an old id cannot remove a newer
  // listener.
  listeners_.emplace_back(nextListener_, std::move(listener));
  return nextListener_++;
}

void AnimationState::RemoveCompleteListener(int id) {
  std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

}  // namespace Engine
