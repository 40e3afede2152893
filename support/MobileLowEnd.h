#pragma once
// Cheaper settings on weak devices: swaps the materials of UI graphics or
// switches behaviours off, but only once the script has declared the device
// weak (MobileLowEnd::enable, process-wide).
//
// When the behaviour is created, its enabled state becomes `enable`, so on a
// device not declared weak it switches itself off and applies nothing. Each
// time it becomes active it applies its fits in order:
//   replaceMaterial   the target graphic (none: this object's UI graphic)
//                     remembers its material in `copy` and takes `value`
//                     (none: the graphic's default)
//   disableBehaviour  the target, when it is there, is disabled
// A swapped material is not put back when the behaviour is disabled.
//
// Scene field "fits": a list of
//   {"type": 0 | 1, "target": <object id or null>, "behaviour": "Engine.UI.Image",
//    "value": {"bundle": ..., "asset": ...}}
// "type" 0 is replaceMaterial, 1 disableBehaviour; "behaviour" names which
// behaviour of the target object (a registered type; default: its UI graphic,
// or for disableBehaviour its first behaviour); "value" is a material.
// Main thread only.

#include <memory>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/scene/Behaviour.h"
#include "engine/scene/FieldTraits.h"
#include "engine/scene/Object.h"

namespace Engine {
class Material;
class SceneObject;
template <class T>
class TypeBinder;
}  // namespace Engine

namespace Velmora::Support {

enum class MobileLowFitType { replaceMaterial = 0, disableBehaviour = 1 };

struct MobileLowFit {
  MobileLowFitType type = MobileLowFitType::replaceMaterial;
  Engine::Ref<Engine::Behaviour> target;
  std::shared_ptr<Engine::Material> value;
  std::shared_ptr<Engine::Material> copy;  // the material the graphic had before the swap

  // `target`; when it is none, the UI graphic of `owner` (remembered in `target`).
  Engine::Behaviour* GetTarget(Engine::SceneObject& owner);
};

struct MobileLowEndState {
  bool enable = false;
};

class MobileLowEnd : public Engine::Behaviour {
 public:
  static constexpr const char* kTypeName = "Velmora.Support.MobileLowEnd";
  static void Bind(Engine::TypeBinder<MobileLowEnd>& type);  // fits

  static MobileLowEndState& state();
  static inline bool& enable = state().enable;  // the device is weak; set by the script

  std::vector<MobileLowFit> fits;

 protected:
  void Awake() override;
  void OnEnable() override;
};

}  // namespace Velmora::Support

namespace Engine {

template <>
struct FieldTraits<Velmora::Support::MobileLowFit> {
  static std::string Kind() { return "low-end fit"; }
  static FieldError Read(const nlohmann::json& j, Velmora::Support::MobileLowFit& v, const FieldContext& context);
  static void Copy(const Velmora::Support::MobileLowFit& from, Velmora::Support::MobileLowFit& to, const CloneMap& map);
};

}  // namespace Engine
