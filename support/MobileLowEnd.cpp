/*
 * Applies a list of material swaps and switch-offs when its behaviour becomes active, gated by one
 * process-wide flag that Awake copies into the enabled state. The list comes from scene JSON
 * through FieldTraits::Read, which checks the entries and resolves object references to
 * behaviours, and clones get it through Copy. The flag has to be set before Awake runs, as nothing
 * here looks at it again.
 */
#include "support/MobileLowEnd.h"

#include <nlohmann/json.hpp>

#include "engine/assets/AssetFields.h"
#include "engine/scene/HostState.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/TypeRegistry.h"
#include "engine/ui/Graphic.h"

namespace Velmora::Support {

Engine::Behaviour* MobileLowFit::GetTarget(Engine::SceneObject& owner) {
  // A found graphic stays in target, so later activations skip the lookup; with no graphic the
  // result is null and the lookup is repeated next time.
  if (!target) target = owner.GetBehaviour<Engine::Graphic>();
  return target.get();
}

void MobileLowEnd::Bind(Engine::TypeBinder<MobileLowEnd>& type) { type.Field("fits", &MobileLowEnd::fits); }

MobileLowEndState& MobileLowEnd::state() { return Engine::HostState::Record<MobileLowEndState>(); }

void MobileLowEnd::Awake() {
  if (enabled() != enable) SetEnabled(enable);
}

void MobileLowEnd::OnEnable() {
  for (MobileLowFit& fit : fits) {
    switch (fit.type) {
      case MobileLowFitType::replaceMaterial:
        // The cast also drops a target that is some other kind of behaviour, as "behaviour" may
        // name a type that is no graphic.
        if (auto* graphic = dynamic_cast<Engine::Graphic*>(fit.GetTarget(sceneObject()))) {
          fit.copy = graphic->material;
          graphic->material = fit.value;
        }
        break;
      case MobileLowFitType::disableBehaviour:
        // No fallback to the owner here: an empty target means nothing is disabled.
        if (fit.target) fit.target->SetEnabled(false);
        break;
    }
  }
}

}  // namespace Velmora::Support

namespace Engine {

FieldError FieldTraits<Velmora::Support::MobileLowFit>::Read(const nlohmann::json& j, Velmora::Support::MobileLowFit& v,
                                                            const FieldContext& context) {
  using Velmora::Support::MobileLowFitType;
  if (!j.is_object()) return "expects an object with \"type\", \"target\", \"behaviour\" and \"value\"";
  // Fills a local first, so v keeps its old content when an error is returned halfway.
  Velmora::Support::MobileLowFit read;
  auto type = j.find("type");
  // Checked as a 64-bit integer before the narrowing to int: 2 and -1 are refused, and so is 1.0,
  // which the parser holds as a float.
  if (type == j.end() || !type->is_number_integer() || type->get<int64_t>() < 0 || type->get<int64_t>() > 1)
    return "\"type\" must be 0 (replaceMaterial) or 1 (disableBehaviour)";
  read.type = static_cast<MobileLowFitType>(type->get<int>());
  // Without a target, "behaviour" is not looked at; a replaceMaterial fit then finds its graphic
  // through GetTarget on activation.
  if (auto target = j.find("target"); target != j.end() && !target->is_null()) {
    Ref<SceneObject> object;
    if (auto error = FieldTraits<Ref<SceneObject>>::Read(*target, object, context)) return "\"target\" " + *error;
    auto behaviour = j.find("behaviour");
    if (behaviour != j.end()) {
      if (!behaviour->is_string()) return "\"behaviour\" must be a registered type's name";
      read.target = object->GetBehaviour(behaviour->get<std::string>());
      if (!read.target)
        return "\"target\" names the object \"" + object->name + "\", which has no " + behaviour->get<std::string>();
    } else if (read.type == MobileLowFitType::replaceMaterial) {
      read.target = object->GetBehaviour<Graphic>();
      if (!read.target) return "\"target\" names the object \"" + object->name + "\", which has no UI graphic";
    } else {
      read.target = object->GetBehaviour<Behaviour>();
      if (!read.target) return "\"target\" names the object \"" + object->name + "\", which has no behaviour";
    }
  }
  if (auto value = j.find("value"); value != j.end())
    if (auto error = FieldTraits<std::shared_ptr<Material>>::Read(*value, read.value, context))
      return "\"value\" " + *error;
  v = std::move(read);
  return {};
}

void FieldTraits<Velmora::Support::MobileLowFit>::Copy(const Velmora::Support::MobileLowFit& from,
                                                      Velmora::Support::MobileLowFit& to, const CloneMap& map) {
  to.type = from.type;
  FieldTraits<Ref<Behaviour>>::Copy(from.target, to.target, map);
  to.value = from.value;
  to.copy = from.copy;
}

}  // namespace Engine
