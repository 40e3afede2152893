/*
 * Turns one SDL event at a time into engine input events and hands them to Input::Post.
 * TranslateSdlEvent picks a case by event type, fills an InputEvent through the small converters,
 * and posts it after the switch; a case with nothing to report returns false before anything is
 * posted. A mouse button posts two events, the move first. Nothing is stored here: the screen size
 * is read from Device for each position, and the current attitude from Input.
 */
#include "engine/input/SdlInput.h"

#include <SDL.h>

#include "engine/input/Input.h"
#include "engine/platform/Device.h"

namespace Engine {

namespace {

// Flips y with the current screen height: with a height of 600, a y of 0 becomes 600 and a y of
// 599 becomes 1.
Vector2 ScreenPoint(float x, float y) {
  return {x, static_cast<float>(Device::screenHeight()) - y};
}

// Finger positions are fractions of the window, so y is flipped before scaling: on a 1000 x 500
// screen, (0.25, 0.2) becomes (250, 400).
Vector2 FingerPoint(float x, float y) {
  return {x * static_cast<float>(Device::screenWidth()), (1 - y) * static_cast<float>(Device::screenHeight())};
}

// SDL numbers the middle button before the right one, so a plain subtraction would swap them.
// Extra buttons give -1, which the caller drops.
int MouseButton(uint8_t sdlButton) {
  switch (sdlButton) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    default: return -1;
  }
}

// SDL reports a finger id of any 64-bit value; touches are told apart by it within one gesture.
int TouchId(SDL_FingerID finger) { return static_cast<int>(finger & 0x7fffffff); }

}  // namespace

KeyCode KeyCodeOfSdlKey(int sdlKey) {
  // Letters run without gaps in both sets of codes, so the offset carries over: SDLK_c is 2 past
  // SDLK_a and gives 97 + 2, KeyCode::C. The digits and F1 to F12 below work the same way, and
  // rely on KeyCode keeping those runs unbroken.
  if (sdlKey >= SDLK_a && sdlKey <= SDLK_z) return static_cast<KeyCode>(static_cast<int>(KeyCode::A) + (sdlKey - SDLK_a));
  if (sdlKey >= SDLK_0 && sdlKey <= SDLK_9)
    return static_cast<KeyCode>(static_cast<int>(KeyCode::Alpha0) + (sdlKey - SDLK_0));
  if (sdlKey >= SDLK_F1 && sdlKey <= SDLK_F12) return static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + (sdlKey - SDLK_F1));
  switch (sdlKey) {
    case SDLK_BACKSPACE: return KeyCode::Backspace;
    case SDLK_TAB: return KeyCode::Tab;
    case SDLK_RETURN: case SDLK_KP_ENTER: return KeyCode::Return;
    case SDLK_PAUSE: return KeyCode::Pause;
    case SDLK_ESCAPE: case SDLK_AC_BACK: return KeyCode::Escape;
    case SDLK_SPACE: return KeyCode::Space;
    case SDLK_DELETE: return KeyCode::Delete;
    case SDLK_UP: return KeyCode::UpArrow;
    case SDLK_DOWN: return KeyCode::DownArrow;
    case SDLK_RIGHT: return KeyCode::RightArrow;
    case SDLK_LEFT: return KeyCode::LeftArrow;
    case SDLK_INSERT: return KeyCode::Insert;
    case SDLK_HOME: return KeyCode::Home;
    case SDLK_END: return KeyCode::End;
    case SDLK_PAGEUP: return KeyCode::PageUp;
    case SDLK_PAGEDOWN: return KeyCode::PageDown;
    case SDLK_RSHIFT: return KeyCode::RightShift;
    case SDLK_LSHIFT: return KeyCode::LeftShift;
    case SDLK_RCTRL: return KeyCode::RightControl;
    case SDLK_LCTRL: return KeyCode::LeftControl;
    case SDLK_RALT: return KeyCode::RightAlt;
    case SDLK_LALT: return KeyCode::LeftAlt;
    case SDLK_MENU: return KeyCode::Menu;
    // None makes TranslateSdlEvent drop the key, so a new KeyCode outside the three runs also
    // needs a case here.
    default: return KeyCode::None;
  }
}

bool TranslateSdlEvent(const SDL_Event& event) {
  using Kind = InputEvent::Kind;
  InputEvent out;
  switch (event.type) {
    case SDL_MOUSEMOTION:
      if (event.motion.which == SDL_TOUCH_MOUSEID) return false;  // the finger events say it already
      out.kind = Kind::MouseMoved;
      out.position = ScreenPoint(static_cast<float>(event.motion.x), static_cast<float>(event.motion.y));
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      // SDL can also send a touch as a made-up mouse click; taking both would report one tap
      // twice.
      if (event.button.which == SDL_TOUCH_MOUSEID) return false;
      out.button = MouseButton(event.button.button);
      if (out.button < 0) return false;
      // The button event is posted without a position, so a move to the place of the click goes
      // first. Posted the other way round, the press would be handled with the pointer still at
      // its earlier place.
      InputEvent move;
      move.kind = Kind::MouseMoved;
      move.position = ScreenPoint(static_cast<float>(event.button.x), static_cast<float>(event.button.y));
      Input::Post(move);
      out.kind = event.type == SDL_MOUSEBUTTONDOWN ? Kind::MouseDown : Kind::MouseUp;
      break;
    }
    case SDL_MOUSEWHEEL: {
      if (event.wheel.which == SDL_TOUCH_MOUSEID) return false;
      // With a flipped ("natural") wheel SDL reports both axes with the opposite sign; multiplying
      // by -1 restores them, so a y of -2 becomes 2.
      const float flip = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
      out.kind = Kind::Scroll;
      out.scroll = {static_cast<float>(event.wheel.x) * flip, static_cast<float>(event.wheel.y) * flip};
      break;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP:
      out.kind = event.type == SDL_FINGERDOWN ? Kind::TouchBegan
                 : event.type == SDL_FINGERUP ? Kind::TouchEnded
                                              : Kind::TouchMoved;
      out.pointer = TouchId(event.tfinger.fingerId);
      out.position = FingerPoint(event.tfinger.x, event.tfinger.y);
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      // SDL sends further key-down events while a key is held; without this, one press would post
      // KeyDown many times.
      if (event.key.repeat) return false;
      out.key = KeyCodeOfSdlKey(event.key.keysym.sym);
      if (out.key == KeyCode::None) return false;
      out.kind = event.type == SDL_KEYDOWN ? Kind::KeyDown : Kind::KeyUp;
      break;
    case SDL_TEXTINPUT:
      out.kind = Kind::TextTyped;
      out.text = event.text.text;
      break;
    case SDL_SENSORUPDATE: {
      // Other sensors, such as the accelerometer, arrive under the same event type, and the lookup
      // gives null when the sensor is not open.
      SDL_Sensor* sensor = SDL_SensorFromInstanceID(event.sensor.which);
      if (!sensor || SDL_SensorGetType(sensor) != SDL_SENSOR_GYRO) return false;
      out.kind = Kind::GyroSample;
      // The event holds turn rates but no attitude, so the sample carries on the attitude Input
      // now reports instead of a default one.
      out.attitude = Input::gyro().attitude;
      out.rotationRate = {event.sensor.data[0], event.sensor.data[1], event.sensor.data[2]};
      break;
    }
    default:
      return false;
  }
  Input::Post(out);
  return true;
}

}  // namespace Engine
