// The widgets and the easter egg in the script API (managed/UI/*.cs,
// managed/Support/Egg.cs, managed/Core/Stamp.cs). A check group's controller
// is reached through the controller bindings (ViewBindings.cpp).
#include <memory>
#include <string>

#include "ScriptBindings.g.h"
#include "bridge/ScriptApi.h"
#include "engine/assets/AssetStore.h"
#include "engine/render/Texture2D.h"
#include "engine/script/ScriptObject.h"
#include "support/Egg.h"
#include "support/Stamp.h"
#include "ui/Button.h"
#include "ui/Check.h"
#include "ui/CheckGroup.h"
#include "ui/ClickPlay.h"

using Engine::ScriptObject;
using Velmora::ScriptApi::LiveOrRaise;
using Velmora::ScriptApi::NewOptionalString;
using Velmora::ScriptApi::Unwrap;
using Velmora::ScriptApi::WrapRaw;

namespace {

// A reference field set from a wrapper: null clears it; a destroyed object raises and changes nothing.
template <class T>
void SetRef(Engine::Ref<T>& field, MonoObject* value, const char* what) {
  // A null object alone is ambiguous, since both a null value and a destroyed one produce it. The
  // flag tells them apart: for null it is true and the field is cleared, for a destroyed object it
  // is false and the field keeps its old reference.
  bool ok = false;
  T* object = Velmora::ScriptApi::OptionalLiveOrRaise<T>(value, what, ok);
  if (ok) field = object;
}

// The caption members are the same on a button and a check.
template <class Widget>
MonoObject* CaptionText(MonoObject* self, const char* what) {
  auto* widget = LiveOrRaise<Widget>(self, what);
  // A widget without a caption text gives the script null, kept apart from an empty string.
  return widget ? NewOptionalString(widget->Text()) : nullptr;
}
// Works for a widget type that has a SetText taking a string; the name passed as what is used for
// the error when the widget is gone.
template <class Widget>
void SetCaptionText(MonoObject* self, MonoObject* value, const char* what) {
  // Null is written as an empty caption, so SetText always receives a string.
  if (auto* widget = LiveOrRaise<Widget>(self, what)) widget->SetText(value ? ScriptObject::ReadString(value) : "");
}

}  // namespace

