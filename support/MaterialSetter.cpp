/*
 * Drives one float of a private material copy, either directly through SetValue or by noticing in
 * Update that the field was changed.
 */
#include "support/MaterialSetter.h"

#include "engine/assets/Material.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/TypeRegistry.h"
#include "engine/ui/Graphic.h"

namespace Velmora::Support {

void MaterialSetter::Bind(Engine::TypeBinder<MaterialSetter>& type) {
  type.Field("key", &MaterialSetter::key).Field("ratio", &MaterialSetter::ratio).Field("value", &MaterialSetter::value_);
}

void MaterialSetter::Awake() {
  if (!material) return;
  copy_ = Engine::Material::Create(*material);
  copy_->name = sceneObject().name;
  last_ = value_;
  Apply();
  if (auto* graphic = sceneObject().GetBehaviour<Engine::Graphic>()) graphic->material = copy_;
}

void MaterialSetter::Update() {
  // Only the value is compared, so a new key or ratio takes effect at the next Apply.
  if (value_ == last_) return;
  last_ = value_;
  Apply();
}

void MaterialSetter::SetValue(float value) {
  value_ = value;
  // Recording the value here keeps Update from applying it a second time.
  last_ = value;
  Apply();
}

void MaterialSetter::Apply() {
  if (copy_ && !key.empty()) copy_->SetFloat(key, value_ * ratio);
}

}  // namespace Velmora::Support
