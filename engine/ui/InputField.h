#pragma once
// An input field: a line of text the player types. Pressing it selects it
// (EventSystem.h) and gives it the focus: the caret goes to the end and, on a
// phone, the on-screen keyboard is asked for (`keyboardVisible`, which a
// platform layer shows and a headless run only reports). While focused, the
// text typed each frame (Input::inputString) goes in at the caret up to
// `characterLimit` characters (0: no limit), Backspace and Delete remove a
// character, the arrows, Home and End move the caret, and Return submits:
// onSubmit, then the focus goes and onEndEdit. Pressing elsewhere deselects it:
// the focus goes and onEndEdit runs. onValueChanged runs on each change of the text.
// Positions count characters (UTF-8 sequences), not bytes.
//
// Scene fields: "text", "characterLimit", "interactable", "onValueChanged",
// "onEndEdit", "onSubmit". Main thread only.

#include <string>

#include "engine/scene/Behaviour.h"
#include "engine/scene/Event.h"
#include "engine/ui/EventHandlers.h"

namespace Engine {

template <class T>
class TypeBinder;

class InputField : public Behaviour, public IPointerClickHandler, public ISelectHandler, public IDeselectHandler {
 public:
  static constexpr const char* kTypeName = "Engine.UI.InputField";
  static void Bind(TypeBinder<InputField>& type);

  const std::string& text() const { return text_; }
  // Sets the text (cut to characterLimit); onValueChanged when it changed. The caret stays within it.
  void SetText(std::string text);
  void SetTextWithoutNotify(std::string text);

  bool isFocused() const { return focused_; }
  bool keyboardVisible() const { return keyboardVisible_; }
  int caretPosition() const { return caret_; }
  void SetCaretPosition(int position);
  // Takes or gives up the focus from code (the second runs onEndEdit).
  void ActivateInputField();
  void DeactivateInputField();

  int characterLimit = 0;
  bool interactable = true;
  Event onValueChanged;
  Event onEndEdit;
  Event onSubmit;

  void OnPointerClick(PointerEventData& eventData) override;
  void OnSelect(PointerEventData& eventData) override;
  void OnDeselect(PointerEventData& eventData) override;

 protected:
  void Update() override;
  void OnDisable() override;

 private:
  void Change(std::string text, bool notify);
  int length() const;
  std::string text_;
  bool focused_ = false;
  bool keyboardVisible_ = false;
  int caret_ = 0;
};

}  // namespace Engine
