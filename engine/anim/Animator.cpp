/*
 * Runs one state machine per layer. layers_ holds the definitions and playing_, indexed alike,
 * holds each layer's state index, normalized time and starting frame; SyncPlaying must run before
 * playing_ is indexed, as layers may have been added. OnEnable enters the starting states, Update
 * advances them and sends ended ones to their next state through Play, and OnDisable exits and
 * forgets them. Enter and exit hooks run around these changes. The last part reads layers from
 * JSON and gives copied layers hooks of their own.
 */
#include "engine/anim/Animator.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include <nlohmann/json.hpp>

#include "engine/scene/Log.h"
#include "engine/scene/Result.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Time.h"
#include "engine/scene/TypeRegistry.h"

namespace Engine {

namespace {
// NaN needs its own test, because NaN < 0 is false and would let it through.
float NonNegative(float value) { return std::isnan(value) || value < 0 ? 0.0f : value; }
}  // namespace

void Animator::Bind(TypeBinder<Animator>& type) {
  // Only the definitions and the speed are registered here; playing_ and live_ are not, so what is
  // playing at the moment is not among the fields.
  type.Field("layers", &Animator::layers_).Field("speed", &Animator::speed);
  type.Method("Play", &Animator::PlayOnBase);
}

// ---------------------------------------------------------------- layers and states

int Animator::AddLayer(std::string name, std::string defaultState) {
  if (GetLayerIndex(name) >= 0) {
    Log::ErrorFormat("Animator on \"{0}\": a layer \"{1}\" exists already", sceneObject().Path(), name);
    return -1;
  }
  // The default state cannot be checked yet, as the layer has no states; OnEnable looks it up.
  // Nothing starts here either: on a live animator the new layer waits for a Play or the next
  // OnEnable.
  layers_.push_back(AnimatorLayer{std::move(name), std::move(defaultState), {}});
  SyncPlaying();
  return layerCount() - 1;
}

bool Animator::AddState(int layer, std::string name, float length, bool loop) {
  if (!ValidLayer(layer, "AddState")) return false;
  // Names must be unique within a layer because FindState answers the first match, so a second
  // state of that name could not be reached.
  if (FindState(layer, name) >= 0) {
    Log::WarningFormat("Animator on \"{0}\": layer {1} has a state \"{2}\" already", sceneObject().Path(), layer, name);
    return false;
  }
  layers_[layer].states.push_back(AnimatorState{std::move(name), NonNegative(length), loop, {}, {}});
  return true;
}

bool Animator::SetNextState(int layer, std::string_view state, std::string next) {
  if (!ValidLayer(layer, "SetNextState")) return false;
  const int index = FindState(layer, state);
  // Both states must exist already, so add them before linking them. An empty next removes the
  // link, and a state may name itself, which restarts it at its end.
  if (index < 0 || (!next.empty() && FindState(layer, next) < 0)) {
    Log::WarningFormat("Animator.SetNextState on \"{0}\": layer \"{1}\" has no state \"{2}\"", sceneObject().Path(),
                       layers_[layer].name, index < 0 ? std::string(state) : next);
    return false;
  }
  layers_[layer].states[index].next = std::move(next);
  return true;
}

int Animator::GetLayerIndex(std::string_view layer) const {
  for (size_t i = 0; i < layers_.size(); ++i)
    if (layers_[i].name == layer) return static_cast<int>(i);
  return -1;
}

std::string Animator::GetLayerName(int layer) const {
  return layer >= 0 && layer < layerCount() ? layers_[layer].name : std::string();
}

bool Animator::HasState(int layer, std::string_view state) const {
  return layer >= 0 && layer < layerCount() && FindState(layer, state) >= 0;
}

int Animator::FindState(int layer, std::string_view state) const {
  // The layer index is not checked here; callers must have done so.
  const auto& states = layers_[layer].states;
  for (size_t i = 0; i < states.size(); ++i)
    if (states[i].name == state) return static_cast<int>(i);
  return -1;
}

bool Animator::ValidLayer(int layer, const char* what) const {
  if (layer >= 0 && layer < layerCount()) return true;
  Log::WarningFormat("Animator.{0} on \"{1}\": no layer {2} (the animator has {3})", what, sceneObject().Path(),
                     layer, layerCount());
  return false;
}

void Animator::SyncPlaying() {
  // Only grows, so running layers keep their entries. Growth may move the elements: do not hold a
  // reference into playing_ across a call that can add a layer, such as a hook.
  if (playing_.size() < layers_.size()) playing_.resize(layers_.size());
}

bool Animator::Attach(std::string_view state, int layer, std::shared_ptr<StateMachineBehaviour> hook) {
  if (!ValidLayer(layer, "AddStateBehaviour")) return false;
  int index = FindState(layer, state);
  if (index < 0) {
    Log::WarningFormat("Animator.AddStateBehaviour on \"{0}\": layer \"{1}\" has no state \"{2}\"",
                       sceneObject().Path(), layers_[layer].name, state);
    return false;
  }
  // A hook attached while its state is already playing gets no OnStateEnter for that run; its
  // first call may be OnStateExit.
  layers_[layer].states[index].behaviours.push_back(std::move(hook));
  return true;
}

// ---------------------------------------------------------------- playing

void Animator::Play(std::string_view state, int layer, float normalizedTime) {
  // Layer -1 means the first layer, in index order, that has the state; the loop stops as soon as
  // layer is set.
  if (layer == -1) {
    for (int i = 0; i < layerCount() && layer == -1; ++i)
      if (FindState(i, state) >= 0) layer = i;
    if (layer == -1) {
      Log::WarningFormat("Animator.Play on \"{0}\": no layer has a state \"{1}\"", sceneObject().Path(), state);
      return;
    }
  }
  if (!ValidLayer(layer, "Play")) return;
  int index = FindState(layer, state);
  if (index < 0) {
    Log::WarningFormat("Animator.Play on \"{0}\": layer \"{1}\" has no state \"{2}\"", sceneObject().Path(),
                       layers_[layer].name, state);
    return;
  }
  SyncPlaying();
  bool active = live_;
  // Exit comes before playing_ is overwritten, so the hooks still see the old state and the time
  // it reached. Playing the state that already runs also exits and enters it again. While not
  // live, Play only records the state, and OnEnable enters it later.
  if (active) Exit(layer);
  // Fetched after Exit, since an exit hook may add states or layers and move their storage. The
  // index found earlier still fits after such additions.
  const AnimatorState& played = layers_[layer].states[index];
  float time = NonNegative(normalizedTime);
  // A looping state keeps whole loops in its time: 2.25 is a quarter into the third loop. Other
  // states stop at 1. The stored frame number makes Update skip this layer for the rest of the
  // frame, so the state is first seen at its starting time.
  playing_[layer] = Playing{index, played.loop ? time : std::min(time, 1.0f), Time::frameCount()};
  if (active) Enter(layer);
}

void Animator::Play(std::string_view state, std::string_view layer, float normalizedTime) {
  int index = GetLayerIndex(layer);
  if (index < 0) {
    Log::WarningFormat("Animator.Play on \"{0}\": no layer \"{1}\"", sceneObject().Path(), layer);
    return;
  }
  Play(state, index, normalizedTime);
}

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int layer) const {
  if (!ValidLayer(layer, "GetCurrentAnimatorStateInfo")) return {};
  return Info(layer);
}

