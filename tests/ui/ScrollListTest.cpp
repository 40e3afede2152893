// The recycling scroll list driven through the pointer event system: drags
// scroll it, clicks on items select them.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/scene/ObjectTemplate.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/ScrollRect.h"
#include "tests/engine/ui/PointerTest.h"
#include "ui/ScrollList.h"
#include "views/Trigger.h"
#include "views/View.h"

namespace Velmora::UI {
namespace {

using Engine::SceneObject;
using Engine::Vector2;

struct Shape {
  Orientation orientation = Orientation::Portrait;
  Vector2 viewport{200, 200};
  Vector2 item{200, 40};
  Vector2 gap;
  // With 0 a line takes as many items as fit across the view, but at least one.
  int32_t fixedCount = 0;
};

// A list in the screen's centre (its viewport spans 300..500 x 200..400 by
// default), its content and its template pinned to the viewport's top-left
// corner, the template carrying an image and a Trigger.
class ScrollListTest : public Engine::Testing::PointerTest {
 protected:
  ScrollListTest() {
    Engine::TypeRegistry::Register<View>();
    Engine::TypeRegistry::Register<Trigger>();
    Engine::TypeRegistry::Register<ScrollList>();
  }

  // Builds the list while inactive, so its references and handlers are in place before it wakes.
  // The members itemTemplate and content always point to the list made last, while rendered and
  // selected are shared by all lists of a test.
  ScrollList& MakeList(const Shape& shape, bool withTemplate = true, bool activate = true) {
    SceneObject& listObject = Make("List", nullptr, {0, 0}, shape.viewport);
    listObject.SetActive(false);
    listObject.AddBehaviour<Engine::RectMask2D>();
    SceneObject& content = Make("Content", &listObject, {0, 0}, {0, 0}, /*image=*/false);
    Pin(content);
    itemTemplate = nullptr;
    if (withTemplate) {
      SceneObject& item = Make("Item", &listObject, {0, 0}, shape.item);
      Pin(item);
      item.AddBehaviour<Trigger>();
      itemTemplate = &item;
    }
    auto& scroll = listObject.AddBehaviour<Engine::ScrollRect>();
    scroll.content = &content;
    scroll.horizontal = shape.orientation == Orientation::Landscape;
    scroll.vertical = shape.orientation == Orientation::Portrait;
    // Without inertia the content stops where the drag ends, which lets the tests compare exact
    // offsets.
    scroll.inertia = false;
    // Keeps the scroll view from holding the content within its bounds, so offsets come from the
    // drag or from the list alone.
    scroll.movementType = Engine::MovementType::Unrestricted;
    auto& list = listObject.AddBehaviour<ScrollList>();
    list.itemRenderer = itemTemplate;
    list.orientation = shape.orientation;
    list.gap = shape.gap;
    list.fixedCount = shape.fixedCount;
    list.handleRenderer.Add([this](int32_t index, SceneObject* item) {
      rendered.push_back(index);
      // The name records which index a clone was last rendered for. The selection handler adds it
      // to its entry, so "2:Item 2" shows that the index and the clone agree.
      item->name = "Item " + std::to_string(index);
    });
    list.handleSelected.Add([this](int32_t index, SceneObject* item) {
      selected.push_back(std::to_string(index) + ":" + item->name);
    });
    if (activate) listObject.SetActive(true);
    // The local variable hides the member of the same name, hence the explicit this.
    this->content = &content;
    return list;
  }
  // Anchored at the parent's top-left corner, pivot there too.
  static void Pin(SceneObject& object) {
    auto& rect = *object.rectTransform();
    // With this corner as anchor and pivot, scrolling towards later items raises the content's y,
    // and its offset divided by the line height gives the first line.
    rect.anchorMin = rect.anchorMax = rect.pivot = {0, 1};
    rect.anchoredPosition = {0, 0};
  }
  // The indexes of the open items, in order.
  static std::vector<int32_t> Alive(const ScrollList& list) {
    std::vector<int32_t> alive;
    for (const ScrollItem& item : list.items())
      if (item.open) {
        EXPECT_TRUE(item.rect->activeSelf());
        alive.push_back(item.index);
      } else {
        EXPECT_FALSE(item.rect->activeSelf());
      }
    std::sort(alive.begin(), alive.end());
    return alive;
  }
  static std::vector<int32_t> Range(int32_t from, int32_t to) {
    std::vector<int32_t> all;
    for (int32_t i = from; i <= to; ++i) all.push_back(i);
    return all;
  }
  // Gives null when the index is not among the open clones. Look the item up again after
  // scrolling, since its clone may by then show another index.
  static const ScrollItem* Showing(const ScrollList& list, int32_t index) {
    for (const ScrollItem& item : list.items())
      if (item.open && item.index == index) return &item;
    return nullptr;
  }
  // Empties the record as it reads it, so each check sees only the renders since the one before.
  std::vector<int32_t> TakeRendered() { return std::exchange(rendered, {}); }

