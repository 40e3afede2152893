// The toggles, toggle groups, scroll views, input fields and the pointer event
// system in the script API (managed/Engine/UI.cs). Their events reach the
// script through one ControlEvent class, by the control and the event's name.
#include <string>
#include <vector>

#include "ScriptBindings.g.h"
#include "base/Chief.h"
#include "bridge/ScriptApi.h"
#include "bridge/ScriptCallback.h"
#include "bridge/bindings/ScriptListeners.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/InputField.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/ToggleGroup.h"

using Engine::ScriptObject;
using Velmora::ScriptApi::LiveOrRaise;
using Velmora::ScriptApi::ScriptListeners;
using Velmora::ScriptApi::WrapRaw;

namespace {

// The event `name` of a control, or nullptr after raising in the script.
Engine::Event* ControlEventOf(MonoObject* control, MonoObject* name) {
  // Asking for the base class Behaviour lets one lookup serve every kind of control; the casts
  // below sort them out. A destroyed control raises here, so the ArgumentException at the end is
  // left for live controls.
  auto* behaviour = LiveOrRaise<Engine::Behaviour>(control, "control");
  if (!behaviour) return nullptr;
  const std::string event = ScriptObject::ReadString(name);
  // Type and name are tested together, so a mismatch falls through to the next case instead of
  // ending the search. The pointer returned is to a member of the control and is good only while
  // the control lives; callers use it at once and do not keep it.
  if (auto* toggle = dynamic_cast<Engine::Toggle*>(behaviour); toggle && event == "onValueChanged")
    return &toggle->onValueChanged;
  if (auto* scroll = dynamic_cast<Engine::ScrollRect*>(behaviour); scroll && event == "onValueChanged")
    return &scroll->onValueChanged;
  // An input field with a name that matches none of these three also falls through to the raise
  // below.
  if (auto* field = dynamic_cast<Engine::InputField*>(behaviour)) {
    if (event == "onValueChanged") return &field->onValueChanged;
    if (event == "onEndEdit") return &field->onEndEdit;
    if (event == "onSubmit") return &field->onSubmit;
  }
  // For example, "onEndEdit" asked of a Toggle matches no case and ends here, with the name in the
  // message.
  Velmora::ScriptApi::RaiseInScript("System.ArgumentException", "the control has no event " + event);
  return nullptr;
}

// The listener records are kept per object and "<event>" so that each event's delegates stay apart.
std::string ListenerKey(MonoObject* name) { return "control." + ScriptObject::ReadString(name); }

}  // namespace

