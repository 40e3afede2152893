#include "engine/ui/EventSystem.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <typeinfo>

#include "engine/input/Input.h"
#include "engine/scene/Log.h"
#include "engine/scene/Time.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectMask2D.h"

namespace Engine {

namespace {

// Where a point lies relative to one object of a canvas tree: in its local
// space (around its pivot) with its rectangle, as the walk down the tree finds them.
struct Place {
  Vector2 point;
  Rect rect;
};

// One step down the tree: from the parent's place to the child's; false when
// the child's scale flattens it to nothing.
bool StepDown(const SceneObject& child, const Place& parent, Place& place) {
  const RectTransform* rect = child.rectTransform();
  if (!rect) {  // a plain object passes its parent's point on, with an empty rectangle
    place = {parent.point, {}};
    return true;
  }
  const Vector3 scale = child.transform().localScale;
  if (scale.x == 0 || scale.y == 0) return false;
  const Vector2 offset = parent.point - rect->PivotIn(parent.rect);
  place = {{offset.x / scale.x, offset.y / scale.y}, rect->RectIn(parent.rect)};
  return true;
}

// What a behaviour's type is to the raycast, found by dynamic_cast once per
// type: the walk visits every object of every canvas each frame, and a cast
// per behaviour would cost more than the rest of the walk.
enum Role : uint8_t { kNone = 0, kGraphic = 1, kMask = 2 };

uint8_t RoleOf(const Behaviour& behaviour) {
  struct Known {
    const std::type_info* type;
    uint8_t role;
  };
  static std::vector<Known> known;
  const std::type_info& type = typeid(behaviour);
  static Known last{nullptr, kNone};  // a tree is mostly of a few types, often in runs
  if (last.type == &type) return last.role;
  for (const Known& k : known)
    if (k.type == &type) {
      last = k;
      return k.role;
    }
  const uint8_t role = (dynamic_cast<const Graphic*>(&behaviour) ? kGraphic : kNone) |
                       (dynamic_cast<const RectMask2D*>(&behaviour) ? kMask : kNone);
  known.push_back({&type, role});
  last = known.back();
  return role;
}

// The roles an object's enabled behaviours give it: a mask, a raycast target.
uint8_t RolesOf(const SceneObject& object) {
  uint8_t roles = kNone;
  for (const auto& behaviour : object.behaviours()) {
    const uint8_t role = RoleOf(*behaviour);
    if (role == kNone || !behaviour->isActiveAndEnabled()) continue;
    if ((role & kMask)) roles |= kMask;
    if ((role & kGraphic) && static_cast<const Graphic&>(*behaviour).raycastTarget) roles |= kGraphic;
  }
  return roles;
}

// The topmost target in `object`'s subtree at `place` (the object's own): the
// reverse of the drawing order, so the first found is the one drawn last.
SceneObject* TopTarget(SceneObject& object, const Place& place) {
  const uint8_t roles = RolesOf(object);
  const bool inside = place.rect.Contains(place.point);
  if ((roles & kMask) && !inside) return nullptr;
  const auto& children = object.transform().children();
  for (auto child = children.rbegin(); child != children.rend(); ++child) {
    if (!(*child)->activeSelf()) continue;
    Place inner;
    if (!StepDown(**child, place, inner)) continue;
    if (SceneObject* hit = TopTarget(**child, inner)) return hit;
  }
  return inside && (roles & kGraphic) ? &object : nullptr;
}

// The rectangle of the object's parent, walking up (nullptr parent: none).
Rect ParentRect(const SceneObject& object) {
  const SceneObject* parent = object.transform().parent();
  return parent && parent->rectTransform() ? parent->rectTransform()->rect() : Rect{};
}

// The canvas's own place for a screen point; nullopt when it is not hit this way.
std::optional<Place> CanvasPlace(const Canvas& canvas, Vector2 screen) {
  const SceneObject& object = canvas.sceneObject();
  const RectTransform* rect = object.rectTransform();
  if (!rect) return std::nullopt;
  const bool throughCamera = canvas.renderMode == RenderMode::WorldSpace ||
                             (canvas.renderMode == RenderMode::ScreenSpaceCamera && canvas.worldCamera);
  if (throughCamera && EventSystem::canvasProjection) {
    auto point = EventSystem::canvasProjection(canvas, screen);
    if (!point) return std::nullopt;
    return Place{*point, rect->rect()};
  }
  if (canvas.renderMode == RenderMode::WorldSpace) return std::nullopt;  // needs a camera to be hit
  // Overlay: the canvas's parent space is the screen.
  Place place;
  if (!StepDown(object, Place{screen, ParentRect(object)}, place)) return std::nullopt;
  return place;
}

// The root canvases, topmost first.
std::vector<Canvas*> CanvasesTopFirst() {
  std::vector<Canvas*> canvases;
  const auto& enabled = Canvas::enabledCanvases();
  for (auto it = enabled.rbegin(); it != enabled.rend(); ++it)
    if (!(*it)->nested()) canvases.push_back(*it);
  std::stable_sort(canvases.begin(), canvases.end(),
                   [](const Canvas* a, const Canvas* b) { return a->sortingOrder > b->sortingOrder; });
  return canvases;
}

bool Contains(const std::vector<Ref<SceneObject>>& list, const SceneObject* object) {
  return std::any_of(list.begin(), list.end(), [&](const Ref<SceneObject>& o) { return o.get() == object; });
}

}  // namespace

void ReportHandlerError(const Behaviour& handler, const char* what) {
  Log::ErrorFormat("pointer event handler on {0} failed: {1}", handler.sceneObject().Path(), std::string(what));
}

EventSystem& EventSystem::Get() {
  static EventSystem* system = new EventSystem;  // reachable until exit, like the engine's other registries
  return *system;
}

void EventSystem::Reset() { Get() = EventSystem{}; }

SceneObject* EventSystem::RaycastGraphics(Vector2 screen, int* sortingOrder) {
  for (Canvas* canvas : CanvasesTopFirst()) {
    auto place = CanvasPlace(*canvas, screen);
    if (!place) continue;
    if (SceneObject* hit = TopTarget(canvas->sceneObject(), *place)) {
      if (sortingOrder) *sortingOrder = canvas->sortingOrder;
      return hit;
    }
  }
  return nullptr;
}

RaycastResult EventSystem::Raycast(Vector2 screen) const {
  RaycastResult result;
  result.screenPosition = screen;
  int order = 0;
  if (SceneObject* hit = RaycastGraphics(screen, &order)) {
    result.object = hit;
    result.sortingOrder = order;
    return result;
  }
  for (Raycaster* raycaster : raycasters_) {
    RaycastResult other;
    if (raycaster->Raycast(screen, other) && other.valid()) {
      other.screenPosition = screen;
      return other;
    }
  }
  return result;
}

const PointerEventData* EventSystem::pointer(int pointerId) const {
  auto it = pointers_.find(pointerId);
  return it == pointers_.end() ? nullptr : &it->second;
}

void EventSystem::SetSelected(SceneObject* object) {
  if (selected_.get() == object) return;
  PointerEventData data;
  Ref<SceneObject> old = selected_;
  selected_ = object;
  if (old) ExecuteEvent(old.get(), data, &IDeselectHandler::OnDeselect);
  if (object && selected_.get() == object) ExecuteEvent(object, data, &ISelectHandler::OnSelect);
}

void EventSystem::Process() {
  std::vector<Pointer> inputs;
  for (const Touch& touch : Input::touches())
    inputs.push_back({touch.fingerId, touch.position, touch.deltaPosition, {}, touch.phase == TouchPhase::Began,
                      touch.phase == TouchPhase::Ended || touch.phase == TouchPhase::Canceled, false});
  if (Input::mousePresent())
    inputs.push_back({PointerEventData::kMouse, Input::mousePosition(), Input::mouseDelta(), Input::mouseScrollDelta(),
                      Input::GetMouseButtonDown(0), Input::GetMouseButtonUp(0), true});
  for (const Pointer& input : inputs) ProcessPointer(input);
  // Touches that ended are forgotten.
  std::erase_if(pointers_, [&](const auto& entry) {
    return entry.first != PointerEventData::kMouse &&
           std::none_of(inputs.begin(), inputs.end(), [&](const Pointer& p) { return p.id == entry.first && !p.released; });
  });
  std::erase_if(hovered_, [&](const auto& entry) { return !pointers_.contains(entry.first); });
}

void EventSystem::ProcessPointer(const Pointer& input) {
  PointerEventData& data = pointers_[input.id];
  data.pointerId = input.id;
  data.position = input.position;
  data.delta = input.delta;
  data.scrollDelta = input.scroll;
  data.used = false;
  data.pointerCurrentRaycast = Raycast(input.position);
  SceneObject* hit = data.pointerCurrentRaycast.object.get();

  if (input.pressed) {
    Hover(data, hit);
    Press(data);
  } else if (input.released) {
    Release(data);
    // A lifted finger is on nothing; the mouse stays where it is.
    Hover(data, input.hovers ? data.pointerCurrentRaycast.object.get() : nullptr);
  } else {
    Move(data);
    Hover(data, data.pointerCurrentRaycast.object.get());
  }
  if (input.scroll != Vector2{})
    if (SceneObject* target = data.pointerCurrentRaycast.object.get())
      ExecuteHierarchy(target, data, &IScrollHandler::OnScroll);
}

void EventSystem::Press(PointerEventData& data) {
  SceneObject* hit = data.pointerCurrentRaycast.object.get();
  data.eligibleForClick = true;
  data.dragging = false;
  data.delta = {};
  data.pressPosition = data.position;
  data.pointerPressRaycast = data.pointerCurrentRaycast;
  data.rawPointerPress = hit;

  // Pressing elsewhere than the selection deselects it.
  SceneObject* selectable = GetEventHandler<ISelectHandler>(hit);
  if (selectable != selected_.get()) SetSelected(selectable);

  SceneObject* pressed = ExecuteHierarchy(hit, data, &IPointerDownHandler::OnPointerDown);
  if (!pressed) pressed = GetEventHandler<IPointerClickHandler>(hit);
  const float now = static_cast<float>(Time::realtimeSinceStartup());
  if (pressed && data.pointerPress.get() == pressed && now - data.clickTime < 0.3f)
    ++data.clickCount;
  else
    data.clickCount = 1;
  data.clickTime = now;
  data.pointerPress = pressed;

  data.useDragThreshold = true;
  data.pointerDrag = GetEventHandler<IDragHandler>(hit);
  if (data.pointerDrag) ExecuteEvent(data.pointerDrag.get(), data, &IInitializePotentialDragHandler::OnInitializePotentialDrag);
}

void EventSystem::Release(PointerEventData& data) {
  SceneObject* hit = data.pointerCurrentRaycast.object.get();
  if (data.pointerPress) ExecuteEvent(data.pointerPress.get(), data, &IPointerUpHandler::OnPointerUp);
  SceneObject* clickHandler = GetEventHandler<IPointerClickHandler>(hit);
  if (data.pointerPress && data.pointerPress.get() == clickHandler && data.eligibleForClick)
    ExecuteEvent(clickHandler, data, &IPointerClickHandler::OnPointerClick);
  if (data.pointerDrag && data.dragging) ExecuteEvent(data.pointerDrag.get(), data, &IEndDragHandler::OnEndDrag);
  data.eligibleForClick = false;
  data.dragging = false;
  data.pointerPress = nullptr;
  data.rawPointerPress = nullptr;
  data.pointerDrag = nullptr;
}

void EventSystem::Move(PointerEventData& data) {
  if (!data.pointerDrag) return;
  if (!data.dragging) {
    const Vector2 moved = data.position - data.pressPosition;
    const float threshold = data.useDragThreshold ? pixelDragThreshold : 0;
    if (moved == Vector2{} || std::hypot(moved.x, moved.y) < threshold) return;
    data.dragging = true;
    data.eligibleForClick = false;
    ExecuteEvent(data.pointerDrag.get(), data, &IBeginDragHandler::OnBeginDrag);
  }
  if (data.pointerDrag && data.delta != Vector2{}) ExecuteEvent(data.pointerDrag.get(), data, &IDragHandler::OnDrag);
}

void EventSystem::Hover(PointerEventData& data, SceneObject* target) {
  std::vector<Ref<SceneObject>>& hovered = hovered_[data.pointerId];
  std::vector<Ref<SceneObject>> now;
  for (SceneObject* o = target; o; o = o->transform().parent()) now.emplace_back(o);
  data.pointerEnter = target;
  const std::vector<Ref<SceneObject>> before = std::move(hovered);
  hovered = now;
  for (const Ref<SceneObject>& o : before)
    if (o && !Contains(now, o.get())) ExecuteEvent(o.get(), data, &IPointerExitHandler::OnPointerExit);
  for (const Ref<SceneObject>& o : now)
    if (o && !Contains(before, o.get())) ExecuteEvent(o.get(), data, &IPointerEnterHandler::OnPointerEnter);
}

std::optional<Vector2> ScreenPointToLocal(const SceneObject& object, Vector2 screen) {
  std::vector<const SceneObject*> chain;
  const Canvas* canvas = nullptr;
  for (const SceneObject* o = &object; o; o = o->transform().parent()) {
    chain.push_back(o);
    if (const auto* c = o->GetBehaviour<Canvas>(); c && !c->nested()) {
      canvas = c;
      break;
    }
  }
  if (!canvas) return std::nullopt;
  auto place = CanvasPlace(*canvas, screen);
  if (!place) return std::nullopt;
  for (size_t i = chain.size() - 1; i-- > 0;)
    if (!StepDown(*chain[i], *place, *place)) return std::nullopt;
  return place->point;
}

}  // namespace Engine
