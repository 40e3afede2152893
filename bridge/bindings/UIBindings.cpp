// The engine's user-interface elements in the script API (managed/Engine/UI.cs).
// Assets an element shows are shared with the asset store: the script holds
// them by id, so only registered assets can be set, and assets read back are
// registered like every asset handed to the script.
#include <memory>
#include <string>

#include "ScriptBindings.g.h"
#include "base/Chief.h"
#include "bridge/ScriptApi.h"
#include "bridge/ScriptCallback.h"
#include "bridge/bindings/ScriptListeners.h"
#include "bridge/bindings/SharedAssets.h"
#include "engine/assets/AssetStore.h"
#include "engine/assets/Font.h"
#include "engine/assets/Sprite.h"
#include "engine/render/Texture2D.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Image.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"

using Engine::ScriptObject;
using Velmora::ScriptApi::HandAsset;
using Velmora::ScriptApi::LiveOrRaise;
using Velmora::ScriptApi::SharedAsset;
using Velmora::ScriptApi::ScriptListeners;

namespace {

// The event half of the key for click records. The add, list and remove bindings share it, so that
// they all work on the same list.
constexpr const char* kClick = "onClick";

}  // namespace

namespace Bindings {

// --- Graphic ----------------------------------------------------------------------

void Velmora_Engine_UI_Graphic_GetColor(MonoObject* self, Engine::Color* value) {
  // The colour is returned through the pointer, which is written in either case: a graphic that is
  // not live gives a default Color, so the caller never reads a value left unset.
  auto* graphic = LiveOrRaise<Engine::Graphic>(self, "Graphic");
  *value = graphic ? graphic->color : Engine::Color{};
}
void Velmora_Engine_UI_Graphic_SetColor(MonoObject* self, Engine::Color* value) {
  // The colour is read through the pointer only once the graphic is known to be live; otherwise
  // nothing is stored.
  if (auto* graphic = LiveOrRaise<Engine::Graphic>(self, "Graphic")) graphic->color = *value;
}

// --- Text -------------------------------------------------------------------------

MonoObject* Velmora_Engine_UI_Text_get_text(MonoObject* self) {
  auto* text = LiveOrRaise<Engine::Text>(self, "Text");
  // Null means that the element is not live. A live one gives a managed string made from the text
  // at this moment, so later changes do not show in it.
  return text ? ScriptObject::NewString(text->text) : nullptr;
}
void Velmora_Engine_UI_Text_set_text(MonoObject* self, MonoObject* value) {
  if (auto* text = LiveOrRaise<Engine::Text>(self, "Text")) text->text = ScriptObject::ReadString(value);
}
int32_t Velmora_Engine_UI_Text_get_fontSize(MonoObject* self) {
  auto* text = LiveOrRaise<Engine::Text>(self, "Text");
  return text ? text->fontSize : 0;
}
void Velmora_Engine_UI_Text_set_fontSize(MonoObject* self, int32_t value) {
  if (auto* text = LiveOrRaise<Engine::Text>(self, "Text")) text->fontSize = value;
}
MonoObject* Velmora_Engine_UI_Text_get_font(MonoObject* self) {
  auto* text = LiveOrRaise<Engine::Text>(self, "Text");
  // The font is registered with the asset store on its way out, which is what lets the script set
  // it on another text later. A text without a font gives null.
  return text ? HandAsset(text->font) : nullptr;
}
void Velmora_Engine_UI_Text_set_font(MonoObject* self, MonoObject* value) {
  auto* text = LiveOrRaise<Engine::Text>(self, "Text");
  // False until SharedAsset has accepted the font, and SharedAsset is not called for a text that
  // is not live. So ok being true also means that text can be used below.
  bool ok = false;
  auto font = text ? SharedAsset<Engine::Font>(value, "Font", ok) : nullptr;
  // Null from the script clears the font, while a destroyed or unregistered one leaves the old
  // font in place.
  if (ok) text->font = std::move(font);
}

// A text's enumerations arrive as their numbers; one out of range is refused.
template <class E>
void SetTextEnum(MonoObject* self, int32_t value, int32_t last, const char* what, E Engine::Text::*field) {
  // The field is given as a pointer to member, from which E is deduced, so one function serves
  // each enumeration of a text and the cast below always fits the field. The caller gives the
  // highest number allowed.
  auto* text = LiveOrRaise<Engine::Text>(self, "Text");
  if (!text) return;
  // Both ends are allowed, so last must be the enumeration's final value and not its count. For
  // the alignment setter a bad number raises "not a text anchor", the message being put together
  // from what.
  if (value < 0 || value > last)
    return Velmora::ScriptApi::RaiseInScript("System.ArgumentOutOfRangeException", std::string("not ") + what);
  text->*field = static_cast<E>(value);
}
int32_t Velmora_Engine_UI_Text_get_alignment(MonoObject* self) {
  auto* text = LiveOrRaise<Engine::Text>(self, "Text");
  return text ? static_cast<int32_t>(text->alignment) : 0;
}
void Velmora_Engine_UI_Text_set_alignment(MonoObject* self, int32_t value) {
  // The range ends at LowerRight. An anchor added after it in the enumeration would be refused
  // until this argument is changed.
  SetTextEnum(self, value, static_cast<int32_t>(Engine::TextAnchor::LowerRight), "a text anchor", &Engine::Text::alignment);
}
int32_t Velmora_Engine_UI_Text_get_horizontalOverflow(MonoObject* self) {
  auto* text = LiveOrRaise<Engine::Text>(self, "Text");
  return text ? static_cast<int32_t>(text->horizontalOverflow) : 0;
}
void Velmora_Engine_UI_Text_set_horizontalOverflow(MonoObject* self, int32_t value) {
  // Overflow serves as the highest number allowed, so the horizontal modes must keep it last; the
  // vertical setter relies on the same order in its own enumeration.
  SetTextEnum(self, value, static_cast<int32_t>(Engine::HorizontalWrapMode::Overflow), "a horizontal wrap mode",
              &Engine::Text::horizontalOverflow);
}
int32_t Velmora_Engine_UI_Text_get_verticalOverflow(MonoObject* self) {
  auto* text = LiveOrRaise<Engine::Text>(self, "Text");
  return text ? static_cast<int32_t>(text->verticalOverflow) : 0;
}
void Velmora_Engine_UI_Text_set_verticalOverflow(MonoObject* self, int32_t value) {
  SetTextEnum(self, value, static_cast<int32_t>(Engine::VerticalWrapMode::Overflow), "a vertical wrap mode",
              &Engine::Text::verticalOverflow);
}
bool Velmora_Engine_UI_Text_get_resizeTextForBestFit(MonoObject* self) {
  auto* text = LiveOrRaise<Engine::Text>(self, "Text");
  // False stands both for a text that is not live and for one with best fit switched off.
  return text && text->resizeTextForBestFit;
}
void Velmora_Engine_UI_Text_set_resizeTextForBestFit(MonoObject* self, bool value) {
  if (auto* text = LiveOrRaise<Engine::Text>(self, "Text")) text->resizeTextForBestFit = value;
}
int32_t Velmora_Engine_UI_Text_get_resizeTextMinSize(MonoObject* self) {
  auto* text = LiveOrRaise<Engine::Text>(self, "Text");
  // The smallest and largest sizes are separate fields, passed on as they are. Neither setter
  // compares its value with the other size.
  return text ? text->resizeTextMinSize : 0;
}
void Velmora_Engine_UI_Text_set_resizeTextMinSize(MonoObject* self, int32_t value) {
  if (auto* text = LiveOrRaise<Engine::Text>(self, "Text")) text->resizeTextMinSize = value;
}
int32_t Velmora_Engine_UI_Text_get_resizeTextMaxSize(MonoObject* self) {
  auto* text = LiveOrRaise<Engine::Text>(self, "Text");
  return text ? text->resizeTextMaxSize : 0;
}
void Velmora_Engine_UI_Text_set_resizeTextMaxSize(MonoObject* self, int32_t value) {
  if (auto* text = LiveOrRaise<Engine::Text>(self, "Text")) text->resizeTextMaxSize = value;
}
float Velmora_Engine_UI_Text_get_lineSpacing(MonoObject* self) {
  auto* text = LiveOrRaise<Engine::Text>(self, "Text");
  return text ? text->lineSpacing : 0;
}
void Velmora_Engine_UI_Text_set_lineSpacing(MonoObject* self, float value) {
  if (auto* text = LiveOrRaise<Engine::Text>(self, "Text")) text->lineSpacing = value;
}
float Velmora_Engine_UI_Text_get_preferredWidth(MonoObject* self) {
  auto* text = LiveOrRaise<Engine::Text>(self, "Text");
  // The preferred width and height come from methods of the text and not from stored fields, and
  // they have no setter here.
  return text ? text->preferredWidth() : 0;
}
float Velmora_Engine_UI_Text_get_preferredHeight(MonoObject* self) {
  auto* text = LiveOrRaise<Engine::Text>(self, "Text");
  return text ? text->preferredHeight() : 0;
}

// --- Image and RawImage --------------------------------------------------------------

MonoObject* Velmora_Engine_UI_Image_get_sprite(MonoObject* self) {
  auto* image = LiveOrRaise<Engine::Image>(self, "Image");
  // Registers the sprite with the store before wrapping it, as the font getter does, so that it
  // can be set on another image by the script.
  return image ? HandAsset(image->sprite) : nullptr;
}
void Velmora_Engine_UI_Image_set_sprite(MonoObject* self, MonoObject* value) {
  auto* image = LiveOrRaise<Engine::Image>(self, "Image");
  // Stays false when the image is not live, since the sprite is then not looked up; the assignment
  // below depends on that.
  bool ok = false;
  auto sprite = image ? SharedAsset<Engine::Sprite>(value, "Sprite", ok) : nullptr;
  // The image becomes one of the sprite's shared owners and lets go of its former one. On a
  // refused sprite the image is left unchanged.
  if (ok) image->sprite = std::move(sprite);
}
MonoObject* Velmora_Engine_UI_RawImage_get_texture(MonoObject* self) {
  auto* image = LiveOrRaise<Engine::RawImage>(self, "RawImage");
  return image ? HandAsset(image->texture) : nullptr;
}
void Velmora_Engine_UI_RawImage_set_texture(MonoObject* self, MonoObject* value) {
  auto* image = LiveOrRaise<Engine::RawImage>(self, "RawImage");
  // The same order as for a sprite: first the live element, then the asset, and the field is
  // written only when both were accepted.
  bool ok = false;
  auto texture = image ? SharedAsset<Engine::Texture2D>(value, "Texture2D", ok) : nullptr;
  if (ok) image->texture = std::move(texture);
}

// --- Slider -------------------------------------------------------------------------

float Velmora_Engine_UI_Slider_get_value(MonoObject* self) {
  auto* slider = LiveOrRaise<Engine::Slider>(self, "Slider");
  return slider ? slider->value() : 0;
}
void Velmora_Engine_UI_Slider_set_value(MonoObject* self, float value) {
  // Goes through the slider's own method and not a plain field, unlike most setters here. A script
  // that wants no notification uses the binding below.
  if (auto* slider = LiveOrRaise<Engine::Slider>(self, "Slider")) slider->SetValue(value);
}
void Velmora_Engine_UI_Slider_SetValueWithoutNotify(MonoObject* self, float value) {
  if (auto* slider = LiveOrRaise<Engine::Slider>(self, "Slider")) slider->SetValueWithoutNotify(value);
}

// --- Button and its click listeners -----------------------------------------------------

bool Velmora_Engine_UI_Button_get_interactable(MonoObject* self) {
  auto* button = LiveOrRaise<Engine::Button>(self, "Button");
  return button && button->interactable;
}
void Velmora_Engine_UI_Button_set_interactable(MonoObject* self, bool value) {
  if (auto* button = LiveOrRaise<Engine::Button>(self, "Button")) button->interactable = value;
}
bool Velmora_Engine_UI_Button_Press(MonoObject* self) {
  auto* button = LiveOrRaise<Engine::Button>(self, "Button");
  // False covers a button that is not live as well as a press that the button itself reports as
  // not done.
  return button && button->Press();
}

void Velmora_Engine_UI_ButtonClickedEvent_AddClickListener(MonoObject* button, MonoObject* call) {
  auto* target = LiveOrRaise<Engine::Button>(button, "Button");
  if (!target) return;
  // Subscribed first because the lambda below must capture the record. The id is filled in once
  // AddListener has returned it, and RemoveClickListenerAt needs that id to find the engine's
  // listener.
  auto listener = ScriptListeners::Subscribe(target->GetInstanceID(), kClick, call);
  // The callback does the calling, while the record keeps the delegate for ClickListeners. Both
  // are made from the same delegate, so what is listed is what is run.
  auto callback = Velmora::ScriptCallback<void()>(call);
  // The listener function owns the record: both go when the button does.
  listener->id = target->onClick.AddListener([listener, callback] { Velmora::Chief::Invoke(callback); });
}
MonoObject* Velmora_Engine_UI_ButtonClickedEvent_ClickListeners(MonoObject* button) {
  auto* target = LiveOrRaise<Engine::Button>(button, "Button");
  // Lists only what was added through AddClickListener, in that order; listeners put on the button
  // by engine code have no record. The positions are those RemoveClickListenerAt takes.
  return target ? ScriptListeners::Delegates(target->GetInstanceID(), kClick) : nullptr;
}
void Velmora_Engine_UI_ButtonClickedEvent_RemoveClickListenerAt(MonoObject* button, int32_t index) {
  auto* target = LiveOrRaise<Engine::Button>(button, "Button");
  if (!target) return;
  // The index is turned into the engine's id at the time of the call, because positions shift
  // after a removal: with three listeners, removing index 0 makes the former index 1 the new 0. An
  // index outside the list does nothing.
  if (auto id = ScriptListeners::IdAt(target->GetInstanceID(), kClick, index)) target->onClick.RemoveListener(*id);
}
void Velmora_Engine_UI_ButtonClickedEvent_RemoveAllClickListeners(MonoObject* button) {
  // Acts on the button's whole listener list and does not touch the records. Each record leaves
  // the table by itself when the function that owns it is destroyed.
  if (auto* target = LiveOrRaise<Engine::Button>(button, "Button")) target->onClick.RemoveAllListeners();
}
void Velmora_Engine_UI_ButtonClickedEvent_InvokeClick(MonoObject* button) {
  // Runs the listener list directly, without going through Press and without looking at
  // interactable in this binding.
  if (auto* target = LiveOrRaise<Engine::Button>(button, "Button")) target->onClick.Invoke();
}

// --- Canvas -----------------------------------------------------------------------

int32_t Velmora_Engine_UI_Canvas_get_renderMode(MonoObject* self) {
  auto* canvas = LiveOrRaise<Engine::Canvas>(self, "Canvas");
  // A canvas that is not live gives 0, a number the setter also accepts, so the value alone does
  // not show the failure.
  return canvas ? static_cast<int32_t>(canvas->renderMode) : 0;
}
void Velmora_Engine_UI_Canvas_set_renderMode(MonoObject* self, int32_t value) {
  auto* canvas = LiveOrRaise<Engine::Canvas>(self, "Canvas");
  if (!canvas) return;
  // WorldSpace is taken as the last mode, and a number outside 0 to WorldSpace leaves the canvas
  // as it was. A mode added after it needs this bound changed.
  if (value < 0 || value > static_cast<int32_t>(Engine::RenderMode::WorldSpace))
    return Velmora::ScriptApi::RaiseInScript("System.ArgumentOutOfRangeException", "not a render mode");
  canvas->renderMode = static_cast<Engine::RenderMode>(value);
}
float Velmora_Engine_UI_Canvas_get_planeDistance(MonoObject* self) {
  auto* canvas = LiveOrRaise<Engine::Canvas>(self, "Canvas");
  return canvas ? canvas->planeDistance : 0;
}
void Velmora_Engine_UI_Canvas_set_planeDistance(MonoObject* self, float value) {
  if (auto* canvas = LiveOrRaise<Engine::Canvas>(self, "Canvas")) canvas->planeDistance = value;
}
int32_t Velmora_Engine_UI_Canvas_get_sortingOrder(MonoObject* self) {
  auto* canvas = LiveOrRaise<Engine::Canvas>(self, "Canvas");
  return canvas ? canvas->sortingOrder : 0;
}
void Velmora_Engine_UI_Canvas_set_sortingOrder(MonoObject* self, int32_t value) {
  if (auto* canvas = LiveOrRaise<Engine::Canvas>(self, "Canvas")) canvas->sortingOrder = value;
}

}  // namespace Bindings
