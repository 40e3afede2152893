// Triggers and key triggers in the script API (managed/Trigger.cs).
#include <memory>

#include "ScriptBindings.g.h"
#include "bridge/ScriptApi.h"
#include "bridge/bindings/SharedAssets.h"
#include "engine/assets/AudioClip.h"
#include "engine/script/ScriptObject.h"
#include "views/InputTrigger.h"
#include "views/Trigger.h"
#include "views/View.h"

using Engine::ScriptObject;
using Velmora::Trigger;
using Velmora::Support::InputTrigger;
using Velmora::ScriptApi::HandAsset;
using Velmora::ScriptApi::LiveOrRaise;
using Velmora::ScriptApi::OptionalLiveOrRaise;
using Velmora::ScriptApi::SharedAsset;
using Velmora::ScriptApi::WrapRaw;

namespace Bindings {

// The intervals and the default sound are static members of Trigger, so these bindings take no
// wrapper and a value set here is shared by all triggers.
float Velmora_Trigger_get_pressInterval() { return Trigger::pressInterval; }
void Velmora_Trigger_set_pressInterval(float value) { Trigger::pressInterval = value; }
float Velmora_Trigger_get_pressContinuedInterval() { return Trigger::pressContinuedInterval; }
void Velmora_Trigger_set_pressContinuedInterval(float value) { Trigger::pressContinuedInterval = value; }
// Handing the clip out registers it with the asset store, so that the script can pass the same
// clip back to a setter, which accepts registered assets only.
MonoObject* Velmora_Trigger_get_defaultSound() { return HandAsset(Trigger::defaultSound); }
void Velmora_Trigger_set_defaultSound(MonoObject* value) {
  bool ok = false;
  auto clip = SharedAsset<Engine::AudioClip>(value, "AudioClip", ok);
  // Null from the script comes back with ok true and clears the sound. A destroyed or unregistered
  // clip leaves ok false, and the old sound stays.
  if (ok) Trigger::defaultSound = std::move(clip);
}

MonoObject* Velmora_Trigger_get_view(MonoObject* self) {
  auto* trigger = LiveOrRaise<Trigger>(self, "Trigger");
  return trigger ? WrapRaw(trigger->view.get()) : nullptr;
}
void Velmora_Trigger_set_view(MonoObject* self, MonoObject* value) {
  auto* trigger = LiveOrRaise<Trigger>(self, "Trigger");
  // Starts false because the view is not looked up at all when the trigger is not live. The test
  // of ok below then also keeps a null trigger from being used.
  bool ok = false;
  Velmora::View* view = trigger ? OptionalLiveOrRaise<Velmora::View>(value, "View", ok) : nullptr;
  // The test is on ok and not on the view, so a null view that was accepted is stored, while a
  // refused one changes nothing.
  if (ok) trigger->view = view;
}
int32_t Velmora_Trigger_get_type(MonoObject* self) {
  auto* trigger = LiveOrRaise<Trigger>(self, "Trigger");
  // 0 is also a number the setter accepts, so the result alone does not tell a trigger that is not
  // live from one of the first type.
  return trigger ? static_cast<int32_t>(trigger->type) : 0;
}
void Velmora_Trigger_set_type(MonoObject* self, int32_t value) {
  auto* trigger = LiveOrRaise<Trigger>(self, "Trigger");
  if (!trigger) return;
  // The number is checked before the cast, as a cast to the enumeration would let any value
  // through. EventSystems is taken as the last type: one added after it would be refused here and
  // in Fire until both checks are changed.
  if (value < 0 || value > static_cast<int32_t>(Velmora::TriggerType::EventSystems))
    return Velmora::ScriptApi::RaiseInScript("System.ArgumentOutOfRangeException", "not a trigger type");
  trigger->type = static_cast<Velmora::TriggerType>(value);
}
MonoObject* Velmora_Trigger_get_data(MonoObject* self) {
  auto* trigger = LiveOrRaise<Trigger>(self, "Trigger");
  return trigger ? ScriptObject::NewString(trigger->data) : nullptr;
}
void Velmora_Trigger_set_data(MonoObject* self, MonoObject* value) {
  if (auto* trigger = LiveOrRaise<Trigger>(self, "Trigger")) trigger->data = ScriptObject::ReadString(value);
}
MonoObject* Velmora_Trigger_get_sound(MonoObject* self) {
  auto* trigger = LiveOrRaise<Trigger>(self, "Trigger");
  return trigger ? HandAsset(trigger->sound) : nullptr;
}
void Velmora_Trigger_set_sound(MonoObject* self, MonoObject* value) {
  auto* trigger = LiveOrRaise<Trigger>(self, "Trigger");
  bool ok = false;
  // SharedAsset is skipped for a trigger that is not live, so only one error is raised and ok
  // stays false.
  auto clip = trigger ? SharedAsset<Engine::AudioClip>(value, "AudioClip", ok) : nullptr;
  if (ok) trigger->sound = std::move(clip);
}
bool Velmora_Trigger_get_autoFindView(MonoObject* self) {
  auto* trigger = LiveOrRaise<Trigger>(self, "Trigger");
  return trigger && trigger->autoFindView;
}
void Velmora_Trigger_set_autoFindView(MonoObject* self, bool value) {
  if (auto* trigger = LiveOrRaise<Trigger>(self, "Trigger")) trigger->autoFindView = value;
}
bool Velmora_Trigger_get_mute(MonoObject* self) {
  auto* trigger = LiveOrRaise<Trigger>(self, "Trigger");
  return trigger && trigger->mute;
}
void Velmora_Trigger_set_mute(MonoObject* self, bool value) {
  if (auto* trigger = LiveOrRaise<Trigger>(self, "Trigger")) trigger->mute = value;
}
void Velmora_Trigger_Fire(MonoObject* self, int32_t t) {
  auto* trigger = LiveOrRaise<Trigger>(self, "Trigger");
  if (!trigger) return;
  // The type to fire comes from the caller, not from the trigger's own type field, so it needs the
  // same range check as the setter.
  if (t < 0 || t > static_cast<int32_t>(Velmora::TriggerType::EventSystems))
    return Velmora::ScriptApi::RaiseInScript("System.ArgumentOutOfRangeException", "not a trigger type");
  // Neither mute nor the stored type is looked at here; the call goes straight to TriggerEvent
  // with the type given.
  trigger->TriggerEvent(static_cast<Velmora::TriggerType>(t));
}

MonoObject* Velmora_Support_InputTrigger_get_view(MonoObject* self) {
  auto* trigger = LiveOrRaise<InputTrigger>(self, "InputTrigger");
  return trigger ? WrapRaw(trigger->view.get()) : nullptr;
}
void Velmora_Support_InputTrigger_set_view(MonoObject* self, MonoObject* value) {
  auto* trigger = LiveOrRaise<InputTrigger>(self, "InputTrigger");
  // Works as in Trigger's view setter: false until the view has been accepted, which also covers
  // an input trigger that is not live.
  bool ok = false;
  Velmora::View* view = trigger ? OptionalLiveOrRaise<Velmora::View>(value, "View", ok) : nullptr;
  if (ok) trigger->view = view;
}
int32_t Velmora_Support_InputTrigger_get_keyCode(MonoObject* self) {
  auto* trigger = LiveOrRaise<InputTrigger>(self, "InputTrigger");
  return trigger ? static_cast<int32_t>(trigger->keyCode) : 0;
}
void Velmora_Support_InputTrigger_set_keyCode(MonoObject* self, int32_t value) {
  auto* trigger = LiveOrRaise<InputTrigger>(self, "InputTrigger");
  if (!trigger) return;
  const auto key = static_cast<Engine::KeyCode>(value);
  // Key codes are checked by name and not by range, so a number between two known keys is refused
  // as well. None is let through first, whether or not it has a name, so that a script can clear
  // the key.
  if (key != Engine::KeyCode::None && Engine::KeyCodeName(key).empty())
    return Velmora::ScriptApi::RaiseInScript("System.ArgumentOutOfRangeException", "not a key code the engine knows");
  trigger->keyCode = key;
}
bool Velmora_Support_InputTrigger_get_isDown(MonoObject* self) {
  auto* trigger = LiveOrRaise<InputTrigger>(self, "InputTrigger");
  return trigger && trigger->isDown;
}
void Velmora_Support_InputTrigger_set_isDown(MonoObject* self, bool value) {
  // Writes this one flag only: isUp keeps its value, and a script that wants to switch from one to
  // the other has to set both.
  if (auto* trigger = LiveOrRaise<InputTrigger>(self, "InputTrigger")) trigger->isDown = value;
}
bool Velmora_Support_InputTrigger_get_isUp(MonoObject* self) {
  auto* trigger = LiveOrRaise<InputTrigger>(self, "InputTrigger");
  return trigger && trigger->isUp;
}
void Velmora_Support_InputTrigger_set_isUp(MonoObject* self, bool value) {
  if (auto* trigger = LiveOrRaise<InputTrigger>(self, "InputTrigger")) trigger->isUp = value;
}

}  // namespace Bindings
