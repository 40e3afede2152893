/*
 * Turns zone enter and exit events into copies of the source object. Both handlers lead to OnZone,
 * which asks Accepts, spawns through SpawnAt at the other collider's object and ends with
 * CheckSelfFiring, which may spawn once more at a zone above. Two things last between events: the
 * governing references and the self-firing flag, of which OnDisable clears only the flag.
 */
#include "views/AssetTrigger.h"

#include <nlohmann/json.hpp>

#include "engine/physics/Collider.h"
#include "engine/scene/Playable.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/TypeRegistry.h"

namespace Velmora::Playables {

void AssetTrigger::Bind(Engine::TypeBinder<AssetTrigger>& type) {
  type.Field("type", &AssetTrigger::type)
      .Field("sourceObject", &AssetTrigger::sourceObject)
      .Field("autoActive", &AssetTrigger::autoActive)
      .Field("autoPlay", &AssetTrigger::autoPlay)
      .Field("alsoTriggerSelf", &AssetTrigger::alsoTriggerSelf)
      .Field("filterReferences", &AssetTrigger::filterReferences)
      .Field("filterTag", &AssetTrigger::filterTag);
}

void AssetTrigger::OnDisable() { triggerSelf_ = false; }

void AssetTrigger::OnTriggerEnter(Engine::Collider& other) {
  if (type == AssetTriggerType::OnZoneEnter) OnZone(other);
}

void AssetTrigger::OnTriggerExit(Engine::Collider& other) {
  if (type == AssetTriggerType::OnZoneExit) OnZone(other);
}

void AssetTrigger::OnZone(Engine::Collider& other) {
  // A rejected collider leaves before CheckSelfFiring, so it does not use up the self-firing.
  if (!Accepts(other)) return;
  if (!other.sceneObject().IsDestroyed()) SpawnAt(other.sceneObject());
  CheckSelfFiring();
}

bool AssetTrigger::Accepts(const Engine::Collider& other) {
  if (!other.isTrigger) return false;
  const Engine::SceneObject& object = other.sceneObject();
  if (filterReferences) {
    AssetReferences* references = GoverningReferences();
    if (!references || !references->Contains(&object)) return false;
  }
  return filterTag.empty() || object.CompareTag(filterTag);
}

AssetReferences* AssetTrigger::GoverningReferences() {
  // Only a successful search is kept: after a failed one, or once the kept behaviour is destroyed,
  // the next event searches again.
  if (references_) return references_.get();
  AssetReferences* found = sceneObject().GetBehaviourInParent<AssetReferences>(/*includeInactive=*/true);
  if (!found)
    if (Engine::SceneObject* original = Original())
      found = original->GetBehaviourInParent<AssetReferences>(/*includeInactive=*/true);
  references_ = found;
  return found;
}

void AssetTrigger::SpawnAt(Engine::SceneObject& place) {
  if (!sourceObject) return;
  Engine::SceneObject* copy = AssetReferences::GetTemporary(sourceObject.get(), &place, false, autoActive);
  if (!copy || !autoPlay) return;
  // Held as a Ref because Play may run code that destroys the copy, which a raw pointer would not
  // show.
  Engine::Ref<Engine::SceneObject> spawned(copy);
  // Each pass walks the whole copy but starts one kind, so particle systems come before animations
  // wherever they sit in the hierarchy.
  for (auto kind : {Engine::Playable::Kind::ParticleSystem, Engine::Playable::Kind::Animation}) {
    if (!spawned) return;
    for (Engine::Playable* playable : spawned->GetBehavioursInChildren<Engine::Playable>()) {
      auto* behaviour = dynamic_cast<Engine::Behaviour*>(playable);
      if (playable->playableKind() != kind || playable->playOnAwake()) continue;
      // A playable that is not a Behaviour has no enabled state to ask and is started. With
      // autoActive off the copy is inactive, so its behaviours are all skipped here.
      if (behaviour && !behaviour->isActiveAndEnabled()) continue;
      playable->Play();
    }
  }
}

void AssetTrigger::CheckSelfFiring() {
  if (!alsoTriggerSelf || triggerSelf_) return;
  // Set before the search, so finding no zone also spends the chance until the next disable.
  triggerSelf_ = true;
  Engine::SceneObject* parent = sceneObject().transform().parent();
  Engine::Collider* above = parent ? parent->GetBehaviourInParent<Engine::Collider>() : nullptr;
  // Only the nearest collider counts: if it is solid, a trigger zone higher up is not tried.
  if (above && above->isTrigger) SpawnAt(above->sceneObject());
}

}  // namespace Velmora::Playables

namespace Engine {

FieldError FieldTraits<Velmora::Playables::AssetTriggerType>::Read(const nlohmann::json& j,
                                                                 Velmora::Playables::AssetTriggerType& v,
                                                                 const FieldContext&) {
  using Velmora::Playables::AssetTriggerType;
  if (j.is_string()) {
    const std::string name = j.get<std::string>();
    if (name == "OnZoneEnter" || name == "OnZoneExit") {
      v = name == "OnZoneEnter" ? AssetTriggerType::OnZoneEnter : AssetTriggerType::OnZoneExit;
      return {};
    }
    return "expects \"OnZoneEnter\" or \"OnZoneExit\", not \"" + name + "\"";
  }
  // The range is checked before the cast, so `v` cannot take a value without an enumerator: 1
  // gives OnZoneExit, while 2 or 1.0 falls through to the error and leaves `v` as it was.
  if (j.is_number_integer() && (j.get<int64_t>() == 0 || j.get<int64_t>() == 1)) {
    v = static_cast<AssetTriggerType>(j.get<int64_t>());
    return {};
  }
  return "expects \"OnZoneEnter\", \"OnZoneExit\", 0 or 1";
}

}  // namespace Engine
