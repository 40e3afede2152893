/*
 * Keeps one process-wide input state and turns queued events into what game code reads during a
 * frame. BeginFrame clears the per-frame parts, polls the sources, which may post more events, and
 * then feeds the queue through Apply in order until it empties or an event is refused. The refused
 * event and those behind it stay queued for the next frame. The getters only read the result, so
 * they answer alike until the next BeginFrame or Reset.
 */
#include "engine/input/Input.h"

#include <algorithm>
#include <set>
#include <string>

#include "engine/platform/Settings.h"
#include "engine/scene/Log.h"
#include "engine/scene/Time.h"

namespace Engine {

namespace {

// Guards the shifts in the button getters and in Apply: a negative or too large button reads as
// not pressed, and its events are dropped.
bool ValidButton(int button) { return button >= 0 && button < Input::kMouseButtons; }
size_t KeyIndex(KeyCode key) { return static_cast<size_t>(key); }
// 512 is the size of the key bitsets, whose test() throws past the end. None is refused too, so it
// never reads as held.
bool ValidKey(KeyCode key) { return key != KeyCode::None && KeyIndex(key) < 512; }

}  // namespace

Input::State& Input::state() {
  static State* state = new State;  // reachable until exit, like the engine's other registries
  return *state;
}

bool Input::GetMouseButton(int button) { return ValidButton(button) && (state().mouseHeld >> button & 1); }
bool Input::GetMouseButtonDown(int button) { return ValidButton(button) && (state().mouseDown >> button & 1); }
bool Input::GetMouseButtonUp(int button) { return ValidButton(button) && (state().mouseUp >> button & 1); }

float Input::GetAxis(std::string_view name) {
  const State& s = state();
  Vector2 movement = s.mouseDelta;
  // The touch stands in only when the mouse moved on neither axis. After a purely horizontal mouse
  // move "Mouse Y" reads 0, not the touch's movement.
  if (movement == Vector2{} && !s.touches.empty()) movement = s.touches.front().deltaPosition;
  const float sensitivity = Settings::Current().mouseAxisSensitivity;
  if (name == "Mouse X") return movement.x * sensitivity;
  if (name == "Mouse Y") return movement.y * sensitivity;
  // Kept outside State, so Reset does not make a name be logged again. std::less<> lets contains()
  // look up the string_view without building a string.
  static std::set<std::string, std::less<>> reported;
  if (!reported.contains(name)) {
    reported.emplace(name);
    Log::ErrorFormat("Input axis {0} is not set up", std::string(name));
  }
  return 0;
}

bool Input::GetKey(KeyCode key) { return ValidKey(key) && state().keysHeld.test(KeyIndex(key)); }
bool Input::GetKeyDown(KeyCode key) { return ValidKey(key) && state().keysDown.test(KeyIndex(key)); }
bool Input::GetKeyUp(KeyCode key) { return ValidKey(key) && state().keysUp.test(KeyIndex(key)); }
bool Input::anyKey() { return state().keysHeld.any() || state().mouseHeld != 0; }
bool Input::anyKeyDown() { return state().keysDown.any() || state().mouseDown != 0; }

void Input::AddSource(std::shared_ptr<InputSource> source) {
  if (source) state().sources.push_back(std::move(source));
}

void Input::RemoveSource(const InputSource& source) {
  // Matches by address, so a source added twice loses both entries; one that was never added
  // changes nothing.
  std::erase_if(state().sources, [&](const auto& s) { return s.get() == &source; });
}

void Input::Reset() {
  State& s = state();
  s = State{};
}

void Input::BeginFrame() {
  State& s = state();
  // What ended last frame is gone; what stayed is stationary until an event moves it.
  std::erase_if(s.touches, [](const Touch& t) { return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled; });
  for (Touch& touch : s.touches) {
    touch.phase = TouchPhase::Stationary;
    touch.deltaPosition = {};
  }
  // Only what describes a single frame is cleared, and it must happen before Apply, which
  // accumulates into these fields and tests the down and up bits. Held buttons and keys and the
  // mouse position carry over.
  s.mouseDelta = {};
  s.scroll = {};
  s.mouseDown = s.mouseUp = 0;
  s.keysDown.reset();
  s.keysUp.reset();
  s.typed.clear();

  // A source may remove itself while polled.
  for (const auto& source : std::vector<std::shared_ptr<InputSource>>(s.sources))
    source->Poll(Time::frameCount(), Time::timeAsDouble());
  while (!s.queue.empty() && Apply(s, s.queue.front())) s.queue.pop_front();
}

// A refusal comes before the event has changed anything that applying it again would count twice.
// For a press, a release and a move posted together, the press applies, the release returns false
// and the move waits behind it; next frame the down bit is clear and both go through. Events that
// make no sense in the current state return true and are dropped, as false would hold up the
// queue.
bool Input::Apply(State& s, const InputEvent& event) {
  using Kind = InputEvent::Kind;
  auto touch = std::find_if(s.touches.begin(), s.touches.end(),
                            [&](const Touch& t) { return t.fingerId == event.pointer; });
  switch (event.kind) {
    case Kind::TouchBegan:
      if (touch != s.touches.end()) {
        // A new touch with the id of one that has not ended: the old one was lost.
        if (touch->phase == TouchPhase::Began) return false;
        // Keeps one entry per finger id, which the search above relies on. The erase invalidates
        // `touch`, and the new entry goes to the back.
        s.touches.erase(touch);
      }
      s.touches.push_back({event.pointer, event.position, {}, TouchPhase::Began});
      return true;
    case Kind::TouchMoved:
      if (touch == s.touches.end() || touch->phase == TouchPhase::Ended || touch->phase == TouchPhase::Canceled)
        return true;
      // A move in the frame the touch began only shifts its position. Beginning at x 100 and
      // moving to 110 gives delta 0; a move to 125 in the next frame then gives 15.
      if (touch->phase != TouchPhase::Began) {
        touch->deltaPosition = touch->deltaPosition + (event.position - touch->position);
        touch->phase = TouchPhase::Moved;
      }
      touch->position = event.position;
      return true;
    case Kind::TouchEnded:
    case Kind::TouchCanceled:
      if (touch == s.touches.end() || touch->phase == TouchPhase::Ended || touch->phase == TouchPhase::Canceled)
        return true;
      // The release waits so that the Began phase is seen for a frame.
      if (touch->phase == TouchPhase::Began) return false;
      // Adds the last stretch to the moves of this frame, so it must be worked out before the
      // position is overwritten.
      touch->deltaPosition = touch->deltaPosition + (event.position - touch->position);
      touch->position = event.position;
      touch->phase = event.kind == Kind::TouchEnded ? TouchPhase::Ended : TouchPhase::Canceled;
      return true;
    case Kind::MouseMoved:
      // The first position has no earlier one to measure from, so it gives no movement.
      if (s.mousePresent) s.mouseDelta = s.mouseDelta + (event.position - s.mousePosition);
      s.mousePresent = true;
      s.mousePosition = event.position;
      return true;
    case Kind::MouseDown:
    case Kind::MouseUp: {
      if (!ValidButton(event.button)) return true;
      s.mousePresent = true;
      const auto bit = static_cast<uint8_t>(1u << event.button);
      if (event.kind == Kind::MouseDown) {
        if (s.mouseHeld & bit) return true;
        if (s.mouseUp & bit) return false;  // released and pressed again: the new press waits a frame
        s.mouseHeld |= bit;
        s.mouseDown |= bit;
      } else {
        if (!(s.mouseHeld & bit)) return true;
        if (s.mouseDown & bit) return false;
        // ~ works on int, hence the cast: for button 1 the mask is 0xFD, which clears bit 1 alone.
        s.mouseHeld &= static_cast<uint8_t>(~bit);
        s.mouseUp |= bit;
      }
      return true;
    }
    case Kind::Scroll:
      s.scroll = s.scroll + event.scroll;
      return true;
    case Kind::KeyDown:
      // A repeated KeyDown for a held key is dropped, so GetKeyDown is true only in the frame of
      // the first one.
      if (!ValidKey(event.key) || s.keysHeld.test(KeyIndex(event.key))) return true;
      if (s.keysUp.test(KeyIndex(event.key))) return false;
      s.keysHeld.set(KeyIndex(event.key));
      s.keysDown.set(KeyIndex(event.key));
      return true;
    case Kind::KeyUp:
      if (!ValidKey(event.key) || !s.keysHeld.test(KeyIndex(event.key))) return true;
      // Unlike a mouse button, a key does not wait when it went down in this same frame: both the
      // down and up bits end up set and the held bit clear.
      s.keysHeld.reset(KeyIndex(event.key));
      s.keysUp.set(KeyIndex(event.key));
      return true;
    case Kind::GyroEnabled:
      s.gyro.enabled = event.enabled;
      return true;
    case Kind::TextTyped:
      // Appends, as several text events can arrive in one frame.
      s.typed += event.text;
      return true;
    case Kind::GyroSample:
      s.gyro.attitude = event.attitude;
      s.gyro.rotationRate = event.rotationRate;
      return true;
  }
  return true;
}

}  // namespace Engine
