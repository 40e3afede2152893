#include "engine/ui/EventSystem.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/ui/Button.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/ScrollRect.h"
#include "tests/engine/ui/PointerTest.h"

namespace Engine {
namespace {

using Testing::PointerTest;

class EventSystemTest : public PointerTest {};

// A click is a press and a release on the same handler; a release elsewhere is no click.
TEST_F(EventSystemTest, AClickIsAPressAndAReleaseOnTheSameObject) {
  SceneObject& a = Make("A", nullptr, {-100, 0}, {100, 100});
  SceneObject& b = Make("B", nullptr, {100, 0}, {100, 100});
  Record(a);
  Record(b);
  auto& button = a.AddBehaviour<Engine::Button>();
  int clicks = 0;
  button.onClick.AddListener([&] { ++clicks; });

  Click({300, 300});
  EXPECT_EQ(Events(), "A:Enter A:Down A:Up A:Click");
  EXPECT_EQ(clicks, 1);

  Press({300, 300});
  Release({500, 300});  // over B: up goes to the pressed A, no click
  EXPECT_EQ(Events(), "A:Down A:Up A:Exit B:Enter");
  EXPECT_EQ(clicks, 1);

  Click({700, 500});  // on nothing
  EXPECT_EQ(Events(), "B:Exit");
  EXPECT_EQ(clicks, 1);
}

// A drag begins once the pointer is the threshold away from the press; a drag is no click.
TEST_F(EventSystemTest, ADragBeginsPastTheThresholdAndIsNoClick) {
  SceneObject& a = Make("A", nullptr, {0, 0}, {200, 200});
  Record(a);
  EventSystem::pixelDragThreshold = 10;
  Press({400, 300});
  Move({406, 300});
  EXPECT_EQ(Events(), "A:Enter A:Down");
  Move({412, 300});
  EXPECT_EQ(Events(), "A:BeginDrag A:Drag");
  Move({412, 300});  // no movement, no drag step
  Move({420, 305});
  EXPECT_EQ(Events(), "A:Drag");
  Release({420, 305});
  EXPECT_EQ(Events(), "A:Up A:EndDrag");

  // Below the threshold it stays a click.
  Drag({400, 300}, {409, 300}, 3);
  EXPECT_EQ(Events(), "A:Down A:Up A:Click");
}

// The object hit is the topmost raycast target: later siblings over earlier ones,
// children over parents, a higher sorting order over a lower one; raycastTarget false lets presses through.
TEST_F(EventSystemTest, TheTopmostRaycastTargetIsHit) {
  SceneObject& back = Make("Back", nullptr, {0, 0}, {400, 400});
  SceneObject& child = Make("Child", &back, {0, 0}, {100, 100});
  SceneObject& front = Make("Front", nullptr, {150, 0}, {100, 100});
  EXPECT_EQ(EventSystem::RaycastGraphics({400, 300}), &child);
  EXPECT_EQ(EventSystem::RaycastGraphics({560, 300}), &front);
  EXPECT_EQ(EventSystem::RaycastGraphics({400, 450}), &back);
  EXPECT_EQ(EventSystem::RaycastGraphics({10, 10}), nullptr);

  child.GetBehaviour<Image>()->raycastTarget = false;
  EXPECT_EQ(EventSystem::RaycastGraphics({400, 300}), &back);
  child.GetBehaviour<Image>()->raycastTarget = true;
  child.SetActive(false);
  EXPECT_EQ(EventSystem::RaycastGraphics({400, 300}), &back);

  // A canvas made later draws over this one unless its sorting order is lower.
  SceneObject& popupRoot = SceneObject::Create("Popup");
  auto& popup = popupRoot.AddBehaviour<Canvas>();
  SceneObject& cover = SceneObject::Create("Cover", &popupRoot);
  cover.AddRectTransform().sizeDelta = {50, 50};
  cover.AddBehaviour<Image>();
  EXPECT_EQ(EventSystem::RaycastGraphics({400, 300}), &cover);
  popup.sortingOrder = -1;
  EXPECT_EQ(EventSystem::RaycastGraphics({400, 300}), &back);
}

// A rectangular mask cuts its descendants: the part outside it is not hit.
TEST_F(EventSystemTest, AMaskCutsWhatIsHitToItsRectangle) {
  SceneObject& behind = Make("Behind", nullptr, {0, 0}, {800, 600});
  SceneObject& viewport = Make("Viewport", nullptr, {0, 0}, {200, 200}, /*image=*/false);
  viewport.AddBehaviour<RectMask2D>();
  SceneObject& item = Make("Item", &viewport, {100, 0}, {200, 100});  // its right half sticks out
  Record(item);
  EXPECT_EQ(EventSystem::RaycastGraphics({450, 300}), &item);
  EXPECT_EQ(EventSystem::RaycastGraphics({550, 300}), &behind);
  Click({550, 300});
  EXPECT_EQ(Events(), "");
  viewport.GetBehaviour<RectMask2D>()->SetEnabled(false);
  EXPECT_EQ(EventSystem::RaycastGraphics({550, 300}), &item);
}

// Enter and exit follow the mouse onto and off each object, its ancestors included.
TEST_F(EventSystemTest, EnterAndExitFollowThePointer) {
  SceneObject& panel = Make("Panel", nullptr, {0, 0}, {400, 200});
  SceneObject& left = Make("Left", &panel, {-100, 0}, {100, 100});
  SceneObject& right = Make("Right", &panel, {100, 0}, {100, 100});
  Record(panel);
  Record(left);
  Record(right);
  Move({300, 300});
  EXPECT_EQ(Events(), "Left:Enter Panel:Enter");
  Move({500, 300});
  EXPECT_EQ(Events(), "Left:Exit Right:Enter");
  Move({400, 300});
  EXPECT_EQ(Events(), "Right:Exit");
  Move({400, 550});
  EXPECT_EQ(Events(), "Panel:Exit");
}

// A touch is a pointer of its own: it enters at its press and leaves at its release.
TEST_F(EventSystemTest, ATouchEntersAtItsPressAndLeavesAtItsRelease) {
  SceneObject& a = Make("A", nullptr, {0, 0}, {100, 100});
  Record(a);
  InputEvent e;
  e.kind = InputEvent::Kind::TouchBegan;
  e.pointer = 2;
  e.position = {400, 300};
  Input::Post(e);
  e.kind = InputEvent::Kind::TouchEnded;
  Input::Post(e);
  Step(2);
  EXPECT_EQ(Events(), "A:Enter A:Down A:Up A:Click A:Exit");
  Step();
  EXPECT_EQ(EventSystem::Get().pointer(2), nullptr);
}

class Thrower : public Behaviour, public IPointerClickHandler {
 public:
  void OnPointerClick(PointerEventData&) override { throw std::runtime_error("no such level"); }
};

// A handler's error is logged; the other handlers of the event still run, and so does the frame.
TEST_F(EventSystemTest, AHandlersErrorIsLoggedAndTheOthersStillRun) {
  SceneObject& a = Make("A", nullptr, {0, 0}, {100, 100});
  a.AddBehaviour<Thrower>();
  Record(a);
  Click({400, 300});
  EXPECT_EQ(Events(), "A:Enter A:Down A:Up A:Click");
  EXPECT_NE(log.Text().find("pointer event handler on Canvas/A failed: no such level"), std::string::npos)
      << log.Text();
}

// Passes its drags on to the enclosing handler, as a list item in a scroll view does.
class DragForwarder : public Behaviour, public IBeginDragHandler, public IDragHandler, public IEndDragHandler {
 public:
  int drags = 0;
  void OnBeginDrag(PointerEventData& data) override { ExecuteInParent(*this, data, &IBeginDragHandler::OnBeginDrag); }
  void OnDrag(PointerEventData& data) override {
    ++drags;
    ExecuteInParent(*this, data, &IDragHandler::OnDrag);
  }
  void OnEndDrag(PointerEventData& data) override { ExecuteInParent(*this, data, &IEndDragHandler::OnEndDrag); }
};

TEST_F(EventSystemTest, AHandlerPassesADragToTheEnclosingScrollView) {
  SceneObject& view = Make("View", nullptr, {0, 0}, {200, 200});
  view.AddBehaviour<RectMask2D>();
  SceneObject& content = Make("Content", &view, {0, 0}, {200, 1000}, /*image=*/false);
  content.rectTransform()->pivot = {0.5f, 1};
  content.rectTransform()->anchoredPosition = {0, 100};  // its top at the viewport's top
  auto& scroll = view.AddBehaviour<ScrollRect>();
  scroll.content = &content;
  scroll.horizontal = false;
  scroll.inertia = false;
  SceneObject& item = Make("Item", &content, {0, -50}, {200, 100});
  item.rectTransform()->anchorMin = item.rectTransform()->anchorMax = {0.5f, 1};
  auto& forwarder = item.AddBehaviour<DragForwarder>();
  item.AddBehaviour<Engine::Button>();

  Drag({400, 350}, {400, 430}, 4);  // up by 80 pixels: the content follows
  EXPECT_EQ(forwarder.drags, 4);
  EXPECT_FLOAT_EQ(content.rectTransform()->anchoredPosition.y, 180);

  // Without a drag handler of its own, the item's drag goes to the scroll view directly.
  forwarder.SetEnabled(false);
  Drag({400, 350}, {400, 390}, 2);
  EXPECT_FLOAT_EQ(content.rectTransform()->anchoredPosition.y, 220);
  EXPECT_EQ(forwarder.drags, 4);
}

}  // namespace
}  // namespace Engine
