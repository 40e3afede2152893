// The input state in the script API (managed/Engine/Input.cs).
#include "ScriptBindings.g.h"
#include "engine/input/Input.h"
#include "engine/script/ScriptObject.h"

using Engine::Input;
using Engine::KeyCode;

namespace {

// A key code value from the script; None for a value that is no key code (it is never down).
KeyCode Key(int32_t value) {
  // The cast itself checks nothing, so the number is tested afterwards: one without a name is
  // replaced by None and does not reach the key queries.
  const auto key = static_cast<KeyCode>(value);
  return Engine::KeyCodeName(key).empty() ? KeyCode::None : key;
}

}  // namespace

namespace Bindings {

int32_t Velmora_Engine_Input_get_touchCount() { return Input::touchCount(); }
// Copies one touch out through four pointers. On false none of them has been written, so the
// caller must look at the result before using the values.
bool Velmora_Engine_Input_TouchAt(int32_t index, int32_t* fingerId, Engine::Vector2* position, Engine::Vector2* delta,
                                  int32_t* phase) {
  // With two touches, indices 0 and 1 pass, while -1 and 2 return false before GetTouch is
  // reached.
  if (index < 0 || index >= Input::touchCount()) return false;
  const Engine::Touch& touch = Input::GetTouch(index);
  *fingerId = touch.fingerId;
  *position = touch.position;
  *delta = touch.deltaPosition;
  *phase = static_cast<int32_t>(touch.phase);
  return true;
}
bool Velmora_Engine_Input_get_mousePresent() { return Input::mousePresent(); }
void Velmora_Engine_Input_GetMousePosition(Engine::Vector2* value) { *value = Input::mousePosition(); }
void Velmora_Engine_Input_GetMouseScrollDelta(Engine::Vector2* value) { *value = Input::mouseScrollDelta(); }
bool Velmora_Engine_Input_GetMouseButton(int32_t button) { return Input::GetMouseButton(button); }
bool Velmora_Engine_Input_GetMouseButtonDown(int32_t button) { return Input::GetMouseButtonDown(button); }
bool Velmora_Engine_Input_GetMouseButtonUp(int32_t button) { return Input::GetMouseButtonUp(button); }
float Velmora_Engine_Input_GetAxis(MonoObject* axisName) {
  return Input::GetAxis(Engine::ScriptObject::ReadString(axisName));
}
// The script's number goes through Key first, as in the two queries below, so a number that is no
// key code asks about None and the answer is false.
bool Velmora_Engine_Input_GetKey(int32_t key) { return Input::GetKey(Key(key)); }
bool Velmora_Engine_Input_GetKeyDown(int32_t key) { return Input::GetKeyDown(Key(key)); }
bool Velmora_Engine_Input_GetKeyUp(int32_t key) { return Input::GetKeyUp(Key(key)); }
bool Velmora_Engine_Input_get_anyKey() { return Input::anyKey(); }
bool Velmora_Engine_Input_get_anyKeyDown() { return Input::anyKeyDown(); }
// The host's text is turned into a new script string on each call.
MonoObject* Velmora_Engine_Input_get_inputString() { return Engine::ScriptObject::NewString(Input::inputString()); }

bool Velmora_Engine_Gyroscope_GetEnabled() { return Input::gyro().enabled; }
// Switching goes through SetGyroEnabled and not through the enabled field that the getter reads,
// so that Input itself carries out the change.
void Velmora_Engine_Gyroscope_SetEnabled(bool value) { Input::SetGyroEnabled(value); }
void Velmora_Engine_Gyroscope_GetAttitude(Engine::Quaternion* value) { *value = Input::gyro().attitude; }
void Velmora_Engine_Gyroscope_GetRotationRate(Engine::Vector3* value) { *value = Input::gyro().rotationRate; }

}  // namespace Bindings
