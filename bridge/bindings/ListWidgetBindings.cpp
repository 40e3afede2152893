// The list, flow, relation and painting widgets in the script API (managed/UI/).
#include <memory>
#include <stdexcept>
#include <string>

#include "ScriptBindings.g.h"
#include "bridge/ScriptApi.h"
#include "bridge/ScriptCallback.h"
#include "bridge/bindings/ScriptListeners.h"
#include "ui/FlowLayoutGroup.h"
#include "ui/PaintingBoard.h"
#include "ui/RectRelation.h"
#include "ui/ScrollList.h"

using Velmora::ScriptApi::LiveOrRaise;
using Velmora::ScriptApi::ScriptListeners;
using Velmora::ScriptApi::WrapRaw;
using Velmora::UI::FlowLayoutGroup;
using Velmora::UI::PaintingBoard;
using Velmora::UI::RectRelation;
using Velmora::UI::ScrollList;

namespace {

// Exposes four UI widgets to scripts, with one small resolver per widget that turns the wrapper
// into a live native object or null. Each binding starts with its resolver and, on null, skips the
// write or gives back a neutral value. Plain settings go straight to the widget's fields. Script
// handlers need more: list events are recorded in ScriptListeners under the list's instance id and
// an event name, so they can be listed and removed by index later, while the painting board keeps
// its single delegate inside the stored handler.
ScrollList* List(MonoObject* self) { return LiveOrRaise<ScrollList>(self, "ScrollList"); }
FlowLayoutGroup* Flow(MonoObject* self) { return LiveOrRaise<FlowLayoutGroup>(self, "FlowLayoutGroup"); }
RectRelation* Relation(MonoObject* self) { return LiveOrRaise<RectRelation>(self, "RectRelation"); }
PaintingBoard* Board(MonoObject* self) { return LiveOrRaise<PaintingBoard>(self, "PaintingBoard"); }

// The list's two events, as the script numbers them.
Velmora::UI::ItemHandlers* Event(ScrollList& list, int32_t which) {
  // 0 selects the renderer event and 1 the selection event. Another number, such as 2, gives null,
  // which callers must test before they use the event or its name.
  return which == 0 ? &list.handleRenderer : which == 1 ? &list.handleSelected : nullptr;
}
// This does not check the number: anything but 0 is named handleSelected, even 2. The callers
// therefore ask Event first and go on only if it returned a list.
const char* EventName(int32_t which) { return which == 0 ? "handleRenderer" : "handleSelected"; }

// The board's handler as the script set it: the delegate, kept for the getter, and its call.
struct ScriptPainted {
  // Shared so that copies of this functor, which std::function may make, refer to one held
  // delegate.
  std::shared_ptr<Engine::ScriptObject> delegate;
  std::function<void()> call;
  void operator()() const { call(); }
};

}  // namespace