namespace Bindings {

// --- Graphic --------------------------------------------------------------------

bool Velmora_Engine_UI_Graphic_get_raycastTarget(MonoObject* self) {
  auto* graphic = LiveOrRaise<Engine::Graphic>(self, "Graphic");
  return graphic && graphic->raycastTarget;
}
void Velmora_Engine_UI_Graphic_set_raycastTarget(MonoObject* self, bool value) {
  if (auto* graphic = LiveOrRaise<Engine::Graphic>(self, "Graphic")) graphic->raycastTarget = value;
}

// --- Slider ------------------------------------------------------------------------

bool Velmora_Engine_UI_Slider_get_interactable(MonoObject* self) {
  auto* slider = LiveOrRaise<Engine::Slider>(self, "Slider");
  return slider && slider->interactable;
}
void Velmora_Engine_UI_Slider_set_interactable(MonoObject* self, bool value) {
  if (auto* slider = LiveOrRaise<Engine::Slider>(self, "Slider")) slider->interactable = value;
}

// --- Control events ---------------------------------------------------------------

void Velmora_Engine_UI_ControlEvent_AddControlListener(MonoObject* control, MonoObject* name, MonoObject* call) {
  // The event is looked up before anything is recorded, so a wrong name or a dead control leaves
  // no listener record behind.
  Engine::Event* event = ControlEventOf(control, name);
  if (!event) return;
  // The record must exist before AddListener, since the listener function captures it; its id is
  // filled in afterwards, because only AddListener can supply it. Records are found by instance id
  // and key: for the event "onEndEdit" the key is "control.onEndEdit".
  auto listener = ScriptListeners::Subscribe(Velmora::ScriptApi::InstanceIdOf(control), ListenerKey(name), call);
  // The callback takes no arguments, whatever the event: a listener that wants the new value has
  // to read it from the control.
  auto callback = Velmora::ScriptCallback<void()>(call);
  // The listener function owns the record: both go when the control does.
  listener->id = event->AddListener([listener, callback] { Velmora::Chief::Invoke(callback); });
}
MonoObject* Velmora_Engine_UI_ControlEvent_ControlListeners(MonoObject* control, MonoObject* name) {
  // Called only for its checks and the exception it may raise; the list itself comes from the
  // listener records, not from the event.
  if (!ControlEventOf(control, name)) return nullptr;
  return ScriptListeners::Delegates(Velmora::ScriptApi::InstanceIdOf(control), ListenerKey(name));
}
void Velmora_Engine_UI_ControlEvent_RemoveControlListenerAt(MonoObject* control, MonoObject* name, int32_t index) {
  Engine::Event* event = ControlEventOf(control, name);
  if (!event) return;
  // The index counts within the script's records for this control and event, and IdAt turns it
  // into the id the event knows. When there is no such record the optional is empty and nothing is
  // removed. No record is erased by hand here, because the listener function owns it.
  if (auto id = ScriptListeners::IdAt(Velmora::ScriptApi::InstanceIdOf(control), ListenerKey(name), index))
    event->RemoveListener(*id);
}
void Velmora_Engine_UI_ControlEvent_RemoveAllControlListeners(MonoObject* control, MonoObject* name) {
  // Works on the event itself, without going through the script's records or an index.
  if (Engine::Event* event = ControlEventOf(control, name)) event->RemoveAllListeners();
}
void Velmora_Engine_UI_ControlEvent_InvokeControlEvent(MonoObject* control, MonoObject* name) {
  // Fires the event without touching the control's state, so listeners that read the control find
  // its present value.
  if (Engine::Event* event = ControlEventOf(control, name)) event->Invoke();
}

// --- Toggle and ToggleGroup --------------------------------------------------------

bool Velmora_Engine_UI_Toggle_get_isOn(MonoObject* self) {
  auto* toggle = LiveOrRaise<Engine::Toggle>(self, "Toggle");
  return toggle && toggle->isOn();
}
void Velmora_Engine_UI_Toggle_set_isOn(MonoObject* self, bool value) {
  // The state goes through a method, unlike interactable below, which is written as a plain field;
  // keep it so, or the toggle cannot react to the change.
  if (auto* toggle = LiveOrRaise<Engine::Toggle>(self, "Toggle")) toggle->SetIsOn(value);
}
void Velmora_Engine_UI_Toggle_SetIsOnWithoutNotify(MonoObject* self, bool value) {
  if (auto* toggle = LiveOrRaise<Engine::Toggle>(self, "Toggle")) toggle->SetIsOnWithoutNotify(value);
}
bool Velmora_Engine_UI_Toggle_get_interactable(MonoObject* self) {
  auto* toggle = LiveOrRaise<Engine::Toggle>(self, "Toggle");
  return toggle && toggle->interactable;
}
void Velmora_Engine_UI_Toggle_set_interactable(MonoObject* self, bool value) {
  if (auto* toggle = LiveOrRaise<Engine::Toggle>(self, "Toggle")) toggle->interactable = value;
}
MonoObject* Velmora_Engine_UI_Toggle_get_group(MonoObject* self) {
  auto* toggle = LiveOrRaise<Engine::Toggle>(self, "Toggle");
  // A toggle without a group gives the script null and no exception.
  return toggle ? WrapRaw(toggle->group()) : nullptr;
}
void Velmora_Engine_UI_Toggle_set_group(MonoObject* self, MonoObject* value) {
  // The toggle is checked before the group, so a call with both destroyed raises for the toggle
  // alone.
  auto* toggle = LiveOrRaise<Engine::Toggle>(self, "Toggle");
  if (!toggle) return;
  // Null is a valid value and takes the toggle out of its group, so only a non-null wrapper is
  // checked for a live ToggleGroup.
  auto* group = value ? LiveOrRaise<Engine::ToggleGroup>(value, "ToggleGroup") : nullptr;
  // A destroyed group, or an object that is no ToggleGroup, has raised by now; returning leaves
  // the toggle in its present group instead of treating the bad value as null.
  if (value && !group) return;
  toggle->SetGroup(group);
}

bool Velmora_Engine_UI_ToggleGroup_get_allowSwitchOff(MonoObject* self) {
  auto* group = LiveOrRaise<Engine::ToggleGroup>(self, "ToggleGroup");
  return group && group->allowSwitchOff;
}
void Velmora_Engine_UI_ToggleGroup_set_allowSwitchOff(MonoObject* self, bool value) {
  if (auto* group = LiveOrRaise<Engine::ToggleGroup>(self, "ToggleGroup")) group->allowSwitchOff = value;
}
bool Velmora_Engine_UI_ToggleGroup_AnyTogglesOn(MonoObject* self) {
  auto* group = LiveOrRaise<Engine::ToggleGroup>(self, "ToggleGroup");
  // After a raise this answers false, the same as a group with no toggle on; the exception is what
  // tells them apart.
  return group && group->AnyTogglesOn();
}
MonoObject* Velmora_Engine_UI_ToggleGroup_ActiveToggles(MonoObject* self) {
  auto* group = LiveOrRaise<Engine::ToggleGroup>(self, "ToggleGroup");
  if (!group) return nullptr;
  // The toggles are copied into a vector of base pointers because the array helper takes a span of
  // Object*, and a span of Toggle* does not convert to that.
  std::vector<Engine::Object*> on;
  for (Engine::Toggle* toggle : group->ActiveToggles()) on.push_back(toggle);
  // Naming the element class makes this a Toggle[] in C#; without it the helper would build an
  // object[]. With no toggle on, the result is an array of length zero, not null.
  return Velmora::ScriptApi::NewObjectArrayRaw(Velmora::ScriptApi::ApiClass("Velmora.Engine.UI", "Toggle"), on);
}
void Velmora_Engine_UI_ToggleGroup_SetAllTogglesOff(MonoObject* self) {
  if (auto* group = LiveOrRaise<Engine::ToggleGroup>(self, "ToggleGroup")) group->SetAllTogglesOff();
}

// --- ScrollRect -------------------------------------------------------------------

#define VELMORA_SCROLL_FIELD(Type, field)                                                  \
  Type Velmora_Engine_UI_ScrollRect_get_##field(MonoObject* self) {                        \
    auto* scroll = LiveOrRaise<Engine::ScrollRect>(self, "ScrollRect");                    \
    return scroll ? scroll->field : Type{};                                                \
  }                                                                                        \
  void Velmora_Engine_UI_ScrollRect_set_##field(MonoObject* self, Type value) {            \
    if (auto* scroll = LiveOrRaise<Engine::ScrollRect>(self, "ScrollRect")) scroll->field = value; \
  }
