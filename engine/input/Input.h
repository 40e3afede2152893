#pragma once
// The input state of the current frame: touches, the mouse as a pointer, the
// pointer axes, keys and the gyroscope.
//
// Sources post InputEvents at any time (the SDL translator, SdlInput.h; the
// timed input file of headless runs, InputFile.h, as an InputSource polled
// each frame). At the start of every frame, before any Update (World.h),
// BeginFrame polls the sources and applies what was posted, in order, so the
// state is the same for the whole frame. A press and its release in one frame
// are split: the release and everything posted after it wait for the next
// frame, so every press is seen down for at least one frame. A key that goes
// down and up in one frame is down and up in that frame (GetKeyDown and
// GetKeyUp both true, GetKey false).
//
// Screen positions are pixels from the lower-left corner of the screen, as the
// canvases lay out. The pointer axes "Mouse X" and "Mouse Y" are the frame's
// mouse movement (the first touch's when the mouse did not move) times the
// setting `mouseAxisSensitivity`. Main thread only.

#include <bitset>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/input/KeyCode.h"
#include "engine/scene/Math.h"

namespace Engine {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
  int fingerId = 0;
  Vector2 position;
  Vector2 deltaPosition;  // since the previous frame; zero in the Began phase
  TouchPhase phase = TouchPhase::Began;
};

struct Gyroscope {
  bool enabled = false;
  Quaternion attitude;   // the device's orientation in space
  Vector3 rotationRate;  // radians per second around each axis
};

// One thing that happened at an input device.
struct InputEvent {
  enum class Kind {
    TouchBegan, TouchMoved, TouchEnded, TouchCanceled,  // `pointer`, `position`
    MouseMoved,                                         // `position`
    MouseDown, MouseUp,                                 // `button` (0 left, 1 right, 2 middle)
    Scroll,                                             // `scroll` (lines; y up)
    KeyDown, KeyUp,                                     // `key`
    GyroEnabled,                                        // `enabled`
    GyroSample,                                         // `attitude`, `rotationRate`
    TextTyped,                                          // `text` (UTF-8)
  };
  Kind kind = Kind::MouseMoved;
  int pointer = 0;
  int button = 0;
  Vector2 position;
  Vector2 scroll;
  KeyCode key = KeyCode::None;
  bool enabled = false;
  Quaternion attitude;
  Vector3 rotationRate;
  std::string text;
};

// A source of events that is asked once per frame, before the events are applied.
class InputSource {
 public:
  virtual ~InputSource() = default;
  // Posts what is due in the frame `frame` (the first frame is 1) starting at engine time `time`.
  virtual void Poll(int64_t frame, double time) = 0;
};

class Input {
 public:
  static constexpr int kMouseButtons = 3;

  // Touches.
  static int touchCount() { return static_cast<int>(state().touches.size()); }
  static const Touch& GetTouch(int index) { return state().touches.at(static_cast<size_t>(index)); }
  static const std::vector<Touch>& touches() { return state().touches; }

  // The mouse: present once it sent any event.
  static bool mousePresent() { return state().mousePresent; }
  static Vector2 mousePosition() { return state().mousePosition; }
  static Vector2 mouseDelta() { return state().mouseDelta; }
  static Vector2 mouseScrollDelta() { return state().scroll; }
  static bool GetMouseButton(int button);      // held
  static bool GetMouseButtonDown(int button);  // went down in this frame
  static bool GetMouseButtonUp(int button);    // went up in this frame

  // "Mouse X" or "Mouse Y"; any other name is logged once and reads 0.
  static float GetAxis(std::string_view name);

  // Keys: held, went down in this frame, went up in this frame.
  static bool GetKey(KeyCode key);
  static bool GetKeyDown(KeyCode key);
  static bool GetKeyUp(KeyCode key);
  static bool anyKey();
  static bool anyKeyDown();
  // The text typed in this frame (UTF-8), for the focused input field.
  static const std::string& inputString() { return state().typed; }

  static const Gyroscope& gyro() { return state().gyro; }
  static void SetGyroEnabled(bool enabled) { state().gyro.enabled = enabled; }

  // Feeding. Post queues an event for the next BeginFrame; a source is polled every frame until removed.
  static void Post(const InputEvent& event) { state().queue.push_back(event); }
  static void AddSource(std::shared_ptr<InputSource> source);
  static void RemoveSource(const InputSource& source);

  // The world calls this at the start of every frame.
  static void BeginFrame();
  // No touches, keys, sources or queued events: the state of a new process.
  static void Reset();

 private:
  struct State {
    std::vector<Touch> touches;
    bool mousePresent = false;
    Vector2 mousePosition;
    Vector2 mouseDelta;
    Vector2 scroll;
    uint8_t mouseHeld = 0, mouseDown = 0, mouseUp = 0;
    std::bitset<512> keysHeld, keysDown, keysUp;
    Gyroscope gyro;
    std::string typed;
    std::deque<InputEvent> queue;
    std::vector<std::shared_ptr<InputSource>> sources;
  };
  static State& state();
  // Applies one event; false when it must wait for the next frame.
  static bool Apply(State& s, const InputEvent& event);
};

}  // namespace Engine
