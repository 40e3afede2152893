#include "ui/ClickPlay.h"

#include "engine/input/Input.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/TypeRegistry.h"
#include "engine/ui/EventSystem.h"

namespace Velmora::UI {

void ClickPlay::Bind(Engine::TypeBinder<ClickPlay>& type) {
  type.Field("target", &ClickPlay::target).Field("skeleton", &ClickPlay::skeleton);
}

void ClickPlay::Start() { handleEnd_ = true; }

void ClickPlay::Update() {
  if (Engine::Input::touchCount() != 1) return;
  const Engine::Touch& touch = Engine::Input::GetTouch(0);
  if (touch.phase == Engine::TouchPhase::Ended) Play(touch.position);
}

void ClickPlay::Play(Engine::Vector2 screenPoint) {
  if (!sceneObject().rectTransform()) return;
  std::optional<Engine::Vector2> local = Engine::ScreenPointToLocal(sceneObject(), screenPoint);
  if (!local) return;
  if (Engine::SceneObject* marker = target.get()) {
    marker->transform().localPosition = {local->x, local->y, 0};
    marker->SetActive(true);
  }
  Engine::SkeletonGraphic* graphic = skeleton.get();
  if (!graphic || !graphic->state()) return;
  graphic->state()->ClearTracks();
  graphic->state()->SetAnimation(0, graphic->startingAnimation, false);
  if (handleEnd_) {
    handleEnd_ = false;
    // The graphic may outlive this widget: the listener holds it weakly and is removed with it.
    Engine::Ref<ClickPlay> self(this);
    listener_ = graphic->AddCompleteListener([self](Engine::TrackEntry&) {
      if (ClickPlay* play = self.get()) play->OnComplete();
    });
    hooked_ = graphic;
  }
}

void ClickPlay::OnComplete() {
  if (Engine::SceneObject* marker = target.get()) marker->SetActive(false);
}

void ClickPlay::OnDestroy() {
  if (Engine::SkeletonGraphic* graphic = hooked_.get()) graphic->RemoveCompleteListener(listener_);
}

}  // namespace Velmora::UI
