#include "engine/anim/Tween.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/scene/Log.h"
#include "engine/scene/Time.h"
#include "engine/scene/World.h"

namespace Engine {
namespace {

constexpr double kForever = std::numeric_limits<double>::infinity();

struct Node;

// One place of a sequence: a tween, or a call, at a time of its timeline.
struct Entry {
  double start = 0;
  std::unique_ptr<Node> tween;     // or
  std::function<void()> callback;  // a call at `start`
  bool done = false;               // completed (tween) or called, in the current loop
};

struct Node {
  enum class Kind : uint8_t { Float, Color, Sequence };

  // What every pass reads comes first, so that a float tween's pass touches
  // two cache lines of it.
  Kind kind = Kind::Float;
  Ease ease = Ease::Linear;
  LoopType loopType = LoopType::Restart;
  TweenTime time = TweenTime::Scaled;
  bool bound = false;
  bool begun = false;   // start value read (a sequence: first shown)
  bool paused = false;
  bool ended = false;
  int loops = 1;
  float duration = 0;
  float delay = 0;
  float fromFloat = 0, toFloat = 0;
  double waited = 0;    // of the delay
  double position = 0;  // time into the loops
  Ref<Object> target;
  std::function<void(float)> setFloat;

  TweenId id = 0;
  bool nested = false;  // inside a sequence
  std::function<float()> getFloat;
  std::function<Color()> getColor;
  std::function<void(Color)> setColor;
  Color fromColor, toColor;
  std::function<void()> onComplete, onKill;

  std::vector<Entry> entries;  // a sequence's timeline
  double lastStart = 0;        // where the last appended tween began (Join)
  int loop = 0;                // a sequence's current loop
  bool direction = false;      // a sequence's current pass runs backwards

  bool TargetGone() const { return bound && !target; }
  double Length() const {  // one loop
    if (kind != Kind::Sequence) return duration > 0 ? duration : 0;
    double end = 0;
    for (const Entry& e : entries) end = std::max(end, e.start + (e.tween ? e.tween->Span() : 0));
    return end;
  }
  double Full() const { return loops < 0 ? kForever : Length() * loops; }
  double Span() const {  // its room in a sequence
    return delay + (loops < 0 ? Length() : Full());
  }
};

// Where `position` falls: the loop and the time into it, as played (yoyo's
// backward loops reversed). At the very end of the last loop: its end.
struct LoopPoint {
  int loop;
  double local;
};
LoopPoint Locate(const Node& node, double position) {
  const double length = node.Length();
  if (length <= 0) return {0, 0};
  double loop = std::floor(position / length);
  double local = position - loop * length;
  if (node.loops >= 0 && loop >= node.loops) {
    loop = node.loops - 1;
    local = length;
  }
  const int index = loop > 1e9 ? 1000000000 : static_cast<int>(loop);
  if (node.loopType == LoopType::Yoyo && index % 2 == 1) local = length - local;
  return {index, local};
}

class Manager {
 public:
  static Manager& Get() {
    static Manager* manager = new Manager;  // process-wide; outlives every world
    return *manager;
  }

  TweenId Add(std::unique_ptr<Node> node) {
    Hook();
    node->id = nextId_++;
    TweenId id = node->id;
    index_[id] = node.get();
    running_.push_back(std::move(node));
    return id;
  }

  Node* Find(TweenId id) const {
    if (id == 0) return nullptr;
    auto it = index_.find(id);
    return it == index_.end() ? nullptr : it->second;
  }

  // A top-level tween the caller may control; a warning for one inside a sequence.
  Node* Controllable(TweenId id, const char* what) const {
    Node* node = Find(id);
    if (node && node->nested) {
      Log::WarningFormat("[Tween] {0}: tween {1} belongs to a sequence, which controls it", what, id);
      return nullptr;
    }
    return node;
  }

  size_t ActiveCount() const {
    size_t n = 0;
    for (const auto& node : running_) n += node->ended ? 0 : 1;
    return n;
  }

  // Takes `id` out of the running list for a sequence; nullptr (warning) when it cannot go there.
  std::unique_ptr<Node> TakeForSequence(TweenId id, const Node& sequence) {
    Node* node = Find(id);
    const char* problem = !node                  ? "is not active"
                          : node->nested         ? "already belongs to a sequence"
                          : node == &sequence    ? "is the sequence itself"
                          : node->begun          ? "has already begun"
                                                 : nullptr;
    if (problem) {
      Log::WarningFormat("[Tween] sequence {0}: tween {1} {2}", sequence.id, id, problem);
      return nullptr;
    }
    auto it = std::find_if(running_.begin(), running_.end(), [&](const auto& n) { return n.get() == node; });
    std::unique_ptr<Node> taken = std::move(*it);
    running_.erase(it);
    taken->nested = true;
    if (taken->loops < 0) {
      Log::WarningFormat("[Tween] sequence {0}: tween {1} loops for ever; in a sequence it plays once", sequence.id,
                         id);
      taken->loops = 1;
    }
    return taken;
  }

