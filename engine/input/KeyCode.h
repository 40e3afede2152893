#pragma once
// The engine's key codes: the keys of a keyboard or a device's buttons (the
// Android back button is Escape), each with one name ("Space", "A", "Alpha1",
// "Escape", "LeftArrow", "F1", "Mouse0"). `None` (0) is no key.
//
// Scene fields of type KeyCode take the name or the number; a name the engine
// does not know is an error when the file is read, never a key that silently
// never goes down.

#include <optional>
#include <string_view>

#include "engine/scene/FieldTraits.h"

namespace Engine {

enum class KeyCode : int32_t {
  None = 0,
  Backspace = 8,
  Tab = 9,
  Return = 13,
  Pause = 19,
  Escape = 27,
  Space = 32,
  Alpha0 = 48, Alpha1, Alpha2, Alpha3, Alpha4, Alpha5, Alpha6, Alpha7, Alpha8, Alpha9,
  A = 97, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  Delete = 127,
  UpArrow = 273, DownArrow, RightArrow, LeftArrow,
  Insert = 277, Home, End, PageUp, PageDown,
  F1 = 282, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  RightShift = 303, LeftShift, RightControl, LeftControl, RightAlt, LeftAlt,
  Menu = 319,
  Mouse0 = 323, Mouse1, Mouse2,
};

// The key's name; "" for a value that is no key code.
std::string_view KeyCodeName(KeyCode key);
// The key of a name (exact letter case); nullopt for a name the engine does not know.
std::optional<KeyCode> KeyCodeFromName(std::string_view name);

template <>
struct FieldTraits<KeyCode> {
  static std::string Kind() { return "key code"; }
  static FieldError Read(const nlohmann::json& j, KeyCode& v, const FieldContext&);
  static void Copy(const KeyCode& from, KeyCode& to, const CloneMap&) { to = from; }
};

}  // namespace Engine
