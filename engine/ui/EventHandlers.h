#pragma once
// What the pointer event system (EventSystem.h) tells the behaviours under a
// pointer, and the interfaces through which it tells them. A behaviour handles
// an event by implementing its interface:
//
//   class Knob : public Behaviour, public IPointerClickHandler, public IDragHandler { ... };
//
// Each event goes to the nearest object up the hierarchy from the object hit
// that has an enabled handler for it, and to every such handler on that object.
// Enter and exit go to each object the pointer comes onto or leaves, hit object
// and ancestors alike. An error escaping a handler is logged with the
// handler's object, and the event and the frame go on.

#include <exception>
#include <vector>

#include "engine/scene/Math.h"
#include "engine/scene/Object.h"
#include "engine/scene/SceneObject.h"

namespace Engine {

// A hit of a raycast: the object and where it lies in the drawing order.
struct RaycastResult {
  Ref<SceneObject> object;
  Vector2 screenPosition;
  int sortingOrder = 0;  // of its canvas
  int depth = 0;         // its place in its canvas's drawing order (later is on top)
  float distance = 0;    // from the camera, for collider hits
  bool valid() const { return static_cast<bool>(object); }
};

// One pointer's state and the event being sent: what handlers read.
struct PointerEventData {
  static constexpr int kMouse = -1;
  int pointerId = kMouse;       // the touch's id, or kMouse
  Vector2 position;             // screen pixels, from the lower-left corner
  Vector2 delta;                // since the previous frame
  Vector2 pressPosition;        // where the press began
  Vector2 scrollDelta;          // wheel lines of this frame
  RaycastResult pointerCurrentRaycast;
  RaycastResult pointerPressRaycast;
  Ref<SceneObject> pointerEnter;     // the object under the pointer
  Ref<SceneObject> rawPointerPress;  // the object hit at the press
  Ref<SceneObject> pointerPress;     // the object whose handler took the press
  Ref<SceneObject> pointerDrag;      // the object whose handler takes the drag
  bool eligibleForClick = false;     // pressed and not yet dragged
  bool dragging = false;
  bool useDragThreshold = true;      // false (set at "initialize potential drag"): a drag begins at the first movement
  int clickCount = 0;
  float clickTime = 0;  // unscaled time of the last click
  bool used = false;
  void Use() { used = true; }
};

class IEventSystemHandler {
 public:
  virtual ~IEventSystemHandler() = default;
};

#define VELMORA_POINTER_HANDLER(Interface, Method) \
  class Interface : public virtual IEventSystemHandler { \
   public: \
    virtual void Method(PointerEventData& eventData) = 0; \
  };

VELMORA_POINTER_HANDLER(IPointerEnterHandler, OnPointerEnter)
VELMORA_POINTER_HANDLER(IPointerExitHandler, OnPointerExit)
VELMORA_POINTER_HANDLER(IPointerDownHandler, OnPointerDown)
VELMORA_POINTER_HANDLER(IPointerUpHandler, OnPointerUp)
VELMORA_POINTER_HANDLER(IPointerClickHandler, OnPointerClick)
// Sent at the press to the object that would take a drag, before any drag begins (a scroll view stops its motion here).
VELMORA_POINTER_HANDLER(IInitializePotentialDragHandler, OnInitializePotentialDrag)
VELMORA_POINTER_HANDLER(IBeginDragHandler, OnBeginDrag)
VELMORA_POINTER_HANDLER(IDragHandler, OnDrag)
VELMORA_POINTER_HANDLER(IEndDragHandler, OnEndDrag)
VELMORA_POINTER_HANDLER(IScrollHandler, OnScroll)
// The selected object (the one last pressed that can be selected, such as an input field) changes.
VELMORA_POINTER_HANDLER(ISelectHandler, OnSelect)
VELMORA_POINTER_HANDLER(IDeselectHandler, OnDeselect)

#undef VELMORA_POINTER_HANDLER

// Logs a handler's error; the event goes on to the other handlers and the frame goes on.
void ReportHandlerError(const Behaviour& handler, const char* what);

// Calls `method` on every enabled handler of type H on `object` itself; true when there was one.
template <class H>
bool ExecuteEvent(SceneObject* object, PointerEventData& data, void (H::*method)(PointerEventData&)) {
  if (!object || !object->activeInHierarchy()) return false;
  bool handled = false;
  // A handler may add or remove behaviours: walk a snapshot, checking each is still live.
  std::vector<Ref<Behaviour>> handlers;
  for (const auto& behaviour : object->behaviours())
    if (dynamic_cast<H*>(behaviour.get()) && behaviour->isActiveAndEnabled()) handlers.emplace_back(behaviour.get());
  for (const Ref<Behaviour>& behaviour : handlers) {
    if (!behaviour || !behaviour->isActiveAndEnabled()) continue;
    try {
      (dynamic_cast<H*>(behaviour.get())->*method)(data);
    } catch (const std::exception& error) {
      ReportHandlerError(*behaviour, error.what());
    }
    handled = true;
  }
  return handled;
}

// The nearest object from `object` up the hierarchy with an enabled handler of type H; nullptr when none.
template <class H>
SceneObject* GetEventHandler(SceneObject* object) {
  for (SceneObject* o = object; o; o = o->transform().parent()) {
    if (!o->activeInHierarchy()) continue;
    for (const auto& behaviour : o->behaviours())
      if (dynamic_cast<H*>(behaviour.get()) && behaviour->isActiveAndEnabled() && !behaviour->IsDestroyed()) return o;
  }
  return nullptr;
}

// Sends to the nearest handler up the hierarchy; the object that handled it, or nullptr.
template <class H>
SceneObject* ExecuteHierarchy(SceneObject* object, PointerEventData& data, void (H::*method)(PointerEventData&)) {
  SceneObject* handler = GetEventHandler<H>(object);
  return handler && ExecuteEvent(handler, data, method) ? handler : nullptr;
}

// How a handler passes an event on to the enclosing one (a list item's drag to
// its scroll view): sends it to the nearest handler above `from`'s object.
template <class H>
SceneObject* ExecuteInParent(const Behaviour& from, PointerEventData& data, void (H::*method)(PointerEventData&)) {
  return ExecuteHierarchy(from.sceneObject().transform().parent(), data, method);
}

}  // namespace Engine
