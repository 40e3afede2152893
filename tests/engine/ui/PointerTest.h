#pragma once
// A fixture for the pointer event system: an 800x600 screen with an overlay
// canvas, user-interface objects made in code, and a mouse driven frame by
// frame through the input state.
#include <string>
#include <vector>

#include "engine/input/Input.h"
#include "engine/platform/Device.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/TypeRegistry.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventHandlers.h"
#include "engine/ui/Image.h"
#include "tests/support/EngineTest.h"

namespace Engine::Testing {

// Writes every event it gets as "object:Event" into `events`.
class Recorder : public Behaviour,
                 public IPointerEnterHandler,
                 public IPointerExitHandler,
                 public IPointerDownHandler,
                 public IPointerUpHandler,
                 public IPointerClickHandler,
                 public IBeginDragHandler,
                 public IDragHandler,
                 public IEndDragHandler,
                 public IScrollHandler {
 public:
  std::vector<std::string>* events = nullptr;
  void OnPointerEnter(PointerEventData&) override { Note("Enter"); }
  void OnPointerExit(PointerEventData&) override { Note("Exit"); }
  void OnPointerDown(PointerEventData&) override { Note("Down"); }
  void OnPointerUp(PointerEventData&) override { Note("Up"); }
  void OnPointerClick(PointerEventData&) override { Note("Click"); }
  void OnBeginDrag(PointerEventData&) override { Note("BeginDrag"); }
  void OnDrag(PointerEventData&) override { Note("Drag"); }
  void OnEndDrag(PointerEventData&) override { Note("EndDrag"); }
  void OnScroll(PointerEventData&) override { Note("Scroll"); }

 private:
  void Note(const char* what) { events->push_back(sceneObject().name + ":" + what); }
};

class PointerTest : public EngineTest {
 protected:
  PointerTest() {
    RegisterEngineTypes();
    Device::setScreenWidth(800);
    Device::setScreenHeight(600);
    canvas = &SceneObject::Create("Canvas").AddBehaviour<Canvas>();
  }
  ~PointerTest() override {
    Device::setScreenWidth(width_);
    Device::setScreenHeight(height_);
  }

  // A child of `parent` (the canvas when nullptr) centred `at` from the parent's
  // centre, `size` big, with an image unless `image` is false.
  SceneObject& Make(const std::string& name, SceneObject* parent, Vector2 at, Vector2 size, bool image = true) {
    SceneObject& object = SceneObject::Create(name, parent ? parent : &canvas->sceneObject());
    RectTransform& rect = object.AddRectTransform();
    rect.anchoredPosition = at;
    rect.sizeDelta = size;
    if (image) object.AddBehaviour<Image>();
    return object;
  }
  Recorder& Record(SceneObject& object) {
    auto& recorder = object.AddBehaviour<Recorder>();
    recorder.events = &events;
    return recorder;
  }

  // Screen points: the canvas's centre is (400, 300).
  static void MoveTo(Vector2 at) {
    InputEvent e;
    e.kind = InputEvent::Kind::MouseMoved;
    e.position = at;
    Input::Post(e);
  }
  static void Button(bool down) {
    InputEvent e;
    e.kind = down ? InputEvent::Kind::MouseDown : InputEvent::Kind::MouseUp;
    Input::Post(e);
  }
  void Press(Vector2 at) {
    MoveTo(at);
    Button(true);
    Step();
  }
  void Move(Vector2 at) {
    MoveTo(at);
    Step();
  }
  void Release(Vector2 at) {
    MoveTo(at);
    Button(false);
    Step();
  }
  void Click(Vector2 at) {
    Press(at);
    Release(at);
  }
  // Presses at `from`, moves to `to` in `steps` frames, releases there.
  void Drag(Vector2 from, Vector2 to, int steps) {
    Press(from);
    for (int k = 1; k <= steps; ++k) Move(from + (to - from) * (static_cast<float>(k) / static_cast<float>(steps)));
    Release(to);
  }
  std::string Events() {
    std::string all;
    for (const auto& e : events) all += (all.empty() ? "" : " ") + e;
    events.clear();
    return all;
  }

  Canvas* canvas;
  std::vector<std::string> events;

 private:
  int width_ = Device::screenWidth(), height_ = Device::screenHeight();
};

}  // namespace Engine::Testing
