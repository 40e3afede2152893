#pragma once
// The pointer event system: once a frame, right after the input state is
// updated and before any Update (World.h), it raycasts every pointer (the
// mouse, each touch) and sends the handlers of EventHandlers.h their events.
//
// Raycasts. The built-in raycaster hits UI graphics whose `raycastTarget` is
// set, enabled on active objects, under an enabled canvas: the canvases by
// `sortingOrder` (higher on top; equal ones in the order they were enabled),
// then within a canvas in drawing order, depth first (a parent under its
// children, a later sibling over an earlier one); the topmost graphic whose
// rectangle holds the point is the hit. A RectMask2D cuts its descendants to
// its rectangle. Rectangles are laid out from the RectTransforms with each
// object's localScale; rotation is not taken into account. Overlay canvases
// (and camera canvases, until a projection is installed) take screen pixels;
// `canvasProjection` is where cameras come in: given a canvas drawn through a
// camera (ScreenSpaceCamera with a live camera, or WorldSpace), it answers
// the screen point on the canvas's plane in the canvas's local space, or
// nullopt when the ray misses it. Further raycasters (colliders through
// cameras) are added with AddRaycaster and asked, in the order added, only
// when no graphic was hit.
//
// Events, per pointer:
//   enter/exit  to each object that comes under or leaves the pointer (the hit
//               and its ancestors); a touch enters at its press and exits at its release
//   press       down to the nearest down handler (else click handler) of the hit;
//               the nearest drag handler gets "initialize potential drag"; the
//               nearest select handler becomes the selected object
//   drag        once the pointer moved `pixelDragThreshold` pixels from the press
//               (any distance when the drag handler cleared useDragThreshold),
//               begin drag, then drag on each frame it moves
//   release     up to the pressed object, then click when the object's click handler
//               is the one under the release too and no drag happened, then end drag
//   scroll      to the nearest scroll handler of the hit
// A handler passes an event on to an enclosing one with ExecuteInParent
// (EventHandlers.h). Only the mouse's left button presses; the mouse is a pointer
// once it sent any event. Main thread only.

#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "engine/ui/EventHandlers.h"

namespace Engine {

class Canvas;

// A source of hits other than UI graphics (colliders through cameras).
class Raycaster {
 public:
  virtual ~Raycaster() = default;
  // The nearest hit at the screen point; false when nothing is hit.
  virtual bool Raycast(Vector2 screen, RaycastResult& hit) = 0;
};

class EventSystem {
 public:
  static EventSystem& Get();
  // Forgets every pointer, the selection and the added raycasters (a new world).
  static void Reset();

  // Pixels a pointer moves from its press before a drag begins.
  static inline float pixelDragThreshold = 10;
  using CanvasProjection = std::function<std::optional<Vector2>(const Canvas& canvas, Vector2 screen)>;
  static inline CanvasProjection canvasProjection;

  // The world calls this once a frame, after Input::BeginFrame.
  void Process();

  // The topmost hit at a screen point (graphics first, then the added raycasters).
  RaycastResult Raycast(Vector2 screen) const;
  // The topmost raycast-target graphic's object; nullptr when none.
  static SceneObject* RaycastGraphics(Vector2 screen, int* sortingOrder = nullptr);
  void AddRaycaster(Raycaster& raycaster) { raycasters_.push_back(&raycaster); }
  void RemoveRaycaster(Raycaster& raycaster) { std::erase(raycasters_, &raycaster); }

  // The selected object: the last pressed that has a select handler.
  SceneObject* currentSelected() const { return selected_.get(); }
  // Deselects the old (OnDeselect) and selects `object` (OnSelect); nullptr clears.
  void SetSelected(SceneObject* object);

  // A pointer's data while it is known (the mouse, a touch until it ends); nullptr otherwise.
  const PointerEventData* pointer(int pointerId) const;

 private:
  struct Pointer {
    int id;
    Vector2 position, delta, scroll;
    bool pressed, released, hovers;
  };
  void ProcessPointer(const Pointer& input);
  void Press(PointerEventData& data);
  void Release(PointerEventData& data);
  void Move(PointerEventData& data);
  void Hover(PointerEventData& data, SceneObject* target);

  std::map<int, PointerEventData> pointers_;
  std::map<int, std::vector<Ref<SceneObject>>> hovered_;  // per pointer: the objects it is on
  std::vector<Raycaster*> raycasters_;
  Ref<SceneObject> selected_;
};

// The point on `object`'s rectangle plane under a screen point, in the object's
// local space (around its pivot); nullopt when the object is under no canvas
// or its canvas's projection misses.
std::optional<Vector2> ScreenPointToLocal(const SceneObject& object, Vector2 screen);

}  // namespace Engine