namespace Bindings {

// --- ScrollList ----------------------------------------------------------------

MonoObject* Velmora_UI_ScrollList_get_itemRenderer(MonoObject* self) {
  auto* list = List(self);
  return list ? WrapRaw(list->itemRenderer.get()) : nullptr;
}
void Velmora_UI_ScrollList_set_itemRenderer(MonoObject* self, MonoObject* value) {
  // The new renderer is read with Unwrap, while the list itself has to pass LiveOrRaise.
  if (auto* list = List(self)) list->itemRenderer = Velmora::ScriptApi::Unwrap<Engine::SceneObject>(value);
}
int32_t Velmora_UI_ScrollList_get_fixedCount(MonoObject* self) {
  auto* list = List(self);
  return list ? list->fixedCount : 0;
}
void Velmora_UI_ScrollList_set_fixedCount(MonoObject* self, int32_t value) {
  if (auto* list = List(self)) list->fixedCount = value;
}
int32_t Velmora_UI_ScrollList_get_orientation(MonoObject* self) {
  auto* list = List(self);
  return list ? static_cast<int32_t>(list->orientation) : 0;
}
void Velmora_UI_ScrollList_set_orientation(MonoObject* self, int32_t value) {
  // Only 1 means Landscape; other numbers, such as 0, 2 or -1, become Portrait, so a script cannot
  // store a value outside the enum.
  if (auto* list = List(self))
    list->orientation = value == 1 ? Velmora::UI::Orientation::Landscape : Velmora::UI::Orientation::Portrait;
}
int32_t Velmora_UI_ScrollList_get_ItemCount(MonoObject* self) {
  auto* list = List(self);
  return list ? list->ItemCount() : 0;
}
void Velmora_UI_ScrollList_set_ItemCount(MonoObject* self, int32_t value) {
  if (auto* list = List(self)) list->SetItemCount(value);
}
int32_t Velmora_UI_ScrollList_get_SelectedIndex(MonoObject* self) {
  auto* list = List(self);
  // The fallback is -1 because 0 would be the index of the first item.
  return list ? list->SelectedIndex() : -1;
}
void Velmora_UI_ScrollList_set_SelectedIndex(MonoObject* self, int32_t value) {
  if (auto* list = List(self)) list->SetSelectedIndex(value);
}
void Velmora_UI_ScrollList_GetGap(MonoObject* self, Engine::Vector2* value) {
  // A default vector is written when there is no list, so the caller's struct is set in both
  // cases. The other vector getters below do the same.
  auto* list = List(self);
  *value = list ? list->gap : Engine::Vector2{};
}
void Velmora_UI_ScrollList_SetGap(MonoObject* self, Engine::Vector2* value) {
  if (auto* list = List(self)) list->gap = *value;
}

// The events: subscriptions live in the list's own handler lists (see ScriptListeners.h).
void Velmora_UI_ScrollList_AddHandler(MonoObject* self, int32_t which, MonoObject* handler) {
  auto* list = List(self);
  auto* event = list ? Event(*list, which) : nullptr;
  // An event number that Event does not know is ignored here, before anything has been recorded in
  // ScriptListeners.
  if (!event) return;
  // The order matters: the record is made first because the handler captures it, and its id is
  // filled in last because only Add can supply it. RemoveHandlerAt depends on that id. The handler
  // holds the listener without calling it, so its copy goes away together with the handler when
  // the event drops it.
  auto listener = ScriptListeners::Subscribe(list->GetInstanceID(), EventName(which), handler);
  auto callback = Velmora::ScriptCallback<void(int32_t, Engine::SceneObject*)>(handler);
  // The list raises each handler through Chief::Invoke, which logs a handler that throws.
  listener->id = event->Add([listener, callback](int32_t index, Engine::SceneObject* item) { callback(index, item); });
}
MonoObject* Velmora_UI_ScrollList_Handlers(MonoObject* self, int32_t which) {
  auto* list = List(self);
  // Must use the same pair of instance id and event name as AddHandler, since that pair is the key
  // under which the delegates were recorded.
  return list && Event(*list, which) ? ScriptListeners::Delegates(list->GetInstanceID(), EventName(which)) : nullptr;
}
void Velmora_UI_ScrollList_RemoveHandlerAt(MonoObject* self, int32_t which, int32_t index) {
  auto* list = List(self);
  auto* event = list ? Event(*list, which) : nullptr;
  if (!event) return;
  // The script gives a position among the recorded delegates, whereas the event removes by handler
  // id, so IdAt translates one into the other. If there is no id for that position, nothing is
  // removed.
  if (auto id = ScriptListeners::IdAt(list->GetInstanceID(), EventName(which), index)) event->Remove(*id);
}

// --- FlowLayoutGroup -----------------------------------------------------------

bool Velmora_UI_FlowLayoutGroup_get_skipInactive(MonoObject* self) {
  auto* flow = Flow(self);
  return flow && flow->skipInactive;
}
void Velmora_UI_FlowLayoutGroup_set_skipInactive(MonoObject* self, bool value) {
  if (auto* flow = Flow(self)) flow->skipInactive = value;
}
void Velmora_UI_FlowLayoutGroup_Flush(MonoObject* self) {
  if (auto* flow = Flow(self)) flow->Flush();
}
void Velmora_UI_FlowLayoutGroup_FlushImmediate(MonoObject* self) {
  if (auto* flow = Flow(self)) flow->FlushImmediate();
}
void Velmora_UI_FlowLayoutGroup_GetSpacing(MonoObject* self, Engine::Vector2* value) {
  auto* flow = Flow(self);
  *value = flow ? flow->spacing : Engine::Vector2{};
}
void Velmora_UI_FlowLayoutGroup_SetSpacing(MonoObject* self, Engine::Vector2* value) {
  if (auto* flow = Flow(self)) flow->spacing = *value;
}
void Velmora_UI_FlowLayoutGroup_GetPadding(MonoObject* self, Engine::Vector2* value) {
  auto* flow = Flow(self);
  *value = flow ? flow->padding : Engine::Vector2{};
}
void Velmora_UI_FlowLayoutGroup_SetPadding(MonoObject* self, Engine::Vector2* value) {
  if (auto* flow = Flow(self)) flow->padding = *value;
}

// --- RectRelation --------------------------------------------------------------

MonoObject* Velmora_UI_RectRelation_get_target(MonoObject* self) {
  auto* relation = Relation(self);
  // The field is a handle and not a plain pointer, so the raw object is taken out for wrapping.
  return relation ? WrapRaw(relation->target.get()) : nullptr;
}
void Velmora_UI_RectRelation_set_target(MonoObject* self, MonoObject* value) {
  if (auto* relation = Relation(self)) relation->target = Velmora::ScriptApi::Unwrap<Engine::SceneObject>(value);
}
bool Velmora_UI_RectRelation_get_realTime(MonoObject* self) {
  auto* relation = Relation(self);
  return relation && relation->realTime;
}
void Velmora_UI_RectRelation_set_realTime(MonoObject* self, bool value) {
  if (auto* relation = Relation(self)) relation->realTime = value;
}
void Velmora_UI_RectRelation_Record(MonoObject* self, bool reset) {
  if (auto* relation = Relation(self)) relation->Record(reset);
}
void Velmora_UI_RectRelation_Refresh(MonoObject* self) {
  if (auto* relation = Relation(self)) relation->Refresh();
}
int32_t Velmora_UI_RectRelation_TypeCount(MonoObject* self) {
  auto* relation = Relation(self);
  // The script side sees the types through count, index, clear and add calls, so the host's vector
  // itself is not handed over.
  return relation ? static_cast<int32_t>(relation->types.size()) : 0;
}
int32_t Velmora_UI_RectRelation_TypeAt(MonoObject* self, int32_t index) {
  auto* relation = Relation(self);
  // An index out of range yields 0, which is also a number AddType accepts. Callers have to stay
  // below TypeCount to know that a 0 is a real entry. The negative test comes before the casts to
  // the unsigned size type.
  if (!relation || index < 0 || static_cast<size_t>(index) >= relation->types.size()) return 0;
  return static_cast<int32_t>(relation->types[static_cast<size_t>(index)]);
}
void Velmora_UI_RectRelation_ClearTypes(MonoObject* self) {
  if (auto* relation = Relation(self)) relation->types.clear();
}
void Velmora_UI_RectRelation_AddType(MonoObject* self, int32_t type) {
  auto* relation = Relation(self);
  if (!relation) return;
  // Numbers 0 to 5 are accepted; -1 or 6 throws before the push, so the vector is unchanged and
  // gets no value outside that range from here.
  if (type < 0 || type > 5) throw std::invalid_argument("no RectRelationType " + std::to_string(type));
  relation->types.push_back(static_cast<Velmora::UI::RectRelationType>(type));
}

// --- PaintingBoard -------------------------------------------------------------

MonoObject* Velmora_UI_PaintingBoard_get_handlePainted(MonoObject* self) {
  auto* board = Board(self);
  // The target lookup succeeds only if the stored handler is exactly a ScriptPainted. An empty
  // handler, or one of another type set by host code, gives null, and the script then reads null
  // as well.
  const auto* painted = board ? board->handlePainted.target<ScriptPainted>() : nullptr;
  return painted ? painted->delegate->get() : nullptr;
}
void Velmora_UI_PaintingBoard_set_handlePainted(MonoObject* self, MonoObject* value) {
  auto* board = Board(self);
  if (!board) return;
  auto call = Velmora::ScriptCallback<void()>(value);
  // A value that gives no callable clears the handler. Storing a ScriptPainted around an empty
  // call instead would make the board look as if it had a handler, and invoking it would throw.
  if (!call) {
    board->handlePainted = nullptr;
    return;
  }
  // Stored directly and not inside a lambda, because the getter finds the delegate by this very
  // type. The delegate is kept beside the call so that the script gets back the object it set.
  board->handlePainted = ScriptPainted{std::make_shared<Engine::ScriptObject>(value), std::move(call)};
}
float Velmora_UI_PaintingBoard_get_thickness(MonoObject* self) {
  auto* board = Board(self);
  return board ? board->thickness : 0;
}
void Velmora_UI_PaintingBoard_set_thickness(MonoObject* self, float value) {
  if (auto* board = Board(self)) {
    board->thickness = value;
    // Writing the field alone does not tell the board that its drawn shape is out of date, so it
    // is marked dirty after the new thickness is in place. SetTint does the same for the colour.
    board->SetVerticesDirty();
  }
}
bool Velmora_UI_PaintingBoard_get_onlyOneChance(MonoObject* self) {
  auto* board = Board(self);
  return board && board->onlyOneChance;
}
void Velmora_UI_PaintingBoard_set_onlyOneChance(MonoObject* self, bool value) {
  if (auto* board = Board(self)) board->onlyOneChance = value;
}
void Velmora_UI_PaintingBoard_Erase(MonoObject* self) {
  if (auto* board = Board(self)) board->Erase();
}
void Velmora_UI_PaintingBoard_GetTint(MonoObject* self, Engine::Color* value) {
  auto* board = Board(self);
  *value = board ? board->tint : Engine::Color{};
}
void Velmora_UI_PaintingBoard_SetTint(MonoObject* self, Engine::Color* value) {
  if (auto* board = Board(self)) {
    board->tint = *value;
    board->SetVerticesDirty();
  }
}
int32_t Velmora_UI_PaintingBoard_PointCount(MonoObject* self) {
  auto* board = Board(self);
  return board ? static_cast<int32_t>(board->points().size()) : 0;
}
void Velmora_UI_PaintingBoard_PointAt(MonoObject* self, int32_t index, Engine::Vector2* value) {
  // With three points, index 2 gives the last one, while 3, -1 or a board that could not be
  // resolved give a default vector. The board is tested first, so points() is not called on null.
  auto* board = Board(self);
  *value = board && index >= 0 && static_cast<size_t>(index) < board->points().size()
               ? board->points()[static_cast<size_t>(index)]
               : Engine::Vector2{};
}
void Velmora_UI_PaintingBoard_AddPointAt(MonoObject* self, Engine::Vector2* value) {
  // The point is passed to AddPoint and not pushed into the points here, which leaves the board in
  // charge of its own list.
  if (auto* board = Board(self)) board->AddPoint(*value);
}

}  // namespace Bindings