  void Kill(Node& node, bool complete) {
    if (node.ended) return;
    if (complete && !node.TargetGone()) {
      const double end = node.loops < 0 ? std::ceil((node.position + 1e-9) / std::max(node.Length(), 1e-9)) *
                                               node.Length()
                                         : node.Full();
      if (!Guarded(node, [&] { Render(node, end); })) return;
      Finish(node, true);
    } else {
      Finish(node, false);
    }
  }

  int KillAll(bool complete) {
    int killed = 0;
    for (size_t i = 0; i < running_.size(); ++i) {
      Node& node = *running_[i];
      if (node.ended) continue;
      Kill(node, complete);
      ++killed;
    }
    return killed;
  }

  void Advance(double scaled, double unscaled) {
    const size_t count = running_.size();  // those made by callbacks now move next frame
    for (size_t i = 0; i < count; ++i) {
      Node& node = *running_[i];
      if (node.ended || node.paused) continue;
      if (node.TargetGone()) {
        Finish(node, false);
        continue;
      }
      double step = node.time == TweenTime::Scaled ? scaled : unscaled;
      if (node.waited < node.delay) {
        node.waited += step;
        if (node.waited < node.delay) continue;
        step = node.waited - node.delay;
        node.waited = node.delay;
      }
      node.position += step;
      const double full = node.Full();
      const double at = std::min(node.position, full);
      if (!Guarded(node, [&] { Render(node, at); })) continue;
      if (node.position >= full && !node.ended) Finish(node, true);
    }
    if (dirty_) {
      std::erase_if(running_, [](const auto& node) { return node->ended; });
      dirty_ = false;
    }
  }

 private:
  Manager() = default;

  // Runs `step` for `node`; a throw is logged and stops the tween. False when it stopped.
  template <class F>
  bool Guarded(Node& node, F&& step) {
    try {
      step();
      return !node.ended;
    } catch (const std::exception& e) {
      Log::ErrorFormat("[Tween] tween {0} stopped: {1}", node.id, e.what());
    } catch (...) {
      Log::ErrorFormat("[Tween] tween {0} stopped", node.id);
    }
    if (!node.ended) Finish(node, false, false);
    return false;
  }

  void Call(Node& node, const std::function<void()>& callback) {
    if (!callback) return;
    try {
      callback();
    } catch (const std::exception& e) {
      Log::ErrorFormat("[Tween] a callback of tween {0} failed: {1}", node.id, e.what());
    } catch (...) {
      Log::ErrorFormat("[Tween] a callback of tween {0} failed", node.id);
    }
  }

  void Forget(Node& node) {
    index_.erase(node.id);
    for (Entry& e : node.entries)
      if (e.tween) Forget(*e.tween);
  }

  // Ends a top-level tween: it leaves the index first, so its callbacks see it inactive.
  void Finish(Node& node, bool completed, bool callbacks = true) {
    node.ended = true;
    dirty_ = true;
    Forget(node);
    if (!callbacks) return;
    if (completed) Call(node, node.onComplete);
    Call(node, node.onKill);
  }

  // Shows `node` at `position` of its loops. `reversed`: an enclosing sequence
  // is playing backwards (a yoyo loop), so time runs back through this one.
  void Render(Node& node, double position, bool reversed = false) {
    if (node.TargetGone()) return;
    const LoopPoint point = Locate(node, position);
    switch (node.kind) {
      case Node::Kind::Float:
      case Node::Kind::Color:
        Show(node, point.local);
        break;
      case Node::Kind::Sequence:
        RenderSequence(node, point, reversed);
        break;
    }
  }

  // A value tween at `local` time of a loop; the first show reads the start value.
  void Show(Node& node, double local) {
    const double length = node.Length();
    const float share = Evaluate(node.ease, length > 0 ? static_cast<float>(local / length) : 1.0f);
    if (node.kind == Node::Kind::Float) {
      if (!node.begun) {
        node.fromFloat = node.getFloat ? node.getFloat() : 0;
        node.begun = true;
      }
      node.setFloat(node.fromFloat + (node.toFloat - node.fromFloat) * share);
      return;
    }
    if (!node.begun) {
      node.fromColor = node.getColor ? node.getColor() : Color{};
      node.begun = true;
    }
    const Color& a = node.fromColor;
    const Color& b = node.toColor;
    node.setColor({a.r + (b.r - a.r) * share, a.g + (b.g - a.g) * share, a.b + (b.b - a.b) * share,
                   a.a + (b.a - a.a) * share});
  }

