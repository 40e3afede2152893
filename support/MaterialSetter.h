#pragma once
// A per-object copy of a material with one float that animations may drive.
//
// When it awakes with a `material`, the setter makes its own copy (named after
// its object; the template is never changed), applies the value, and gives
// the copy to its object's UI graphic if there is one. Applying sets the float
// `key` of the copy to value x `ratio`; an empty key changes nothing. Once a
// frame a value changed behind its back (an animation writing the field) is
// applied. Without a material it does nothing.
//
// Scene fields: "key" (default "_Value"), "ratio" (1), "value" (1, 0..1 for
// animations); the material is set from code. Main thread only.

#include <memory>
#include <string>

#include "engine/scene/Behaviour.h"

namespace Engine {
template <class T>
class TypeBinder;
class Material;
}  // namespace Engine

namespace Velmora::Support {

class MaterialSetter : public Engine::Behaviour {
 public:
  static constexpr const char* kTypeName = "Velmora.Support.MaterialSetter";
  static void Bind(Engine::TypeBinder<MaterialSetter>& type);

  std::shared_ptr<Engine::Material> material;  // the template
  std::string key = "_Value";
  float ratio = 1;

  // This object's copy; nullptr without a template.
  const std::shared_ptr<Engine::Material>& GetCopyMaterial() const { return copy_; }
  float GetValue() const { return value_; }
  void SetValue(float value);

 protected:
  void Awake() override;
  void Update() override;

 private:
  void Apply();

  float value_ = 1;
  float last_ = 0;
  std::shared_ptr<Engine::Material> copy_;
};

}  // namespace Velmora::Support
