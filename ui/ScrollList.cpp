/*
 * Shows a long list through a small pool of clones that are moved and refilled as the content
 * scrolls. Awake finds the scroll view and listens to it, and Start measures the template and
 * viewport in Build; until that succeeds lineLength_ is 0 and scrolling or setting a count
 * triggers no layout. After that, a scroll to another line or a new count leads to RefreshItems,
 * which marks the pool idle, claims a clone for each wanted place and closes those left over.
 * Scripts take part through two handler lists, one to fill an item and one to learn of a click.
 */
#include "ui/ScrollList.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "base/Chief.h"
#include "engine/scene/Log.h"
#include "engine/scene/ObjectTemplate.h"
#include "engine/scene/TypeRegistry.h"
#include "engine/ui/ScrollRect.h"
#include "views/Trigger.h"
#include "views/View.h"

namespace Velmora::UI {

using Engine::RectTransform;
using Engine::SceneObject;
using Engine::Vector2;

namespace {

// Puts a rectangle's pivot at `at` in its parent's local space.
void PlaceAt(SceneObject& object, Vector2 at) {
  RectTransform* rect = object.rectTransform();
  if (!rect) return;
  // The difference is applied to anchoredPosition, so the result does not depend on how the clone
  // is anchored.
  const Vector2 now = rect->LocalPivotPosition();
  rect->anchoredPosition = rect->anchoredPosition + (at - now);
  object.transform().localPosition = {at.x, at.y, 0};
}

}  // namespace

// Ids count up from 1, and Remove does not free an id for a later handler.
ItemHandlers::Id ItemHandlers::Add(Handler handler) {
  handlers_.emplace_back(next_, std::move(handler));
  return next_++;
}

void ItemHandlers::Remove(Id id) {
  auto it = std::find_if(handlers_.begin(), handlers_.end(), [id](const auto& h) { return h.first == id; });
  if (it != handlers_.end()) handlers_.erase(it);
}

void ItemHandlers::Raise(int32_t index, SceneObject* item) const {
  if (handlers_.empty()) return;
  // A handler may add or remove handlers: call those there were when raised.
  const auto snapshot = handlers_;
  // Since the copy is walked, a handler removed by an earlier one is still called this time, and
  // one just added waits for the next raise.
  for (const auto& [id, handler] : snapshot) Chief::Invoke(handler, index, item);
}

void ScrollList::Bind(Engine::TypeBinder<ScrollList>& type) {
  type.Base<Engine::ToggleGroup>()
      .Field("itemRenderer", &ScrollList::itemRenderer)
      .Field("fixedCount", &ScrollList::fixedCount)
      .Field("gap", &ScrollList::gap)
      .Field("num", &ScrollList::num)
      .Field("orientation", &ScrollList::orientation);
}

// Both early exits leave scrollRect_ unset, which makes Start skip Build.
void ScrollList::Awake() {
  if (!IsValid()) {
    Engine::Log::WarningFormat("[ScrollList] {0}: no item template (itemRenderer), the list stays empty",
                               sceneObject().Path());
    return;
  }
  scrollRect_ = sceneObject().GetBehaviour<Engine::ScrollRect>();
  if (!scrollRect_) {
    Engine::Log::ErrorFormat("[ScrollList] {0}: no scroll view on the object, the list stays empty",
                             sceneObject().Path());
    return;
  }
  listener_ = scrollRect_->onValueChanged.AddListener([this] { OnValueChanged(); });
  // The template only serves as a source for clones; RefreshItems activates each clone when it is
  // filled.
  if (itemRenderer->activeSelf()) itemRenderer->SetActive(false);
  if (auto* view = itemRenderer->GetBehaviour<View>(); view && view->type != ViewType::ItemRenderer)
    view->type = ViewType::ItemRenderer;
}

void ScrollList::Start() {
  ToggleGroup::Start();
  if (IsValid() && scrollRect_) Build();
}

void ScrollList::OnDestroy() {
  // The listener captures this list, so it must not outlive it. The reference is empty when Awake
  // gave up.
  if (scrollRect_) scrollRect_->onValueChanged.RemoveListener(listener_);
}

RectTransform* ScrollList::content() const {
  return scrollRect_ && scrollRect_->content ? scrollRect_->content->rectTransform() : nullptr;
}

// Each failed check returns before lineLength_ is set, so measured() stays false and the later
// entry points do no layout.
void ScrollList::Build() {
  RectTransform* contentRect = content();
  SceneObject* viewObject = scrollRect_->viewport ? scrollRect_->viewport.get() : &sceneObject();
  const RectTransform* viewRect = viewObject->rectTransform();
  const RectTransform* templateRect = itemRenderer->rectTransform();
  if (!contentRect || !viewRect || !templateRect) {
    Engine::Log::ErrorFormat("[ScrollList] {0}: the scroll view's content, its viewport and the item template "
                             "must all be UI rectangles; the list stays empty",
                             sceneObject().Path());
    return;
  }
  const Engine::Rect view = viewRect->rect();
  // Both pivots are in the shared parent's space; subtracting turns the template's place into an
  // offset inside the content. A template at (60, -40) and a content pivot at (10, 0) give (50,
  // -40).
  itemPosition_ = templateRect->LocalPivotPosition() - contentRect->LocalPivotPosition();
  const Engine::Rect item = templateRect->rect();
  itemSize_ = {item.width, item.height};
  // A template without an extent would fit infinitely many items in a line and a window.
  if (!(itemSize_.x > 0) || !(itemSize_.y > 0)) {
    Engine::Log::ErrorFormat("[ScrollList] {0}: the item template is {1} x {2}, it needs a width and a height; "
                             "the list stays empty",
                             sceneObject().Path(), itemSize_.x, itemSize_.y);
    return;
  }
  const bool portrait = orientation == Orientation::Portrait;
  const float across = portrait ? view.width : view.height, along = portrait ? view.height : view.width;
  const float itemAcross = portrait ? itemSize_.x : itemSize_.y, itemAlong = portrait ? itemSize_.y : itemSize_.x;
  // Without gaps, a 640 x 900 portrait viewport and 200 x 150 items give floor(3.2) = 3 per line
  // and 900 / 150 = 6 lines. The minimum of 1 covers items larger than the viewport and keeps the
  // divisor in RefreshContainer above 0.
  lineLength_ = fixedCount > 0 ? fixedCount : std::max(1, static_cast<int32_t>(std::floor(across / itemAcross)));
  lineShowCount_ = std::max(1, static_cast<int32_t>(std::ceil(along / itemAlong)));
  RefreshContainer();
  RefreshItems();
}

void ScrollList::SetItemCount(int32_t count) {
  if (count < 0) {
    Engine::Log::ErrorFormat("[ScrollList] {0}: ItemCount {1} is negative, the list shows no items",
                             sceneObject().Path(), count);
    count = 0;
  }
  num = count;
  // Before the list is measured the count is only stored: the first layout places it.
  if (!scrollRect_ || !measured()) return;
  // Written directly, because SetSelectedIndex(-1) would choose item 0 when allowSwitchOff is
  // false. The pass below updates the Triggers.
  selectedIndex_ = -1;
  RefreshContainer();
  RefreshItems();
}

void ScrollList::RefreshContainer() {
  // Rounded up so that a partly filled last line counts: 10 items in lines of 3 need 4 lines.
  const float lines = std::ceil(static_cast<float>(num) / static_cast<float>(lineLength_));
  const auto length = static_cast<float>(lineLength_);
  RectTransform* contentRect = content();
  // There is one gap fewer than there are items, hence the gap taken off at the end: 3 columns of
  // 100 with a gap of 10 are 110 * 3 - 10 = 320 wide.
  if (orientation == Orientation::Portrait)
    contentRect->sizeDelta = {(itemSize_.x + gap.x) * length - gap.x, (itemSize_.y + gap.y) * lines - gap.y};
  else
    contentRect->sizeDelta = {(itemSize_.x + gap.x) * lines - gap.x, (itemSize_.y + gap.y) * length - gap.y};
  // Every visible item is placed and rendered afresh by the next pass.
  for (ScrollItem& item : items_) item.line = item.lineIndex = -1;
  if (static_cast<float>(startLine_) > lines) {
    startLine_ = 0;
    contentRect->anchoredPosition = {0, 0};
  }
}

void ScrollList::OnValueChanged() {
  if (!measured()) return;
  const RectTransform* contentRect = content();
  if (!contentRect) return;
  const Vector2 p = contentRect->anchoredPosition;
  // Counted slightly before a line's far edge reaches the window's edge.
  const float step = orientation == Orientation::Portrait ? itemSize_.y + gap.y : itemSize_.x + gap.x;
  const float offset = orientation == Orientation::Portrait ? p.y + 0.1f : 0.1f - p.x;
  // A negative gap can cancel the item's size, and the division below needs a positive step.
  if (!(step > 0)) return;
  const float first = std::floor(offset / step);
  // Far beyond any list: clamped so the line arithmetic stays in range.
  const auto line = static_cast<int32_t>(std::clamp(first, -1e9f, 1e9f));
  if (line == startLine_) return;
  startLine_ = line;
  RefreshItems();
}

void ScrollList::RefreshItems() {
  // A clone the script destroyed is gone from the pool.
  std::erase_if(items_, [](const ScrollItem& item) { return !item.rect; });
  const int32_t from = std::max(0, startLine_ - 1);
  const int32_t to = startLine_ + lineShowCount_;
  for (ScrollItem& item : items_) item.idle = true;
  RefreshItems(from, to);
  for (ScrollItem& item : items_)
    if (item.idle && item.open) {
      // Closing waits until the pass is over, so during the pass GetUnopen offers only clones that
      // were closed before it. A closed clone keeps its line and position.
      item.open = false;
      item.rect->SetActive(false);
    }
}

// Forgotten clones hold -1 and never match, as the passes ask for lines from 0 up.
ScrollItem* ScrollList::GetItem(int32_t line, int32_t lineIndex) {
  for (ScrollItem& item : items_)
    if (item.line == line && item.lineIndex == lineIndex) return &item;
  return nullptr;
}

ScrollItem* ScrollList::GetUnopen() {
  for (ScrollItem& item : items_)
    if (!item.open) return &item;
  return nullptr;
}

// The reference points into items_, so it holds only until the pool next grows or shrinks.
ScrollItem& ScrollList::Clone() {
  SceneObject& clone = Engine::Instantiate(*itemRenderer, scrollRect_->content.get());
  ScrollItem item;
  item.rect = &clone;
  item.trigger = clone.GetBehaviour<Trigger>();
  items_.push_back(item);
  return items_.back();
}

void ScrollList::RefreshItems(int32_t fromLine, int32_t toLine) {
  if (toLine < fromLine) return;
  for (int32_t line = fromLine; line <= toLine; ++line)
    for (int32_t k = 0; k < lineLength_; ++k) {
      // Widened before multiplying, since a line clamped to 1e9 times 3 items would overflow 32
      // bits.
      const int64_t index = static_cast<int64_t>(line) * lineLength_ + k;
      // Indices only grow from here, so the first one past the end finishes the whole pass.
      if (index >= num) return;
      ScrollItem* item = GetItem(line, k);
      // A closed clone found at its old place needs no move, but it is filled again because its
      // item may have changed meanwhile.
      bool render = !item || !item->open;
      if (!item) {
        item = GetUnopen();
        if (!item) item = &Clone();
        const float x = orientation == Orientation::Portrait ? static_cast<float>(k) : static_cast<float>(line);
        const float y = orientation == Orientation::Portrait ? static_cast<float>(line) : static_cast<float>(k);
        PlaceAt(*item->rect, {itemPosition_.x + (itemSize_.x + gap.x) * x, itemPosition_.y - (itemSize_.y + gap.y) * y});
        item->line = line;
        item->lineIndex = k;
      }
      item->index = static_cast<int32_t>(index);
      item->idle = false;
      if (Trigger* trigger = item->trigger.get()) {
        trigger->group = this;
        trigger->groupIndex = item->index;
        // Set on every pass, since a reused clone may still show the selection state of its former
        // item.
        trigger->SetSelected(item->index == selectedIndex_);
      }
      if (render) {
        item->open = true;
        item->rect->SetActive(true);
        // The handler may scroll or refill the list: the item is read again from the pool after it.
        handleRenderer.Raise(static_cast<int32_t>(index), item->rect.get());
      }
    }
}

void ScrollList::SetSelectedIndex(int32_t value) {
  // With 5 items, 9 becomes 4; in an empty list, 0 becomes -1. No event is raised here,
  // handleSelected comes from clicks alone.
  int32_t next = value;
  if (value < 0)
    next = allowSwitchOff ? value : 0;
  else if (value >= num)
    next = num - 1;
  if (next == selectedIndex_) return;
  selectedIndex_ = next;
  // Closed clones keep their last index, so open is tested too; otherwise a hidden one could be
  // marked as selected.
  for (ScrollItem& item : items_)
    if (Trigger* trigger = item.trigger.get()) trigger->SetSelected(item.open && item.index == next);
}

void ScrollList::OnPointerClick(Engine::PointerEventData& eventData) {
  SceneObject* pressed = eventData.pointerPress.get();
  if (!pressed) return;
  for (const ScrollItem& item : items_)
    if (item.rect.get() == pressed) {
      // Copied because the handler may refill the list and change the pool; the loop ends right
      // after it for the same reason. Selecting comes first, so the handler already sees the new
      // SelectedIndex. Clicking the selected item again still raises the event.
      const int32_t index = item.index;
      SetSelectedIndex(index);
      handleSelected.Raise(index, pressed);
      return;
    }
}

}  // namespace Velmora::UI

namespace Engine {
FieldError FieldTraits<Velmora::UI::Orientation>::Read(const nlohmann::json& j, Velmora::UI::Orientation& v,
                                                      const FieldContext&) {
  using Velmora::UI::Orientation;
  // Accepts the name in exact case or its number; anything else leaves v as it was and returns the
  // error text.
  for (auto [text, value] : {std::pair{"Portrait", Orientation::Portrait}, std::pair{"Landscape", Orientation::Landscape}})
    if ((j.is_string() && j.get<std::string>() == text) ||
        (j.is_number_integer() && j.get<int64_t>() == static_cast<int64_t>(value))) {
      v = value;
      return {};
    }
  return "expects \"Portrait\" or \"Landscape\"";
}
}  // namespace Engine