AnimatorStateInfo Animator::Info(int layer) const {
  // Being const, this cannot call SyncPlaying, so a layer that has no entry in playing_ yet is
  // answered like one that plays nothing.
  if (static_cast<size_t>(layer) >= playing_.size() || playing_[layer].state < 0) return {};
  const AnimatorState& state = layers_[layer].states[playing_[layer].state];
  return {state.name, playing_[layer].time, state.length, state.loop};
}

void Animator::Enter(int layer) {
  if (playing_[layer].state >= 0) RunHooks(layer, HookKind::Enter);
}

void Animator::Exit(int layer) {
  if (playing_[layer].state < 0) return;
  RunHooks(layer, HookKind::Exit);
}

void Animator::RunHooks(int layer, HookKind kind) {
  // Needs a playing state. The info is taken once, so each hook gets the same one even if an
  // earlier hook plays another state.
  AnimatorStateInfo info = Info(layer);
  // A copy: a hook may add hooks or play another state.
  auto hooks = layers_[layer].states[playing_[layer].state].behaviours;
  for (auto& hook : hooks) {
    // Caught per hook, so one that fails does not keep the remaining hooks, or the state change
    // itself, from going on. Exceptions not derived from std::exception pass through.
    try {
      if (kind == HookKind::Enter)
        hook->OnStateEnter(*this, info, layer);
      else
        hook->OnStateExit(*this, info, layer);
    } catch (const std::exception& e) {
      Log::ErrorFormat("Animator on \"{0}\": a hook of state \"{1}\" failed: {2}", sceneObject().Path(), info.name,
                       e.what());
    }
  }
}

// ---------------------------------------------------------------- lifecycle