// Each line makes a getter and a setter: this one defines
// Velmora_Engine_UI_ScrollRect_get_horizontal and _set_horizontal. The field name becomes part of
// the function name, so it must match the C# property as well as the ScrollRect member. For a dead
// scroll view the getter raises and returns Type{}, which is false or 0.
VELMORA_SCROLL_FIELD(bool, horizontal)
VELMORA_SCROLL_FIELD(bool, vertical)
VELMORA_SCROLL_FIELD(float, elasticity)
VELMORA_SCROLL_FIELD(bool, inertia)
VELMORA_SCROLL_FIELD(float, decelerationRate)
VELMORA_SCROLL_FIELD(float, scrollSensitivity)
#undef VELMORA_SCROLL_FIELD

int32_t Velmora_Engine_UI_ScrollRect_get_movementType(MonoObject* self) {
  auto* scroll = LiveOrRaise<Engine::ScrollRect>(self, "ScrollRect");
  // The enum crosses the boundary as its number, which ties the C# values to the order of
  // Engine::MovementType.
  return scroll ? static_cast<int32_t>(scroll->movementType) : 0;
}
void Velmora_Engine_UI_ScrollRect_set_movementType(MonoObject* self, int32_t value) {
  auto* scroll = LiveOrRaise<Engine::ScrollRect>(self, "ScrollRect");
  if (!scroll) return;
  // An int from the script can hold any number, so it is checked before the cast. The accepted
  // range is 0 up to Clamped, both included; -1 raises and the old type stays. The test relies on
  // Clamped being the highest value: an enumerator added after it would be refused until this
  // bound is changed.
  if (value < 0 || value > static_cast<int32_t>(Engine::MovementType::Clamped))
    return Velmora::ScriptApi::RaiseInScript("System.ArgumentOutOfRangeException", "not a movement type");
  scroll->movementType = static_cast<Engine::MovementType>(value);
}
MonoObject* Velmora_Engine_UI_ScrollRect_get_content(MonoObject* self) {
  auto* scroll = LiveOrRaise<Engine::ScrollRect>(self, "ScrollRect");
  // An unset content gives a null pointer here, which reaches the script as null.
  return scroll ? WrapRaw(scroll->content.get()) : nullptr;
}
void Velmora_Engine_UI_ScrollRect_set_content(MonoObject* self, MonoObject* value) {
  // Unwrap is used for the value, not LiveOrRaise: null, a destroyed object and a wrapper of
  // something other than a SceneObject all clear the content without an exception. This is more
  // lenient than the setter of Toggle.group.
  if (auto* scroll = LiveOrRaise<Engine::ScrollRect>(self, "ScrollRect"))
    scroll->content = Velmora::ScriptApi::Unwrap<Engine::SceneObject>(value);
}
MonoObject* Velmora_Engine_UI_ScrollRect_get_viewport(MonoObject* self) {
  auto* scroll = LiveOrRaise<Engine::ScrollRect>(self, "ScrollRect");
  return scroll ? WrapRaw(scroll->viewport.get()) : nullptr;
}
void Velmora_Engine_UI_ScrollRect_set_viewport(MonoObject* self, MonoObject* value) {
  // As with content, a value that is not a live SceneObject clears the viewport silently; only a
  // dead scroll view raises.
  if (auto* scroll = LiveOrRaise<Engine::ScrollRect>(self, "ScrollRect"))
    scroll->viewport = Velmora::ScriptApi::Unwrap<Engine::SceneObject>(value);
}
void Velmora_Engine_UI_ScrollRect_GetVelocity(MonoObject* self, Engine::Vector2* value) {
  // The out value is written on both paths, so the script's variable holds a default vector even
  // when the call raises.
  auto* scroll = LiveOrRaise<Engine::ScrollRect>(self, "ScrollRect");
  *value = scroll ? scroll->velocity() : Engine::Vector2{};
}
void Velmora_Engine_UI_ScrollRect_GetNormalizedPosition(MonoObject* self, Engine::Vector2* value) {
  auto* scroll = LiveOrRaise<Engine::ScrollRect>(self, "ScrollRect");
  *value = scroll ? scroll->normalizedPosition() : Engine::Vector2{};
}
void Velmora_Engine_UI_ScrollRect_SetNormalizedPosition(MonoObject* self, Engine::Vector2* value) {
  // The vector comes by pointer only because of how structs cross the boundary; it is read and not
  // written back.
  if (auto* scroll = LiveOrRaise<Engine::ScrollRect>(self, "ScrollRect")) scroll->SetNormalizedPosition(*value);
}
void Velmora_Engine_UI_ScrollRect_SetHorizontal(MonoObject* self, float value) {
  // Passes one axis only, so a script need not read the whole position first to change part of it.
  if (auto* scroll = LiveOrRaise<Engine::ScrollRect>(self, "ScrollRect")) scroll->SetHorizontalNormalizedPosition(value);
}
void Velmora_Engine_UI_ScrollRect_SetVertical(MonoObject* self, float value) {
  if (auto* scroll = LiveOrRaise<Engine::ScrollRect>(self, "ScrollRect")) scroll->SetVerticalNormalizedPosition(value);
}
void Velmora_Engine_UI_ScrollRect_StopMovement(MonoObject* self) {
  if (auto* scroll = LiveOrRaise<Engine::ScrollRect>(self, "ScrollRect")) scroll->StopMovement();
}