  bool Backwards(const Node& seq, int loop, bool reversed) const {
    return (seq.loopType == LoopType::Yoyo && loop % 2 == 1) != reversed;
  }

  void RenderSequence(Node& seq, LoopPoint point, bool reversed) {
    const bool firstShow = !seq.begun;
    seq.begun = true;
    const bool backwards = Backwards(seq, point.loop, reversed);
    if (firstShow) {
      seq.loop = point.loop;
      seq.direction = backwards;
    }
    if (point.loop != seq.loop || backwards != seq.direction) {
      // Finish the pass that was left, then begin the next one afresh: a
      // restarted pass shows every tween at its start again, the earliest last.
      Place(seq, seq.direction ? 0 : seq.Length(), seq.direction);
      if (!backwards && !seq.direction) Rewind(seq);
      ResetMarks(seq);
      seq.loop = point.loop;
      seq.direction = backwards;
    }
    Place(seq, point.local, backwards);
  }

  // Every entry of `seq` at time `local` of one pass. Forwards, a tween shows
  // from when it is reached until it has shown its end (then its completion
  // runs) and calls run when passed; backwards, a tween shows from when its end
  // is reached until it has shown its start, and calls do not run.
  void Place(Node& seq, double local, bool backwards) {
    const size_t n = seq.entries.size();
    for (size_t k = 0; k < n && !seq.ended; ++k) {
      Entry& e = seq.entries[backwards ? n - 1 - k : k];
      if (!e.tween) {
        if (!backwards && !e.done && local >= e.start) {
          e.done = true;
          Call(seq, e.callback);
        }
        continue;
      }
      if (e.done) continue;
      Node& child = *e.tween;
      const double into = local - e.start - child.delay;
      const double full = child.Full();
      if (backwards ? into >= full : into < 0) continue;  // not reached in this pass
      Render(child, std::clamp(into, 0.0, full), backwards);
      if (backwards ? into <= 0 : into >= full) {
        e.done = true;
        if (!backwards && !child.TargetGone()) Call(child, child.onComplete);
      }
    }
  }

  // Shows every begun tween of `seq` at its start, the last entries first.
  void Rewind(Node& seq) {
    for (auto it = seq.entries.rbegin(); it != seq.entries.rend(); ++it) {
      if (!it->tween || !it->tween->begun || it->tween->TargetGone()) continue;
      Node& child = *it->tween;
      if (child.kind == Node::Kind::Sequence) {
        Rewind(child);
        ResetMarks(child);
        child.loop = 0;
        child.direction = false;
      } else {
        Show(child, 0);
      }
    }
  }

  void ResetMarks(Node& seq) {
    for (Entry& e : seq.entries) {
      e.done = false;
      if (e.tween && e.tween->kind == Node::Kind::Sequence) {
        ResetMarks(*e.tween);
        e.tween->begun = false;
      }
    }
  }

  // Tweens are kept as long as the world they were made in; its hook's end drops them.
  struct Unhook {
    explicit Unhook(Manager* m) : manager(m) {}
    Unhook(const Unhook&) = delete;
    Unhook& operator=(const Unhook&) = delete;
    ~Unhook() { manager->Drop(); }
    Manager* manager;
  };
  void Hook() {
    if (hooked_) return;
    hooked_ = true;
    auto token = std::make_shared<Unhook>(this);
    World::Get().AddFrameHook(FramePhase::AfterUpdate, [this, token] {
      Advance(Time::deltaTimeAsDouble(), Time::unscaledDeltaTime());
    });
  }
  void Drop() {
    hooked_ = false;
    auto dropped = std::move(running_);
    running_.clear();
    index_.clear();
    dirty_ = false;
  }

