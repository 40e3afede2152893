#include "engine/anim/Animator.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "engine/scene/Log.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Time.h"
#include "engine/scene/TypeRegistry.h"

namespace Engine {

namespace {
float NonNegative(float value) { return std::isnan(value) || value < 0 ? 0.0f : value; }
}  // namespace

void Animator::Bind(TypeBinder<Animator>& type) {
  type.Field("layers", &Animator::layers_).Field("speed", &Animator::speed);
  type.Method("Play", &Animator::PlayOnBase);
}

// ---------------------------------------------------------------- layers and states

int Animator::AddLayer(std::string name, std::string defaultState) {
  if (GetLayerIndex(name) >= 0) {
    Log::ErrorFormat("Animator on \"{0}\": a layer \"{1}\" exists already", sceneObject().Path(), name);
    return -1;
  }
  layers_.push_back(AnimatorLayer{std::move(name), std::move(defaultState), {}});
  SyncPlaying();
  return layerCount() - 1;
}

bool Animator::AddState(int layer, std::string name, float length, bool loop) {
  if (!ValidLayer(layer, "AddState")) return false;
  if (FindState(layer, name) >= 0) {
    Log::WarningFormat("Animator on \"{0}\": layer {1} has a state \"{2}\" already", sceneObject().Path(), layer, name);
    return false;
  }
  layers_[layer].states.push_back(AnimatorState{std::move(name), NonNegative(length), loop, {}});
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
  layers_[layer].states[index].behaviours.push_back(std::move(hook));
  return true;
}

// ---------------------------------------------------------------- playing

void Animator::Play(std::string_view state, int layer, float normalizedTime) {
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
  if (active) Exit(layer);
  const AnimatorState& played = layers_[layer].states[index];
  float time = NonNegative(normalizedTime);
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
  AnimatorStateInfo info = Info(layer);
  // A copy: a hook may add hooks or play another state.
  auto hooks = layers_[layer].states[playing_[layer].state].behaviours;
  for (auto& hook : hooks) {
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
  live_ = true;
  for (int layer = 0; layer < layerCount(); ++layer) {
    Playing& playing = playing_[layer];
    if (playing.state < 0) {
      const AnimatorLayer& definition = layers_[layer];
      if (definition.states.empty()) continue;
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
  live_ = false;
  for (int layer = 0; layer < layerCount(); ++layer) {
    Exit(layer);
    playing_[layer] = Playing{};
  }
}

void Animator::Update() {
  SyncPlaying();
  float step = Time::deltaTime() * NonNegative(speed);
  for (int layer = 0; layer < layerCount(); ++layer) {
    Playing& playing = playing_[layer];
    if (playing.state < 0 || playing.playedFrame == Time::frameCount()) continue;
    const AnimatorState& state = layers_[layer].states[playing.state];
    if (state.length <= 0) {
      if (!state.loop) playing.time = 1;
      continue;
    }
    playing.time += step / state.length;
    if (!state.loop) playing.time = std::min(playing.time, 1.0f);
  }
}

// ---------------------------------------------------------------- scene form

FieldError FieldTraits<AnimatorLayer>::Read(const nlohmann::json& j, AnimatorLayer& v, const FieldContext&) {
  if (!j.is_object()) return "expects an object with \"name\" and \"states\"";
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
      AnimatorState state{stateName->get<std::string>(), 0, false, {}};
      if (auto length = s.find("length"); length != s.end()) {
        if (!length->is_number()) return "state \"" + state.name + "\" \"length\" expects a number";
        state.length = NonNegative(length->get<float>());
      }
      if (auto loop = s.find("loop"); loop != s.end()) {
        if (!loop->is_boolean()) return "state \"" + state.name + "\" \"loop\" expects true or false";
        state.loop = loop->get<bool>();
      }
      for (const auto& known : layer.states)
        if (known.name == state.name) return "names the state \"" + state.name + "\" twice";
      layer.states.push_back(std::move(state));
    }
  }
  if (auto defaultState = j.find("default"); defaultState != j.end()) {
    if (!defaultState->is_string()) return "\"default\" expects a text";
    layer.defaultState = defaultState->get<std::string>();
    bool found = std::any_of(layer.states.begin(), layer.states.end(),
                             [&](const AnimatorState& s) { return s.name == layer.defaultState; });
    if (!found) return "\"default\" names \"" + layer.defaultState + "\", which is not a state of the layer";
  }
  v = std::move(layer);
  return {};
}

void FieldTraits<AnimatorLayer>::Copy(const AnimatorLayer& from, AnimatorLayer& to, const CloneMap&) {
  to = from;
  for (auto& state : to.states) state.behaviours.clear();
}

}  // namespace Engine
