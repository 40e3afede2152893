/*
 * Edits a line of UTF-8 text while it has the focus. Update turns typed characters and key presses
 * into a changed copy of the text and hands it to Change, which cuts, stores and reports it. The
 * caret counts characters, so it is turned into a byte offset before the string is touched. Clicks
 * and selection take the focus; deselection, disabling and Return give it up through
 * DeactivateInputField.
 */
#include "engine/ui/InputField.h"

#include <algorithm>

#include "engine/input/Input.h"
#include "engine/scene/TypeRegistry.h"
#include "engine/ui/EventSystem.h"

namespace Engine {

namespace {

// UTF-8 continuation bytes have the form 10xxxxxx. Counting the other bytes counts characters: "é"
// (C3 A9) is one.
bool Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

int Characters(const std::string& text) {
  return static_cast<int>(std::count_if(text.begin(), text.end(), [](char c) { return !Continuation(c); }));
}

// The byte offset of character `index` (clamped to the end).
size_t ByteOf(const std::string& text, int index) {
  size_t at = 0;
  // `seen` rises only on lead bytes: in "aéb", index 2 passes over A9 and gives byte 3.
  for (int seen = 0; at < text.size(); ++at)
    if (!Continuation(text[at]) && seen++ == index) return at;
  return text.size();
}

std::string FirstCharacters(const std::string& text, int count) { return text.substr(0, ByteOf(text, count)); }

}  // namespace

void InputField::Bind(TypeBinder<InputField>& type) {
  type.Field("text", &InputField::text_)
      .Field("characterLimit", &InputField::characterLimit)
      .Field("interactable", &InputField::interactable)
      .Field("onValueChanged", &InputField::onValueChanged)
      .Field("onEndEdit", &InputField::onEndEdit)
      .Field("onSubmit", &InputField::onSubmit);
  type.Method("ActivateInputField", &InputField::ActivateInputField);
  type.Method("DeactivateInputField", &InputField::DeactivateInputField);
}

int InputField::length() const { return Characters(text_); }

void InputField::Change(std::string text, bool notify) {
  if (characterLimit > 0 && Characters(text) > characterLimit) text = FirstCharacters(text, characterLimit);
  if (text == text_) return;
  text_ = std::move(text);
  // Done before the event, so a handler finds the caret within the new text.
  caret_ = std::clamp(caret_, 0, length());
  if (notify) onValueChanged.Invoke();
}

void InputField::SetText(std::string text) { Change(std::move(text), true); }
void InputField::SetTextWithoutNotify(std::string text) { Change(std::move(text), false); }
void InputField::SetCaretPosition(int position) { caret_ = std::clamp(position, 0, length()); }

void InputField::ActivateInputField() {
  // When already focused, a further click or select leaves the caret where it is.
  if (!interactable || !isActiveAndEnabled() || focused_) return;
  focused_ = true;
  keyboardVisible_ = true;
  caret_ = length();
}

void InputField::DeactivateInputField() {
  // Return, deselecting and disabling can follow one another; this guard lets onEndEdit run once
  // per edit.
  if (!focused_) return;
  focused_ = false;
  keyboardVisible_ = false;
  onEndEdit.Invoke();
}

void InputField::OnPointerClick(PointerEventData&) { ActivateInputField(); }
void InputField::OnSelect(PointerEventData&) { ActivateInputField(); }
void InputField::OnDeselect(PointerEventData&) { DeactivateInputField(); }

void InputField::OnDisable() { DeactivateInputField(); }

void InputField::Update() {
  if (!focused_) return;
  if (!Input::inputString().empty()) {
    std::string typed;
    for (char c : Input::inputString())
      if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) typed += c;  // control characters are keys, not text
    // Cut to the room left before inserting; leaving it to Change would drop existing characters
    // from the end instead. With a limit of 5 and 4 characters present, typing "xy" inserts "x".
    if (characterLimit > 0) typed = FirstCharacters(typed, std::max(0, characterLimit - length()));
    if (!typed.empty()) {
      std::string changed = text_;
      changed.insert(ByteOf(changed, caret_), typed);
      // Moved before Change, whose event handler then sees the caret after the typed text.
      caret_ += Characters(typed);
      Change(std::move(changed), true);
    }
  }
  if (Input::GetKeyDown(KeyCode::Backspace) && caret_ > 0) {
    std::string changed = text_;
    const size_t from = ByteOf(changed, caret_ - 1);
    // Erases from one character's start to the next one's, so a multi-byte character goes whole.
    changed.erase(from, ByteOf(changed, caret_) - from);
    --caret_;
    Change(std::move(changed), true);
  }
  if (Input::GetKeyDown(KeyCode::Delete) && caret_ < length()) {
    std::string changed = text_;
    const size_t from = ByteOf(changed, caret_);
    changed.erase(from, ByteOf(changed, caret_ + 1) - from);
    Change(std::move(changed), true);
  }
  if (Input::GetKeyDown(KeyCode::LeftArrow)) SetCaretPosition(caret_ - 1);
  if (Input::GetKeyDown(KeyCode::RightArrow)) SetCaretPosition(caret_ + 1);
  if (Input::GetKeyDown(KeyCode::Home)) SetCaretPosition(0);
  if (Input::GetKeyDown(KeyCode::End)) SetCaretPosition(length());
  if (Input::GetKeyDown(KeyCode::Return)) {
    onSubmit.Invoke();
    // Submitting ends the edit; the field stays selected until something else is pressed.
    DeactivateInputField();
  }
}

}  // namespace Engine
