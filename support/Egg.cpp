/*
 * Counts pointer clicks by the engine time between them and, when a burst is long enough, builds a
 * picture object that this behaviour keeps no reference to.
 */
#include "support/Egg.h"

#include "engine/render/Texture2D.h"
#include "engine/scene/Log.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Time.h"
#include "engine/scene/TypeRegistry.h"
#include "engine/ui/RawImage.h"
#include "support/Stamp.h"

namespace Velmora::Support {

void Egg::Bind(Engine::TypeBinder<Egg>& type) {
  type.Field("requestClick", &Egg::requestClick).Field("requestInterval", &Egg::requestInterval);
}

void Egg::OnPointerClick(Engine::PointerEventData&) {
  const double t = Engine::Time::timeAsDouble();
  const double previous = lastTime_;
  lastTime_ = t;
  if (t - requestInterval > previous) {  // too slow: this click starts a new burst
    clickCount_ = 0;
    return;
  }
  // With requestClick 6, the first click only resets the count and clicks two to seven raise it to
  // 6. The reset after a hit leaves lastTime_ alone, so clicking on without a pause needs just six
  // more.
  if (++clickCount_ < requestClick) return;
  Engine::Log::Info("bingo!");
  clickCount_ = 0;
  Show();
}

void Egg::Show() {
  auto picture = Stamp::Load();
  Engine::SceneObject& egg = Engine::SceneObject::Create("egg", &transform().root());
  Engine::RectTransform& rect = egg.AddRectTransform();
  if (picture) rect.sizeDelta = {static_cast<float>(picture->width()), static_cast<float>(picture->height())};
  auto& image = egg.AddBehaviour<Engine::RawImage>();
  image.texture = std::move(picture);
  image.raycastTarget = false;  // a picture over the egg must not swallow the next burst
}

}  // namespace Velmora::Support