// --- InputField -------------------------------------------------------------------

MonoObject* Velmora_Engine_UI_InputField_get_text(MonoObject* self) {
  auto* field = LiveOrRaise<Engine::InputField>(self, "InputField");
  return field ? ScriptObject::NewString(field->text()) : nullptr;
}
void Velmora_Engine_UI_InputField_set_text(MonoObject* self, MonoObject* value) {
  // The managed string is read only after the field is known to be live.
  if (auto* field = LiveOrRaise<Engine::InputField>(self, "InputField")) field->SetText(ScriptObject::ReadString(value));
}
int32_t Velmora_Engine_UI_InputField_get_characterLimit(MonoObject* self) {
  auto* field = LiveOrRaise<Engine::InputField>(self, "InputField");
  return field ? field->characterLimit : 0;
}
void Velmora_Engine_UI_InputField_set_characterLimit(MonoObject* self, int32_t value) {
  // Negative limits are stored as 0, so -5 reads back as 0 and the script cannot put a negative
  // number in the field.
  if (auto* field = LiveOrRaise<Engine::InputField>(self, "InputField")) field->characterLimit = value < 0 ? 0 : value;
}
bool Velmora_Engine_UI_InputField_get_interactable(MonoObject* self) {
  auto* field = LiveOrRaise<Engine::InputField>(self, "InputField");
  return field && field->interactable;
}
void Velmora_Engine_UI_InputField_set_interactable(MonoObject* self, bool value) {
  if (auto* field = LiveOrRaise<Engine::InputField>(self, "InputField")) field->interactable = value;
}
bool Velmora_Engine_UI_InputField_get_isFocused(MonoObject* self) {
  auto* field = LiveOrRaise<Engine::InputField>(self, "InputField");
  // Focus has no setter among these bindings; a script changes it through ActivateInputField and
  // DeactivateInputField.
  return field && field->isFocused();
}
bool Velmora_Engine_UI_InputField_get_keyboardVisible(MonoObject* self) {
  auto* field = LiveOrRaise<Engine::InputField>(self, "InputField");
  return field && field->keyboardVisible();
}
int32_t Velmora_Engine_UI_InputField_get_caretPosition(MonoObject* self) {
  auto* field = LiveOrRaise<Engine::InputField>(self, "InputField");
  // 0 is a real caret position too, so a caller must go by the exception, not by the number, to
  // notice a destroyed field.
  return field ? field->caretPosition() : 0;
}
void Velmora_Engine_UI_InputField_set_caretPosition(MonoObject* self, int32_t value) {
  // The value is passed on as it came, unlike characterLimit; any range rule belongs to
  // SetCaretPosition.
  if (auto* field = LiveOrRaise<Engine::InputField>(self, "InputField")) field->SetCaretPosition(value);
}
void Velmora_Engine_UI_InputField_ActivateInputField(MonoObject* self) {
  if (auto* field = LiveOrRaise<Engine::InputField>(self, "InputField")) field->ActivateInputField();
}
void Velmora_Engine_UI_InputField_DeactivateInputField(MonoObject* self) {
  if (auto* field = LiveOrRaise<Engine::InputField>(self, "InputField")) field->DeactivateInputField();
}