  SceneObject* itemTemplate = nullptr;
  SceneObject* content = nullptr;
  std::vector<int32_t> rendered;
  std::vector<std::string> selected;
};

TEST_F(ScrollListTest, ADragScrollsTheListAndOnlyTheLinesEnteringTheKeptRangeAreRendered) {
  ScrollList& list = MakeList({});
  list.SetItemCount(100);
  Step();
  // 200 high with lines of 40: 5 lines show, one more after them is kept ready.
  EXPECT_EQ(list.lineLength(), 1);
  EXPECT_EQ(list.lineShowCount(), 5);
  EXPECT_EQ(TakeRendered(), Range(0, 5));
  EXPECT_EQ(Alive(list), Range(0, 5));
  EXPECT_FALSE(itemTemplate->activeSelf()) << "the template is hidden";
  // 100 lines of 40: the content has the height of the whole list, though only six clones exist.
  EXPECT_FLOAT_EQ(content->rectTransform()->sizeDelta.y, 4000);

  // Two lines up, in four steps: lines 6 and 7 enter, line 0 leaves (one line before the window stays).
  Drag({400, 300}, {400, 380}, 4);
  EXPECT_FLOAT_EQ(content->rectTransform()->anchoredPosition.y, 80);
  EXPECT_EQ(list.startLine(), 2);
  EXPECT_EQ(TakeRendered(), (std::vector<int32_t>{6, 7}));
  EXPECT_EQ(Alive(list), Range(1, 7));
  EXPECT_TRUE(selected.empty()) << "a drag is no click";

  // One more line: exactly line 8 is rendered and line 1 closed; the clone it leaves is reused.
  const size_t pool = list.items().size();
  Drag({400, 300}, {400, 340}, 2);
  EXPECT_EQ(TakeRendered(), (std::vector<int32_t>{8}));
  EXPECT_EQ(Alive(list), Range(2, 8));
  Drag({400, 300}, {400, 340}, 2);
  EXPECT_EQ(TakeRendered(), (std::vector<int32_t>{9}));
  EXPECT_EQ(list.items().size(), pool) << "the clones that left are reused";
  // The clone for an entering line is taken before the leaving one is closed, so the pool needs
  // one more than the seven kept.
  EXPECT_EQ(pool, 8u) << "7 kept and the one made while the leaving clone was still open";

  // Each open clone sits on its line: item i's top at -40 i in the content.
  for (const ScrollItem& item : list.items())
    if (item.open) {
      EXPECT_FLOAT_EQ(item.rect->rectTransform()->LocalPivotPosition().y, -40.0f * static_cast<float>(item.index));
      EXPECT_EQ(item.rect->name, "Item " + std::to_string(item.index));
      EXPECT_EQ(item.trigger->groupIndex, item.index);
    }
}

TEST_F(ScrollListTest, AClickOnAnItemSelectsItAndTellsTheScriptEachTime) {
  ScrollList& list = MakeList({});
  list.SetItemCount(10);
  Step();
  // Item 2 spans 280..320 on the screen.
  Click({400, 300});
  // The view's top edge is at screen y 400, so y 300 is 100 below it, within the third line of 40.
  EXPECT_EQ(selected, (std::vector<std::string>{"2:Item 2"}));
  EXPECT_EQ(list.SelectedIndex(), 2);
  EXPECT_TRUE(Showing(list, 2)->trigger->IsSelected());
  EXPECT_FALSE(Showing(list, 1)->trigger->IsSelected());
  Click({400, 300});
  // Clicking the selected item again calls the handler again and does not switch the selection
  // off.
  EXPECT_EQ(selected, (std::vector<std::string>{"2:Item 2", "2:Item 2"}));
  EXPECT_EQ(list.SelectedIndex(), 2);
  Click({400, 390});
  EXPECT_EQ(selected.back(), "0:Item 0");
  EXPECT_FALSE(Showing(list, 2)->trigger->IsSelected());
  EXPECT_TRUE(Showing(list, 0)->trigger->IsSelected());
}

TEST_F(ScrollListTest, SelectedIndexIsKeptInsideTheItems) {
  // The value is limited to 0 and count - 1, so 99 of 10 items becomes 9 and any value on an empty
  // list becomes -1. With allowSwitchOff a negative value passes unchanged, as -5 does here.
  struct Case {
    int32_t count;
    bool allowSwitchOff;
    int32_t value;
    int32_t selected;
  } cases[] = {{10, false, -5, 0}, {10, true, -5, -5}, {10, false, 99, 9}, {0, false, 99, -1}, {10, false, 4, 4}};
  for (const Case& c : cases) {
    ScrollList& list = MakeList({});
    list.allowSwitchOff = c.allowSwitchOff;
    list.SetItemCount(c.count);
    Step();
    // Must follow SetItemCount, which clears the selection and sets the limit used here.
    list.SetSelectedIndex(c.value);
    EXPECT_EQ(list.SelectedIndex(), c.selected) << c.count << " items, " << c.value;
    Engine::Destroy(list.sceneObject());
    Step();
  }
}

TEST_F(ScrollListTest, TheGridFollowsTheOrientationTheLineLengthAndTheGap) {
  // Sizes count a gap only between neighbours. "grid" is 3 x 60 + 2 x 5 = 190 wide and 4 x 40 + 3
  // x 5 = 175 high, and item 9 opens the fourth line at -3 x 45 = -135. Zero lines leave just the
  // subtracted gap, hence -5 for "empty". "landscape" has 30 / 5 = 6 columns, 6 x 100 + 5 x 10 =
  // 650 wide, and item 7 is the third in the second column, at (110, -80).
  struct Case {
    const char* name;
    Shape shape;
    int32_t count;
    int32_t lineLength;
    Vector2 contentSize;
    std::vector<int32_t> rendered;
    int32_t probe;  // an item whose place is checked
    Vector2 place;
  } cases[] = {
      // 3 per line: 4 lines, the last holding only item 9.
      {"grid", {Orientation::Portrait, {200, 200}, {60, 40}, {5, 5}, 3}, 10, 3, {190, 175}, Range(0, 9), 9, {0, -135}},
      {"fits 3 across", {Orientation::Portrait, {200, 200}, {60, 40}, {}, 0}, 7, 3, {180, 120}, Range(0, 6), 5, {120, -40}},
      {"fixed 5 overflows", {Orientation::Portrait, {200, 200}, {60, 40}, {}, 5}, 7, 5, {300, 80}, Range(0, 6), 4, {240, 0}},
      {"wider than the view", {Orientation::Portrait, {200, 200}, {300, 40}, {}, 0}, 3, 1, {300, 120}, Range(0, 2), 2, {0, -80}},
      {"empty", {Orientation::Portrait, {200, 200}, {60, 40}, {5, 5}, 3}, 0, 3, {190, -5}, {}, -1, {}},
      // Columns of 5 (200 / 40) running right; 100 wide, so 2 columns show and 2 more are kept.
      {"landscape", {Orientation::Landscape, {200, 200}, {100, 40}, {10, 0}, 0}, 30, 5, {650, 200}, Range(0, 14), 7, {110, -80}},
  };
  for (const Case& c : cases) {
    ScrollList& list = MakeList(c.shape);
    list.SetItemCount(c.count);
    Step();
    EXPECT_EQ(list.lineLength(), c.lineLength) << c.name;
    EXPECT_EQ(content->rectTransform()->sizeDelta, c.contentSize) << c.name;
    EXPECT_EQ(TakeRendered(), c.rendered) << c.name;
    // A probe of -1 marks the case without items, where there is nothing to look up.
    if (c.probe >= 0) {
      const ScrollItem* item = Showing(list, c.probe);
      ASSERT_NE(item, nullptr) << c.name;
      EXPECT_EQ(item->rect->rectTransform()->LocalPivotPosition(), c.place) << c.name;
    }
    Engine::Destroy(list.sceneObject());
    Step();
  }
}

TEST_F(ScrollListTest, ResettingTheCountRendersTheVisibleItemsAgainAndJumpsBackWhenTheyRunOut) {
  ScrollList& list = MakeList({});
  list.SetItemCount(100);
  Step();
  list.SetSelectedIndex(3);
  TakeRendered();
  // The same count still renders the open items again, which is how a script refreshes them after
  // its data changed. It also drops the selection.
  list.SetItemCount(100);
  EXPECT_EQ(TakeRendered(), Range(0, 5));
  EXPECT_EQ(list.SelectedIndex(), -1);

  // Moves the content directly, without a drag; the list notices the new offset during the next
  // frame.
  content->rectTransform()->anchoredPosition = {0, 400};  // line 10 first
  Step();
  EXPECT_EQ(list.startLine(), 10);
  EXPECT_EQ(Alive(list), Range(9, 15));
  TakeRendered();
  // On a started list a new count takes effect within the call, so no Step is needed before the
  // checks. Offset 400 would lie beyond the 3 x 40 = 120 that remain, so the list returns to the
  // top.
  list.SetItemCount(3);  // 3 lines remain, fewer than the first line
  EXPECT_EQ(list.startLine(), 0);
  EXPECT_EQ(content->rectTransform()->anchoredPosition, (Vector2{0, 0}));
  EXPECT_EQ(TakeRendered(), Range(0, 2));
  EXPECT_EQ(Alive(list), Range(0, 2));
}

TEST_F(ScrollListTest, ACountSetBeforeTheListIsActiveIsLaidOutWhenItIs) {
  ScrollList& list = MakeList({}, true, /*activate=*/false);
  list.SetItemCount(4);
  EXPECT_TRUE(TakeRendered().empty());
  list.sceneObject().SetActive(true);
  // Waking is not enough: the first layout waits for the list's start, which comes with the next
  // frame.
  EXPECT_TRUE(TakeRendered().empty()) << "measured when the list starts";
  Step();
  EXPECT_EQ(TakeRendered(), Range(0, 3));

  // Awake but not yet started (a view's script filling it from its StartView): still only stored.
  ScrollList& woken = MakeList({});
  woken.SetItemCount(9);
  EXPECT_TRUE(TakeRendered().empty());
  // The content checked here belongs to the second list, since MakeList replaced the member.
  EXPECT_EQ(content->rectTransform()->sizeDelta, (Vector2{0, 0})) << "not measured yet";
  Step();
  EXPECT_EQ(TakeRendered(), Range(0, 5));
  // 9 lines of 40 make 360, the full height, although only items 0 to 5 were rendered.
  EXPECT_EQ(content->rectTransform()->sizeDelta, (Vector2{200, 360}));
}

TEST_F(ScrollListTest, BadInputIsOneLineAndTheListGoesOn) {
  {
    ScrollList& list = MakeList({});
    list.SetItemCount(-3);
    Step();
    // A negative count is reported and then treated as zero.
    EXPECT_EQ(list.ItemCount(), 0);
    EXPECT_TRUE(TakeRendered().empty());
    EXPECT_NE(log.Text().find("[ScrollList] Canvas/List: ItemCount -3 is negative, the list shows no items"),
              std::string::npos)
        << log.Text();
    Engine::Destroy(list.sceneObject());
    Step();
  }
  {
    // A renderer that throws for item 2: logged through the safe call, every other item still rendered.
    ScrollList& list = MakeList({});
    // Added after the fixture's own handler, which has already noted the index and named the clone
    // when this one throws. That is why rendered still contains 2 and the logged arguments read
    // "2" and "Item 2".
    list.handleRenderer.Add([](int32_t index, SceneObject*) {
      if (index == 2) throw std::runtime_error("no data for 2");
    });
    list.SetItemCount(8);
    Step();
    EXPECT_EQ(TakeRendered(), Range(0, 5));
    EXPECT_EQ(Alive(list), Range(0, 5));
    EXPECT_NE(log.Text().find("Invoke(2) ERROR!\n2\nItem 2"), std::string::npos) << log.Text();
    EXPECT_NE(log.Text().find("no data for 2"), std::string::npos) << log.Text();
    Drag({400, 300}, {400, 340}, 2);
    // Only the entering line is rendered; the item whose handler threw is not tried again by
    // scrolling.
    EXPECT_EQ(TakeRendered(), (std::vector<int32_t>{6}));
    Engine::Destroy(list.sceneObject());
    Step();
  }
  {
    ScrollList& list = MakeList({}, /*withTemplate=*/false);
    list.SetItemCount(5);
    Step();
    // The count is kept although nothing can be shown for it.
    EXPECT_EQ(list.ItemCount(), 5);
    EXPECT_TRUE(list.items().empty());
    EXPECT_NE(log.Text().find("[ScrollList] Canvas/List: no item template (itemRenderer), the list stays empty"),
              std::string::npos)
        << log.Text();
    Engine::Destroy(list.sceneObject());
    Step();
  }
  {
    // An item height of 0 gives no number of lines that would fill the view, so the template is
    // refused with a message and no clones are made.
    ScrollList& list = MakeList({Orientation::Portrait, {200, 200}, {200, 0}, {}, 0});
    list.SetItemCount(5);
    Step();
    EXPECT_TRUE(list.items().empty());
    EXPECT_NE(log.Text().find("the item template is 200 x 0, it needs a width and a height"), std::string::npos)
        << log.Text();
  }
}

TEST_F(ScrollListTest, ListsComeFromSceneFiles) {
  // References to the content and the item template are object ids, and "num" sets the item count.
  // In landscape a line is a column, so fixedCount 2 puts two items in each.
  auto scene = Engine::ObjectTemplate::FromText(R"({"objects": [{"id": 1, "name": "List", "rect": {"sizeDelta": [200, 200]},
      "behaviours": [{"type": "Engine.UI.ScrollRect", "fields": {"content": 2}},
                     {"type": "Velmora.UI.ScrollList", "fields": {"itemRenderer": 3, "fixedCount": 2, "gap": [4, 6],
                                                                  "num": 9, "orientation": "Landscape", "allowSwitchOff": true}}],
      "children": [{"id": 2, "name": "Content", "rect": {}}, {"id": 3, "name": "Item", "rect": {"sizeDelta": [50, 50]}}]}]})",
                                                "list.json");
  ASSERT_NE(scene, nullptr);
  scene->Build();
  auto* list = SceneObject::Find("List")->GetBehaviour<ScrollList>();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->orientation, Orientation::Landscape);
  EXPECT_EQ(list->gap, (Vector2{4, 6}));
  EXPECT_TRUE(list->allowSwitchOff);
  // The fields are readable right after Build, but the count from the file is laid out only when
  // the list starts in this frame.
  Step();
  EXPECT_EQ(list->ItemCount(), 9);
  EXPECT_EQ(list->lineLength(), 2);
  // Nine items in columns of two need 5 columns, just the 4 shown and the 1 kept after them.
  EXPECT_EQ(Alive(*list), Range(0, 8)) << "ceiling(200 / 50) columns of 2 shown, one more kept: all 9";
}

}  // namespace
}  // namespace Velmora::UI
