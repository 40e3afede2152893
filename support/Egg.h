#pragma once
// A hidden easter egg: a quick burst of clicks on its object shows the
// built-in picture (Stamp.h).
//
// A click counts when it comes at most `requestInterval` seconds of engine
// time after the click before it; a slower click (or the very first) only
// starts a new burst. When `requestClick` clicks have counted ("bingo!" in
// the log), an object named "egg" is made under the root of this object's
// hierarchy, showing the picture in a raw image at its own size that pointers
// pass through, and the count starts again: with the defaults the seventh click of a burst shows it, and
// every further burst adds another picture. Pressing and releasing do nothing
// by themselves; the object needs a graphic that pointers hit.
//
// Scene fields: "requestClick" (default 6), "requestInterval" (seconds,
// default 0.2). Main thread only.

#include <cstdint>
#include <limits>

#include "engine/scene/Behaviour.h"
#include "engine/ui/EventHandlers.h"

namespace Velmora::Support {

class Egg : public Engine::Behaviour,
            public Engine::IPointerDownHandler,
            public Engine::IPointerUpHandler,
            public Engine::IPointerClickHandler {
 public:
  static constexpr const char* kTypeName = "Velmora.Support.Egg";
  static void Bind(Engine::TypeBinder<Egg>& type);

  int32_t requestClick = 6;     // quick clicks needed
  float requestInterval = 0.2f;  // longest gap between two quick clicks, in seconds

  void OnPointerDown(Engine::PointerEventData&) override {}
  void OnPointerUp(Engine::PointerEventData&) override {}
  void OnPointerClick(Engine::PointerEventData& eventData) override;

  int32_t clickCount() const { return clickCount_; }

 private:
  void Show();
  // No click yet: the first click is never a quick one, however early it comes.
  double lastTime_ = -std::numeric_limits<double>::infinity();
  int32_t clickCount_ = 0;
};

}  // namespace Velmora::Support