void Animator::OnEnable() {
  SyncPlaying();
  // Set before any hook runs, so that a Play called from an enter hook runs exit and enter hooks
  // as well.
  live_ = true;
  for (int layer = 0; layer < layerCount(); ++layer) {
    Playing& playing = playing_[layer];
    // A state already chosen by Play while the animator was not live is kept; only idle layers get
    // their default.
    if (playing.state < 0) {
      const AnimatorLayer& definition = layers_[layer];
      if (definition.states.empty()) continue;
      // Without a default name the first state starts. A name that is not found leaves this layer
      // idle while the others still start.
      int index = definition.defaultState.empty() ? 0 : FindState(layer, definition.defaultState);
      if (index < 0) {
        Log::WarningFormat("Animator on \"{0}\": layer \"{1}\" has no default state \"{2}\"", sceneObject().Path(),
                           definition.name, definition.defaultState);
        continue;
      }
      playing = Playing{index, 0, Time::frameCount()};
    }
    Enter(layer);
  }
}

void Animator::OnDisable() {
  SyncPlaying();
  // Cleared before the exit hooks, so a Play called from one of them records a state without
  // running further hooks.
  live_ = false;
  for (int layer = 0; layer < layerCount(); ++layer) {
    Exit(layer);
    // Forgetting the state makes the next OnEnable begin at the default again instead of resuming.
    playing_[layer] = Playing{};
  }
}

void Animator::Update() {
  SyncPlaying();
  // In seconds. A negative speed counts as 0, so states hold and never run backwards.
  float step = Time::deltaTime() * NonNegative(speed);
  std::vector<std::pair<int, std::string>> ended;  // (layer, next state) of states that ended now
  for (int layer = 0; layer < layerCount(); ++layer) {
    Playing& playing = playing_[layer];
    if (playing.state < 0 || playing.playedFrame == Time::frameCount()) continue;
    const AnimatorState& state = layers_[layer].states[playing.state];
    // Avoids dividing by a zero length: a non-looping state of length 0 ends in its first Update,
    // a looping one stays at the time it has.
    if (state.length <= 0) {
      if (!state.loop) playing.time = 1;
    } else {
      // Time counts in lengths of the state: a step of 0.5 s in a state of 2 s adds 0.25. Looping
      // states are not wrapped, so their whole part counts the finished loops.
      playing.time += step / state.length;
      if (!state.loop) playing.time = std::min(playing.time, 1.0f);
    }
    // The name is copied because the Play calls below may change layers_. The next state starts at
    // 0, and time beyond the end is dropped. A state without a next one stays at 1.
    if (!state.loop && playing.time >= 1 && !state.next.empty()) ended.emplace_back(layer, state.next);
  }
  // After the loop: the hooks that the passing runs may change the layers.
  for (auto& [layer, next] : ended)
    if (live_) Play(next, layer, 0);
}

// ---------------------------------------------------------------- scene form

namespace {

// A hook from its scene form: { "type": "Velmora.State.ExitMachine", "fields": { ... } }.
Result<std::shared_ptr<StateMachineBehaviour>, std::string> ReadHook(const nlohmann::json& entry,
                                                                    const FieldContext& context) {
  // Errors are sentence endings that the caller completes, as in: state "Idle" has a hook without
  // a "type" name.
  if (!entry.is_object() || !entry.contains("type") || !entry["type"].is_string())
    return std::string("has a hook without a \"type\" name");
  const std::string typeName = entry["type"].get<std::string>();
  const TypeInfo* type = TypeRegistry::Find(typeName);
  std::shared_ptr<StateMachineBehaviour> hook;
  if (type && type->createShared) hook = std::dynamic_pointer_cast<StateMachineBehaviour>(type->createShared());
  // One message covers three cases: an unknown type name, a type that cannot be created, and a
  // type that is not a StateMachineBehaviour.
  if (!hook) return "names \"" + typeName + "\", which is no registered state hook type";
  if (auto fields = entry.find("fields"); fields != entry.end()) {
    if (!fields->is_object()) return "hook " + typeName + " \"fields\" expects an object";
    for (const auto& [key, value] : fields->items()) {
      const FieldInfo* field = type->FindField(key);
      // An unknown key is an error rather than being skipped, so a misspelt field name shows up
      // when the layer is read.
      if (!field) return "hook " + typeName + " has no field \"" + key + "\"";
      if (auto error = field->read(*hook, value, context)) return "hook " + typeName + "." + key + " " + *error;
    }
  }
  return hook;
}

// A hook of its own for a copied animator, with the original's fields; nullptr
// (and a warning) for a hook whose type is not registered.
std::shared_ptr<StateMachineBehaviour> CopyHook(const StateMachineBehaviour& original, const CloneMap& map) {
  // typeid of a reference to a polymorphic object gives its actual class, so the copy is of the
  // hook's own type and not of the base.
  const TypeInfo* type = TypeRegistry::Find(typeid(original));
  std::shared_ptr<StateMachineBehaviour> copy;
  if (type && type->createShared) copy = std::dynamic_pointer_cast<StateMachineBehaviour>(type->createShared());
  if (!copy) {
    Log::Warning("Animator: a state hook of an unregistered type is not copied");
    return nullptr;
  }
  // Goes up the chain of base types, so that fields registered by the hook's bases are copied too.
  for (const TypeInfo* t = type; t; t = t->base)
    for (const FieldInfo& field : t->fields) field.copy(original, *copy, map);
  return copy;
}

}  // namespace

