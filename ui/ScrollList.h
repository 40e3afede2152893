#pragma once
// A recycling scroll list: a long list of uniform items inside the scroll view
// on the same object, of which only the items near the visible window are
// alive. The script says how many items there are (ItemCount); the list clones
// the item template on demand, places each clone on a grid inside the scroll
// content and asks the script to fill it through handleRenderer(index, item).
// Clones that leave the window are deactivated and later reused for other
// items. A click on an item (forwarded by the item's Trigger, whose group the
// list becomes) selects it and raises handleSelected(index, item).
//
// Items are arranged in lines of lineLength items; the list scrolls across lines:
//   Portrait   scrolls down; a line is a row, its items run left to right
//   Landscape  scrolls right; a line is a column, its items run top to bottom
// Item i lies on line i / lineLength at position i % lineLength in it.
//
// The template sits beside the content under the same parent: its place there
// is item 0's place in the content. lineLength is fixedCount when above 0,
// else as many items as fit across the viewport (at least 1); the viewport and
// the template are measured once, when the list first becomes active.
// One line before and one after the window are kept ready, so at most
// (lines the viewport shows + 2) × lineLength items are alive; a pass runs
// only when the first visible line changes.
//
// The events are raised through Chief::Invoke: a handler that throws is logged
// and the list goes on. Of its toggle-group base the list uses only
// allowSwitchOff (whether SelectedIndex may be negative).
//
// Scene fields: "itemRenderer" (local id of the template), "fixedCount", "gap"
// ([x between columns, y between rows]), "num", "orientation" ("Portrait",
// "Landscape" or its number), and the base's "allowSwitchOff". Main thread only.

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "engine/scene/FieldTraits.h"
#include "engine/scene/Math.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/EventHandlers.h"
#include "engine/ui/ToggleGroup.h"

namespace Engine {
class ScrollRect;
}

namespace Velmora {
class Trigger;
}

namespace Velmora::UI {

enum class Orientation : int32_t { Portrait = 0, Landscape = 1 };

// The handlers of one item event, called in the order added, each through Chief::Invoke.
class ItemHandlers {
 public:
  using Handler = std::function<void(int32_t index, Engine::SceneObject* item)>;
  using Id = uint32_t;
  Id Add(Handler handler);
  void Remove(Id id);
  size_t count() const { return handlers_.size(); }
  void Raise(int32_t index, Engine::SceneObject* item) const;

 private:
  std::vector<std::pair<Id, Handler>> handlers_;
  Id next_ = 1;
};

// One clone of the template and what it shows.
struct ScrollItem {
  int32_t index = 0;       // the item the clone shows
  int32_t line = 0;        // where it is placed; -1 when forgotten
  int32_t lineIndex = 0;
  bool idle = false;       // scratch mark of a pass: not used (yet) in it
  bool open = false;       // active and showing an item
  Engine::Ref<Engine::SceneObject> rect;  // the clone's root
  Engine::Ref<Trigger> trigger;           // the Trigger on the root, or none
};

class ScrollList : public Engine::ToggleGroup, public Engine::IPointerClickHandler {
 public:
  static constexpr const char* kTypeName = "Velmora.UI.ScrollList";
  static void Bind(Engine::TypeBinder<ScrollList>& type);

  ItemHandlers handleRenderer;  // fill `item` with the data of item `index`
  ItemHandlers handleSelected;  // item `index` was clicked

  Engine::Ref<Engine::SceneObject> itemRenderer;  // the template; without it the list does nothing
  int32_t fixedCount = 0;                         // items per line; 0 or less: as many as fit
  Engine::Vector2 gap;
  int32_t num = 0;  // the value behind ItemCount
  Orientation orientation = Orientation::Portrait;

  int32_t ItemCount() const { return num; }
  // Stores the count (a negative one as 0, with an error line); once the list
  // is measured, clears the selection, resizes the content and renders every
  // visible item afresh, also when the count is unchanged.
  void SetItemCount(int32_t count);

  int32_t SelectedIndex() const { return selectedIndex_; }
  // Below 0: the value when allowSwitchOff, else 0; else at most ItemCount - 1.
  // The Triggers of the open items show whether theirs is the selected one.
  void SetSelectedIndex(int32_t value);

  // A click on an item's root (its Trigger forwards it): selects the item and raises handleSelected.
  void OnPointerClick(Engine::PointerEventData& eventData) override;

  // What a test or a benchmark reads.
  const std::vector<ScrollItem>& items() const { return items_; }
  int32_t lineLength() const { return lineLength_; }
  int32_t lineShowCount() const { return lineShowCount_; }
  int32_t startLine() const { return startLine_; }

 protected:
  void Awake() override;
  void Start() override;
  void OnDestroy() override;

 private:
  bool IsValid() const { return static_cast<bool>(itemRenderer); }
  bool measured() const { return lineLength_ > 0; }
  void Build();
  void RefreshContainer();
  void RefreshItems();
  void RefreshItems(int32_t fromLine, int32_t toLine);
  ScrollItem* GetItem(int32_t line, int32_t lineIndex);
  ScrollItem* GetUnopen();
  ScrollItem& Clone();
  void OnValueChanged();
  Engine::RectTransform* content() const;

  Engine::Ref<Engine::ScrollRect> scrollRect_;
  uint32_t listener_ = 0;
  Engine::Vector2 itemPosition_;
  Engine::Vector2 itemSize_;
  int32_t lineLength_ = 0;
  int32_t lineShowCount_ = 0;
  std::vector<ScrollItem> items_;
  int32_t startLine_ = 0;
  int32_t selectedIndex_ = -1;
};

}  // namespace Velmora::UI

namespace Engine {
template <>
struct FieldTraits<Velmora::UI::Orientation> {
  static std::string Kind() { return "orientation"; }
  static FieldError Read(const nlohmann::json& j, Velmora::UI::Orientation& v, const FieldContext&);
  static void Copy(const Velmora::UI::Orientation& from, Velmora::UI::Orientation& to, const CloneMap&) { to = from; }
};
}  // namespace Engine