namespace Bindings {

// --- Button and Check ---------------------------------------------------------------

MonoObject* Velmora_UI_Button_get_Text(MonoObject* self) { return CaptionText<Velmora::UI::Button>(self, "Button"); }
void Velmora_UI_Button_set_Text(MonoObject* self, MonoObject* value) {
  SetCaptionText<Velmora::UI::Button>(self, value, "Button");
}
MonoObject* Velmora_UI_Button_get_textField(MonoObject* self) {
  auto* button = LiveOrRaise<Velmora::UI::Button>(self, "Button");
  // Reads the stored reference as it stands, whereas GetTextField below asks the button's own
  // method, so the two need not give the same answer.
  return button ? WrapRaw(button->textField.get()) : nullptr;
}
void Velmora_UI_Button_set_textField(MonoObject* self, MonoObject* value) {
  // The button is checked before the value. If the button is gone the value is not looked at, so
  // one call raises at most one error.
  if (auto* button = LiveOrRaise<Velmora::UI::Button>(self, "Button"))
    SetRef<Engine::Text>(button->textField, value, "Text");
}
MonoObject* Velmora_UI_Button_GetTextField(MonoObject* self) {
  auto* button = LiveOrRaise<Velmora::UI::Button>(self, "Button");
  return button ? WrapRaw(button->GetTextField()) : nullptr;
}

MonoObject* Velmora_UI_Check_get_Text(MonoObject* self) { return CaptionText<Velmora::UI::Check>(self, "Check"); }
void Velmora_UI_Check_set_Text(MonoObject* self, MonoObject* value) {
  SetCaptionText<Velmora::UI::Check>(self, value, "Check");
}
MonoObject* Velmora_UI_Check_get_textField(MonoObject* self) {
  auto* check = LiveOrRaise<Velmora::UI::Check>(self, "Check");
  // As on the button, this is the plain field; the widget's own lookup is reached through
  // GetTextField.
  return check ? WrapRaw(check->textField.get()) : nullptr;
}
void Velmora_UI_Check_set_textField(MonoObject* self, MonoObject* value) {
  // A null value clears the field, while a destroyed Text raises and leaves the present one in
  // place.
  if (auto* check = LiveOrRaise<Velmora::UI::Check>(self, "Check"))
    SetRef<Engine::Text>(check->textField, value, "Text");
}
MonoObject* Velmora_UI_Check_GetTextField(MonoObject* self) {
  auto* check = LiveOrRaise<Velmora::UI::Check>(self, "Check");
  return check ? WrapRaw(check->GetTextField()) : nullptr;
}

// --- CheckGroup ------------------------------------------------------------------------

bool Velmora_UI_CheckGroup_get_chooseOne(MonoObject* self) {
  auto* group = LiveOrRaise<Velmora::UI::CheckGroup>(self, "CheckGroup");
  // False may mean that the flag is off or that the group is gone; only the second raises an
  // error.
  return group && group->chooseOne;
}
void Velmora_UI_CheckGroup_set_chooseOne(MonoObject* self, bool value) {
  // Only the flag is written; this binding does not touch the selection.
  if (auto* group = LiveOrRaise<Velmora::UI::CheckGroup>(self, "CheckGroup")) group->chooseOne = value;
}
int32_t Velmora_UI_CheckGroup_get_SelectedIndex(MonoObject* self) {
  auto* group = LiveOrRaise<Velmora::UI::CheckGroup>(self, "CheckGroup");
  // A dead group answers -1, because 0 would name the first check.
  return group ? group->SelectedIndex() : -1;
}
void Velmora_UI_CheckGroup_set_SelectedIndex(MonoObject* self, int32_t value) {
  // Goes through the group's method and not a field, and the index is handed over as it comes,
  // negative values included.
  if (auto* group = LiveOrRaise<Velmora::UI::CheckGroup>(self, "CheckGroup")) group->SetSelectedIndex(value);
}

// --- ClickPlay -----------------------------------------------------------------------------

MonoObject* Velmora_UI_ClickPlay_get_target(MonoObject* self) {
  auto* play = LiveOrRaise<Velmora::UI::ClickPlay>(self, "ClickPlay");
  // A target that is unset or has been destroyed since reaches the script as null, and no error is
  // raised for it.
  return play ? WrapRaw(play->target.get()) : nullptr;
}
void Velmora_UI_ClickPlay_set_target(MonoObject* self, MonoObject* value) {
  if (auto* play = LiveOrRaise<Velmora::UI::ClickPlay>(self, "ClickPlay"))
    SetRef<Engine::SceneObject>(play->target, value, "SceneObject");
}
MonoObject* Velmora_UI_ClickPlay_get_skeleton(MonoObject* self) {
  auto* play = LiveOrRaise<Velmora::UI::ClickPlay>(self, "ClickPlay");
  return play ? WrapRaw(play->skeleton.get()) : nullptr;
}
void Velmora_UI_ClickPlay_set_skeleton(MonoObject* self, MonoObject* value) {
  // The same rule as for target: the component must be live first, then null clears the reference
  // and a destroyed skeleton changes nothing.
  if (auto* play = LiveOrRaise<Velmora::UI::ClickPlay>(self, "ClickPlay"))
    SetRef<Engine::SkeletonGraphic>(play->skeleton, value, "SkeletonGraphic");
}

// --- Egg and Stamp -----------------------------------------------------------------------

int32_t Velmora_Support_Egg_get_requestClick(MonoObject* self) {
  auto* egg = LiveOrRaise<Velmora::Support::Egg>(self, "Egg");
  // The 0 for a dead egg comes with an error raised in the script, so it is not mistaken for a
  // stored count of 0.
  return egg ? egg->requestClick : 0;
}
void Velmora_Support_Egg_set_requestClick(MonoObject* self, int32_t value) {
  if (auto* egg = LiveOrRaise<Velmora::Support::Egg>(self, "Egg")) egg->requestClick = value;
}
float Velmora_Support_Egg_get_requestInterval(MonoObject* self) {
  auto* egg = LiveOrRaise<Velmora::Support::Egg>(self, "Egg");
  return egg ? egg->requestInterval : 0;
}
void Velmora_Support_Egg_set_requestInterval(MonoObject* self, float value) {
  if (auto* egg = LiveOrRaise<Velmora::Support::Egg>(self, "Egg")) egg->requestInterval = value;
}

MonoObject* Velmora_Core_Stamp_Load() {
  std::shared_ptr<Engine::Texture2D> picture = Velmora::Support::Stamp::Load();
  // Having no picture to load is a normal result: the script gets null without an error, and
  // nothing is registered.
  if (!picture) return nullptr;
  Engine::AssetStore::Register(picture);  // the script holds it by id
  // Wrapping takes a raw pointer and the local shared pointer ends with this function, so the
  // registration above has to come first.
  return WrapRaw(picture.get());
}

}  // namespace Bindings