FieldError FieldTraits<AnimatorLayer>::Read(const nlohmann::json& j, AnimatorLayer& v, const FieldContext& context) {
  if (!j.is_object()) return "expects an object with \"name\" and \"states\"";
  // Everything is read into this local and moved to v only at the end, so on an error v keeps its
  // old value.
  AnimatorLayer layer;
  auto name = j.find("name");
  if (name == j.end() || !name->is_string()) return "expects a text \"name\"";
  layer.name = name->get<std::string>();
  if (auto states = j.find("states"); states != j.end()) {
    if (!states->is_array()) return "\"states\" expects an array";
    for (const auto& s : *states) {
      if (!s.is_object()) return "a state expects an object";
      auto stateName = s.find("name");
      if (stateName == s.end() || !stateName->is_string()) return "a state expects a text \"name\"";
      // The other keys are optional; without them a state has length 0, does not loop, and has no
      // next state and no hooks.
      AnimatorState state{stateName->get<std::string>(), 0, false, {}, {}};
      if (auto length = s.find("length"); length != s.end()) {
        float seconds = 0;
        if (auto error = FieldTraits<float>::Read(*length, seconds, context))
          return "state \"" + state.name + "\" \"length\" " + *error;
        state.length = NonNegative(seconds);
      }
      if (auto next = s.find("next"); next != s.end()) {
        if (!next->is_string()) return "state \"" + state.name + "\" \"next\" expects a text";
        state.next = next->get<std::string>();
      }
      if (auto hooks = s.find("behaviours"); hooks != s.end()) {
        if (!hooks->is_array()) return "state \"" + state.name + "\" \"behaviours\" expects a list";
        for (const auto& entry : *hooks) {
          auto hook = ReadHook(entry, context);
          if (!hook) return "state \"" + state.name + "\" " + hook.error();
          state.behaviours.push_back(std::move(hook).value());
        }
      }
      if (auto loop = s.find("loop"); loop != s.end()) {
        if (!loop->is_boolean()) return "state \"" + state.name + "\" \"loop\" expects true or false";
        state.loop = loop->get<bool>();
      }
      // Duplicates are refused for the same reason as in AddState: lookups by name would only find
      // the first.
      for (const auto& known : layer.states)
        if (known.name == state.name) return "names the state \"" + state.name + "\" twice";
      layer.states.push_back(std::move(state));
    }
  }
  if (auto defaultState = j.find("default"); defaultState != j.end()) {
    if (!defaultState->is_string()) return "\"default\" expects a text";
    layer.defaultState = defaultState->get<std::string>();
    // Checked once all states are read. An empty "default" text is looked up like any other name
    // and normally fails; leave the key out to start with the first state.
    bool found = std::any_of(layer.states.begin(), layer.states.end(),
                             [&](const AnimatorState& s) { return s.name == layer.defaultState; });
    if (!found) return "\"default\" names \"" + layer.defaultState + "\", which is not a state of the layer";
  }
  // A second pass, so that a state may name one listed after it.
  for (const auto& state : layer.states) {
    const bool found = state.next.empty() || std::any_of(layer.states.begin(), layer.states.end(),
                                                         [&](const AnimatorState& s) { return s.name == state.next; });
    if (!found) return "state \"" + state.name + "\" \"next\" names \"" + state.next + "\", which is not a state of the layer";
  }
  v = std::move(layer);
  return {};
}

void FieldTraits<AnimatorLayer>::Copy(const AnimatorLayer& from, AnimatorLayer& to, const CloneMap& map) {
  // The assignment copies the hook pointers, so both layers share their hooks until the loop
  // replaces them. Without it, a hook that keeps data of its own would mix up two animators. Hooks
  // that cannot be copied are left out, and the rest keep their order.
  to = from;
  for (auto& state : to.states) {
    std::vector<std::shared_ptr<StateMachineBehaviour>> copies;
    for (const auto& hook : state.behaviours)
      if (auto copy = CopyHook(*hook, map)) copies.push_back(std::move(copy));
    state.behaviours = std::move(copies);
  }
}

}  // namespace Engine
