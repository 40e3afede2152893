#pragma once
// An animator: named layers, each with named states that have a length, and
// one current state per layer whose normalised time advances every frame.
//
// The engine is headless: an animator tracks which state each layer plays and
// how far it is, so that host code (views waiting for an opening animation)
// and tests can drive and read it. Nothing is posed or drawn.
//
// Time. In Update, every layer's current state advances by
// Time::deltaTime * speed / length. A state played during a frame starts
// advancing in the next frame, whatever the order of the Updates. A
// non-looping state stops at normalised time 1; a looping state keeps
// counting (1.25 is a quarter into its second loop). A state of length 0 ends
// at once (non-looping) or stays where it was played (looping).
//
// Enabling and disabling. When the animator becomes active and enabled, every
// layer without a current state enters its default state at normalised time
// 0. When it stops being active and enabled (disabled, object deactivated,
// destroyed) the current states are left (their exit hooks run) and cleared,
// so the next enabling starts from the default states again. Play while
// inactive sets the state that the next enabling enters instead of the default.
//
// Scene field "layers" (and "speed", a number, default 1):
//   "layers": [ { "name": "Base", "default": "Idle",
//                 "states": [ { "name": "Idle", "length": 1, "loop": true },
//                             { "name": "Open", "length": 0.5, "next": "Idle" },
//                             { "name": "Close", "length": 0.5, "next": "Idle",
//                               "behaviours": [ { "type": "Velmora.State.ExitMachine",
//                                                 "fields": { "runType": 2 } } ] } ] } ]
// "default" is optional (the first state); "length" is seconds (default 0,
// negative counts as 0); "loop" is optional (false). "next" is optional: the
// state of the same layer that a non-looping state passes to when it ends (so
// its exit hooks run then); without it the ended state stays current.
// "behaviours" are the state's hooks: registered StateMachineBehaviour types
// with field values, read as behaviours' fields are. A layer with a state name
// used twice, a "default" or "next" naming no state, or a hook that cannot be
// made (unknown type, not a hook type, an unknown field or a field of the
// wrong kind) is an error and the field is left as it was; of two layers with
// one name, lookups by name find the first.
//
// Unknown layer or state names log a warning and change nothing. Main thread only.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/StateMachineBehaviour.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/FieldTraits.h"

namespace Engine {

template <class T>
class TypeBinder;

// A layer's current state as the animator sees it; all empty when the layer plays nothing.
struct AnimatorStateInfo {
  std::string name;
  float normalizedTime = 0;  // 0 at the start, 1 at the end of the first play
  float length = 0;          // seconds
  bool loop = false;
  bool IsName(std::string_view state) const { return !name.empty() && name == state; }
};

struct AnimatorState {
  std::string name;
  float length = 0;
  bool loop = false;
  std::string next;  // played when this non-looping state ends; empty: it stays current
  std::vector<std::shared_ptr<StateMachineBehaviour>> behaviours;  // hooks
};

struct AnimatorLayer {
  std::string name;
  std::string defaultState;  // empty: the first state
  std::vector<AnimatorState> states;
};

class Animator : public Behaviour {
 public:
  static constexpr const char* kTypeName = "Engine.Animator";
  static void Bind(TypeBinder<Animator>& type);  // layers, speed; Play(state) for event listeners

  float speed = 1;  // multiplies the advance of every layer; 0 holds, negative counts as 0

  // Layers and states. AddLayer answers the new layer's index (-1 with an error
  // for a name already used); AddState answers false with a warning for an
  // unknown layer or a name already used on it.
  int AddLayer(std::string name, std::string defaultState = {});
  bool AddState(int layer, std::string name, float length, bool loop = false);
  int layerCount() const { return static_cast<int>(layers_.size()); }
  int GetLayerIndex(std::string_view layer) const;  // -1 when unknown
  std::string GetLayerName(int layer) const;        // "" when unknown
  bool HasState(int layer, std::string_view state) const;

  // The state that a non-looping `state` passes to when it ends (false with a
  // warning for unknown names); an empty `next` keeps it current.
  bool SetNextState(int layer, std::string_view state, std::string next);

  // Plays `state` on `layer` from `normalizedTime` (clamped to 0..1 for a
  // non-looping state, to 0 and above for a looping one). Layer -1: the first
  // layer that has the state. The state left and the state entered run their
  // hooks if the animator is active. Playing the current state restarts it.
  void Play(std::string_view state, int layer = 0, float normalizedTime = 0);
  void Play(std::string_view state, std::string_view layer, float normalizedTime = 0);
  void PlayOnBase(const std::string& state) { Play(state); }  // "Play" for event listeners

  AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer) const;  // empty (warning) for an unknown layer

  // Attaches a hook of type T to `state` on `layer`; nullptr with a warning for unknown names.
  template <class T, class... Args>
  T* AddStateBehaviour(std::string_view state, int layer = 0, Args&&... args) {
    auto hook = std::make_shared<T>(std::forward<Args>(args)...);
    T* added = hook.get();
    return Attach(state, layer, std::move(hook)) ? added : nullptr;
  }

 protected:
  void OnEnable() override;
  void Update() override;
  void OnDisable() override;

 private:
  struct Playing {
    int state = -1;
    float time = 0;  // normalised
    int64_t playedFrame = -1;
  };
  bool Attach(std::string_view state, int layer, std::shared_ptr<StateMachineBehaviour> hook);
  int FindState(int layer, std::string_view state) const;
  bool ValidLayer(int layer, const char* what) const;
  void SyncPlaying();
  AnimatorStateInfo Info(int layer) const;
  void Enter(int layer);
  void Exit(int layer);
  enum class HookKind { Enter, Exit };
  void RunHooks(int layer, HookKind kind);

  std::vector<AnimatorLayer> layers_;
  std::vector<Playing> playing_;  // one per layer, grown to match layers_
  bool live_ = false;             // between OnEnable and OnDisable: hooks are due
};

// Scene form of a layer; see Animator above.
template <>
struct FieldTraits<AnimatorLayer> {
  static std::string Kind() { return "animator layer"; }
  static FieldError Read(const nlohmann::json& j, AnimatorLayer& v, const FieldContext&);
  static void Copy(const AnimatorLayer& from, AnimatorLayer& to, const CloneMap&);
};

}  // namespace Engine
