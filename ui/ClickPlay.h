#pragma once
// Click-play: where a finger leaves the screen, a skeleton animation plays
// once and a marker stands until the animation completes (a tap effect).
//
// Each frame in which exactly one touch is on the screen and it is in its
// ended phase, the touch's point is taken into this object's rectangle (no
// camera for an overlay canvas; a point that cannot be taken there does
// nothing). `target`, a child of this object, moves there and is shown; the
// skeleton's tracks are cleared and its starting animation plays on track 0
// without looping, from its start, so a second tap restarts it at the new
// point. When an animation of the skeleton completes, `target` is hidden. A
// second finger on the screen as the first lifts plays nothing.
//
// Scene fields: "target" (local id of a UI object), "skeleton" (local id of an
// object with a skeleton graphic). Needs a UI rectangle on its own object.
// Main thread only.

#include <cstdint>

#include "engine/anim/SkeletonGraphic.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/Math.h"

namespace Velmora::UI {

class ClickPlay : public Engine::Behaviour {
 public:
  static constexpr const char* kTypeName = "Velmora.UI.ClickPlay";
  static void Bind(Engine::TypeBinder<ClickPlay>& type);

  Engine::Ref<Engine::SceneObject> target;        // the marker
  Engine::Ref<Engine::SkeletonGraphic> skeleton;  // the animation to play

  // Plays at a screen point (pixels from the lower-left corner), as a tap ending there does.
  void Play(Engine::Vector2 screenPoint);

 protected:
  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  void OnComplete();
  bool handleEnd_ = false;  // the completion handler is still to be attached
  Engine::Ref<Engine::SkeletonGraphic> hooked_;  // where it was attached
  uint32_t listener_ = 0;
};

}  // namespace Velmora::UI