// --- LayoutGroup ------------------------------------------------------------------

float Velmora_Engine_UI_LayoutGroup_get_spacing(MonoObject* self) {
  // The check is a dynamic_cast, so wrappers of classes derived from LayoutGroup are accepted as
  // well.
  auto* group = LiveOrRaise<Engine::LayoutGroup>(self, "LayoutGroup");
  return group ? group->spacing : 0;
}
void Velmora_Engine_UI_LayoutGroup_set_spacing(MonoObject* self, float value) {
  // Only stores the number; this binding does not lay anything out itself, which is what SetLayout
  // is for.
  if (auto* group = LiveOrRaise<Engine::LayoutGroup>(self, "LayoutGroup")) group->spacing = value;
}
bool Velmora_Engine_UI_LayoutGroup_get_fitContent(MonoObject* self) {
  auto* group = LiveOrRaise<Engine::LayoutGroup>(self, "LayoutGroup");
  return group && group->fitContent;
}
void Velmora_Engine_UI_LayoutGroup_set_fitContent(MonoObject* self, bool value) {
  if (auto* group = LiveOrRaise<Engine::LayoutGroup>(self, "LayoutGroup")) group->fitContent = value;
}
void Velmora_Engine_UI_LayoutGroup_SetLayout(MonoObject* self) {
  if (auto* group = LiveOrRaise<Engine::LayoutGroup>(self, "LayoutGroup")) group->SetLayout();
}

// --- EventSystem ------------------------------------------------------------------

float Velmora_Engine_UI_EventSystem_get_pixelDragThreshold() { return Engine::EventSystem::pixelDragThreshold; }
void Velmora_Engine_UI_EventSystem_set_pixelDragThreshold(float value) {
  // The test is written as "value >= 0" because every comparison with NaN is false: 5 stays 5,
  // while -3 and NaN both become 0. Turned round to "value < 0 ? 0 : value" it would let NaN
  // through. The threshold is static, so one setting serves the whole process.
  Engine::EventSystem::pixelDragThreshold = value >= 0 ? value : 0;  // NaN too
}
MonoObject* Velmora_Engine_UI_EventSystem_get_currentSelected() {
  // With nothing selected the script gets null.
  return WrapRaw(Engine::EventSystem::Get().currentSelected());
}
void Velmora_Engine_UI_EventSystem_set_currentSelected(MonoObject* value) {
  // Null, a destroyed object or a wrapper of another type all hand nullptr to SetSelected, without
  // an exception.
  Engine::EventSystem::Get().SetSelected(Velmora::ScriptApi::Unwrap<Engine::SceneObject>(value));
}
MonoObject* Velmora_Engine_UI_EventSystem_RaycastAt(Engine::Vector2* screenPosition) {
  // The raycast result is a temporary that lives until the end of this statement, so the pointer
  // taken from it is used within the same expression. An empty object in the result reaches the
  // script as null.
  return WrapRaw(Engine::EventSystem::Get().Raycast(*screenPosition).object.get());
}

}  // namespace Bindings
