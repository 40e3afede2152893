#pragma once
// An asset trigger: spawns a copy of a source object at a collider when that
// collider enters (or leaves) the trigger zone of the object the trigger sits
// on, optionally starts the copy's effects, and can fire once more at its own
// parent's trigger zone.
//
// Zone events come from the physics step (engine/physics/Physics.h) through the
// colliders on this object. When one matches `type` and the filter accepts the
// other collider, a copy of `sourceObject` is made under that collider's
// object (AssetReferences::GetTemporary, keeping the source's local pose there,
// active as `autoActive` says), then the self-firing check runs.
//
// Filter, all of:
//   1. the other collider is a trigger zone itself;
//   2. with filterReferences, its object is listed by the governing references:
//      the first found of the AssetReferences on this object or above it, then
//      on Original or above it (a copy falls back to its template's); found
//      once and kept; none found rejects;
//   3. with a filterTag, the other object's tag equals it.
// Self-firing: with alsoTriggerSelf, the first accepted event since the
// trigger was enabled also spawns a copy at the nearest collider on the parent
// of this object or above it, when that collider is a trigger zone.
// autoPlay: every playable on an active object of the copy that waits for Play
// (engine/scene/Playable.h) is started, particle systems first.
//
// Copies are never tracked or destroyed by the trigger. A trigger without
// `sourceObject` accepts events and spawns nothing. A collider whose object is
// being destroyed (an exit while it goes) has no place to take a copy: nothing
// is spawned at it, the self-firing check still runs.
//
// Scene fields: "type" ("OnZoneEnter", "OnZoneExit" or 0, 1), "sourceObject"
// (id), "autoActive" (default true), "autoPlay", "alsoTriggerSelf",
// "filterReferences" (bools, default false), "filterTag" (text). Main thread only.

#include <cstdint>
#include <string>

#include "engine/scene/Behaviour.h"
#include "engine/scene/FieldTraits.h"
#include "engine/scene/Object.h"
#include "views/AssetReferences.h"
#include "views/IAssetCloned.h"

namespace Engine {
class Collider;
template <class T>
class TypeBinder;
}  // namespace Engine

namespace Velmora::Playables {

enum class AssetTriggerType : int32_t {
  OnZoneEnter = 0,  // fire when a collider enters the zone
  OnZoneExit = 1,   // fire when a collider leaves it
};

class AssetTrigger : public Engine::Behaviour, public IAssetCloned {
 public:
  static constexpr const char* kTypeName = "Velmora.Playables.AssetTrigger";
  static void Bind(Engine::TypeBinder<AssetTrigger>& type);

  AssetTriggerType type = AssetTriggerType::OnZoneEnter;
  Engine::Ref<Engine::SceneObject> sourceObject;  // the template to copy
  bool autoActive = true;                         // the copy is made active
  bool autoPlay = false;                          // start the copy's waiting effects
  bool alsoTriggerSelf = false;                   // the first firing also spawns at the zone above
  bool filterReferences = false;                  // only objects the governing references list
  std::string filterTag;                          // when not empty, only objects with this tag

  Engine::SceneObject* Original() const override { return original_.get(); }
  void SetOriginal(Engine::SceneObject* original) override { original_ = original; }

 protected:
  void OnDisable() override;
  void OnTriggerEnter(Engine::Collider& other) override;
  void OnTriggerExit(Engine::Collider& other) override;

 private:
  void OnZone(Engine::Collider& other);
  bool Accepts(const Engine::Collider& other);
  AssetReferences* GoverningReferences();
  void SpawnAt(Engine::SceneObject& place);
  void CheckSelfFiring();

  bool triggerSelf_ = false;  // the self-firing happened since the last enable
  Engine::Ref<AssetReferences> references_;
  Engine::Ref<Engine::SceneObject> original_;
};

}  // namespace Velmora::Playables

namespace Engine {

template <>
struct FieldTraits<Velmora::Playables::AssetTriggerType> {
  static std::string Kind() { return "asset trigger type"; }
  static FieldError Read(const nlohmann::json& j, Velmora::Playables::AssetTriggerType& v, const FieldContext&);
  static void Copy(const Velmora::Playables::AssetTriggerType& from, Velmora::Playables::AssetTriggerType& to,
                   const CloneMap&) {
    to = from;
  }
};

}  // namespace Engine