  std::vector<std::unique_ptr<Node>> running_;  // top level, in creation order
  std::unordered_map<TweenId, Node*> index_;    // every live tween, those in sequences too
  TweenId nextId_ = 1;
  bool hooked_ = false;
  bool dirty_ = false;  // some of running_ ended
};

Manager& Tweens() { return Manager::Get(); }

}  // namespace

// ---------------------------------------------------------------- making

Tween Tween::To(std::function<float()> getter, std::function<void(float)> setter, float endValue, float duration) {
  if (!setter) {
    Log::Warning("[Tween] a float tween needs a setter");
    return Tween();
  }
  auto node = std::make_unique<Node>();
  node->kind = Node::Kind::Float;
  node->getFloat = std::move(getter);
  node->setFloat = std::move(setter);
  node->toFloat = endValue;
  node->duration = duration;
  return Tween(Tweens().Add(std::move(node)));
}

Tween Tween::To(std::function<Color()> getter, std::function<void(Color)> setter, Color endValue, float duration) {
  if (!setter) {
    Log::Warning("[Tween] a colour tween needs a setter");
    return Tween();
  }
  auto node = std::make_unique<Node>();
  node->kind = Node::Kind::Color;
  node->getColor = std::move(getter);
  node->setColor = std::move(setter);
  node->toColor = endValue;
  node->duration = duration;
  return Tween(Tweens().Add(std::move(node)));
}

Tween Tween::Sequence() {
  auto node = std::make_unique<Node>();
  node->kind = Node::Kind::Sequence;
  return Tween(Tweens().Add(std::move(node)));
}

int Tween::KillAll(bool complete) { return Tweens().KillAll(complete); }
size_t Tween::ActiveCount() { return Tweens().ActiveCount(); }

bool Tween::IsActive() const { return Tweens().Find(id_) != nullptr; }

bool Tween::IsPlaying() const {
  const Node* node = Tweens().Find(id_);
  return node && !node->paused;
}

// ---------------------------------------------------------------- settings

Tween& Tween::SetEase(Ease ease) {
  if (Node* node = Tweens().Find(id_)) node->ease = ease;
  return *this;
}

Tween& Tween::SetDelay(float seconds) {
  Node* node = Tweens().Find(id_);
  if (node && !node->begun && node->waited == 0) node->delay = seconds > 0 ? seconds : 0;
  return *this;
}

Tween& Tween::SetLoops(int loops, LoopType type) {
  if (Node* node = Tweens().Find(id_)) {
    node->loops = loops < 0 ? -1 : std::max(loops, 1);
    if (node->nested && node->loops < 0) {
      Log::WarningFormat("[Tween] tween {0} is in a sequence: it cannot loop for ever", id_);
      node->loops = 1;
    }
    node->loopType = type;
  }
  return *this;
}

Tween& Tween::SetTime(TweenTime time) {
  if (Node* node = Tweens().Find(id_)) node->time = time;
  return *this;
}

Tween& Tween::SetTarget(Ref<Object> target) {
  if (Node* node = Tweens().Find(id_)) {
    node->bound = true;
    node->target = std::move(target);
  }
  return *this;
}

Tween& Tween::OnComplete(std::function<void()> callback) {
  if (Node* node = Tweens().Find(id_)) node->onComplete = std::move(callback);
  return *this;
}

Tween& Tween::OnKill(std::function<void()> callback) {
  if (Node* node = Tweens().Find(id_)) node->onKill = std::move(callback);
  return *this;
}

// ---------------------------------------------------------------- sequences

namespace {
Node* OpenSequence(TweenId id, const char* what) {
  Node* seq = Tweens().Find(id);
  if (!seq) return nullptr;
  if (seq->kind != Node::Kind::Sequence) {
    Log::WarningFormat("[Tween] {0}: tween {1} is not a sequence", what, id);
    return nullptr;
  }
  if (seq->begun) {
    Log::WarningFormat("[Tween] {0}: sequence {1} has begun and takes no more", what, id);
    return nullptr;
  }
  return seq;
}
}  // namespace

Tween& Tween::Append(Tween tween) {
  if (Node* seq = OpenSequence(id_, "Append"))
    if (auto taken = Tweens().TakeForSequence(tween.id_, *seq)) {
      seq->lastStart = seq->Length();
      seq->entries.push_back({seq->lastStart, std::move(taken), nullptr});
    }
  return *this;
}

Tween& Tween::Join(Tween tween) {
  if (Node* seq = OpenSequence(id_, "Join"))
    if (auto taken = Tweens().TakeForSequence(tween.id_, *seq))
      seq->entries.push_back({seq->lastStart, std::move(taken), nullptr});
  return *this;
}

Tween& Tween::AppendInterval(float seconds) {
  if (Node* seq = OpenSequence(id_, "AppendInterval")) {
    // A pause is an entry with nothing to do that ends the timeline later.
    seq->entries.push_back({seq->Length() + std::max(seconds, 0.0f), nullptr, nullptr});
  }
  return *this;
}

Tween& Tween::AppendCallback(std::function<void()> callback) {
  if (Node* seq = OpenSequence(id_, "AppendCallback")) seq->entries.push_back({seq->Length(), nullptr, std::move(callback)});
  return *this;
}

// ---------------------------------------------------------------- control

void Tween::Pause() {
  if (Node* node = Tweens().Controllable(id_, "Pause")) node->paused = true;
}

void Tween::Play() {
  if (Node* node = Tweens().Controllable(id_, "Play")) node->paused = false;
}

void Tween::Kill(bool complete) {
  if (Node* node = Tweens().Controllable(id_, "Kill")) Tweens().Kill(*node, complete);
}

}  // namespace Engine
