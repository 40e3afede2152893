/*
 * Applies a state to an animator and a list of objects, and reads and copies a controller as scene
 * data. SetState stores the new state and runs OnStateChanged, which starts the animation before
 * it tells the objects; a forced repeat runs Play alone. Reading fills a scratch controller first,
 * while copying goes member by member and hands the clone map on with the references.
 */
#include "views/Controller.h"

#include <nlohmann/json.hpp>

#include "engine/anim/Animator.h"
#include "engine/scene/SceneObject.h"

namespace Velmora::Support {

void Controller::SetState(ViewState state) {
  if (state != _state) {
    // Stored before OnStateChanged runs, because Play and the loop over the objects both read the
    // member.
    _state = std::move(state);
    OnStateChanged();
  } else if (forcedPlay) {
    Play();  // the objects already match the state
  }
}

void Controller::OnStateChanged() {
  Play();
  // A shown or hidden object may change the list through its own code: go by index.
  for (size_t i = 0; i < objects.size(); ++i)
    if (ControlledObject* object = objects[i].get()) object->OnStateChanged(_state);
}

void Controller::Play() {
  Engine::SceneObject* object = gameObject.get();
  // An absent state stops here. An empty one passes and is left to HasState below.
  if (!object || !_state) return;
  Engine::Animator* animator = object->GetBehaviour<Engine::Animator>();
  if (!animator || animator->layerCount() < 2) return;
  int layer = animator->GetLayerIndex(name);
  if (layer < 0 || !animator->HasState(layer, *_state)) return;
  animator->Play(*_state, layer, 0);
}

}  // namespace Velmora::Support

namespace Engine {

namespace {

template <class V>
FieldError ReadMember(const nlohmann::json& j, const char* member, V& value, const FieldContext& context) {
  auto it = j.find(member);
  // A member that is left out keeps the value already in `value`, which is the controller's
  // current one.
  if (it == j.end()) return {};
  // Puts the member's name before the reader's message: "expects a list" for "objects" becomes
  // "objects" in quotes, then expects a list.
  if (auto error = FieldTraits<V>::Read(*it, value, context)) return std::string("\"") + member + "\" " + *error;
  return {};
}

}  // namespace

FieldError FieldTraits<Velmora::Support::Controller>::Read(const nlohmann::json& j, Velmora::Support::Controller& v,
                                                          const FieldContext& context) {
  if (!j.is_object()) return "expects an object with \"name\", \"_state\", \"forcedPlay\" and \"objects\"";
  // Starting from v also carries gameObject through the final move, since no read below sets it.
  Velmora::Support::Controller read = v;  // all or nothing: a bad member leaves the controller as it was
  if (auto error = ReadMember(j, "name", read.name, context)) return error;
  if (auto error = ReadMember(j, "_state", read._state, context)) return error;
  if (auto error = ReadMember(j, "forcedPlay", read.forcedPlay, context)) return error;
  if (auto error = ReadMember(j, "objects", read.objects, context)) return error;
  v = std::move(read);
  return {};
}

void FieldTraits<Velmora::Support::Controller>::Copy(const Velmora::Support::Controller& from,
                                                     Velmora::Support::Controller& to, const CloneMap& map) {
  to.name = from.name;
  to._state = from._state;
  to.forcedPlay = from.forcedPlay;
  FieldTraits<decltype(from.objects)>::Copy(from.objects, to.objects, map);
  FieldTraits<decltype(from.gameObject)>::Copy(from.gameObject, to.gameObject, map);
}

}  // namespace Engine
