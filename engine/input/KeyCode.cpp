/*
 * Converts key codes to names and back through a single table, and reads them from JSON as either
 * form. The table is built on first use and searched from the front each time. Input scripts look
 * up their key names here too.
 */
#include "engine/input/KeyCode.h"

#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace Engine {

namespace {

// The list is never freed, so the views KeyCodeName returns into its strings stay valid until
// exit.
const std::vector<std::pair<std::string, KeyCode>>& Names() {
  static const auto* names = [] {
    auto* list = new std::vector<std::pair<std::string, KeyCode>>{
        {"None", KeyCode::None},           {"Backspace", KeyCode::Backspace},
        {"Tab", KeyCode::Tab},             {"Return", KeyCode::Return},
        {"Pause", KeyCode::Pause},         {"Escape", KeyCode::Escape},
        {"Space", KeyCode::Space},         {"Delete", KeyCode::Delete},
        {"UpArrow", KeyCode::UpArrow},     {"DownArrow", KeyCode::DownArrow},
        {"RightArrow", KeyCode::RightArrow}, {"LeftArrow", KeyCode::LeftArrow},
        {"Insert", KeyCode::Insert},       {"Home", KeyCode::Home},
        {"End", KeyCode::End},             {"PageUp", KeyCode::PageUp},
        {"PageDown", KeyCode::PageDown},   {"RightShift", KeyCode::RightShift},
        {"LeftShift", KeyCode::LeftShift}, {"RightControl", KeyCode::RightControl},
        {"LeftControl", KeyCode::LeftControl}, {"RightAlt", KeyCode::RightAlt},
        {"LeftAlt", KeyCode::LeftAlt},     {"Menu", KeyCode::Menu},
        {"Mouse0", KeyCode::Mouse0},       {"Mouse1", KeyCode::Mouse1},
        {"Mouse2", KeyCode::Mouse2}};
    // These loops need the digits, letters and function keys to have consecutive values in
    // KeyCode: i = 3 pairs "Alpha3" with Alpha0 + 3.
    for (int i = 0; i <= 9; ++i)
      list->emplace_back("Alpha" + std::to_string(i), static_cast<KeyCode>(static_cast<int>(KeyCode::Alpha0) + i));
    for (int i = 0; i < 26; ++i)
      list->emplace_back(std::string(1, static_cast<char>('A' + i)), static_cast<KeyCode>(static_cast<int>(KeyCode::A) + i));
    // Names count from 1 while offsets count from 0, so i = 11 pairs "F12" with F1 + 11.
    for (int i = 0; i < 12; ++i)
      list->emplace_back("F" + std::to_string(i + 1), static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + i));
    return list;
  }();
  return *names;
}

}  // namespace

// Gives an empty view for a code not in the table, which Read uses to recognise unknown numbers.
std::string_view KeyCodeName(KeyCode key) {
  for (const auto& [name, code] : Names())
    if (code == key) return name;
  return {};
}

// The match is exact, including case. "None" is found like any other name, so a caller that needs
// a real key must test for it.
std::optional<KeyCode> KeyCodeFromName(std::string_view name) {
  for (const auto& [known, code] : Names())
    if (known == name) return code;
  return std::nullopt;
}

// `v` is written only once the value is accepted, so a failed read leaves it as it was.
FieldError FieldTraits<KeyCode>::Read(const nlohmann::json& j, KeyCode& v, const FieldContext&) {
  if (j.is_string()) {
    const std::string name = j.get<std::string>();
    auto key = KeyCodeFromName(name);
    if (!key) return "names no key code the engine knows: \"" + name + "\"";
    v = *key;
    return {};
  }
  if (j.is_number_integer()) {
    const auto key = static_cast<KeyCode>(j.get<int64_t>());
    // The comparison with the original number catches one too large for the enum's type, which the
    // cast could otherwise turn into some valid key. The name lookup then refuses numbers that fit
    // but belong to no listed key.
    if (j.get<int64_t>() != static_cast<int64_t>(key) || (key != KeyCode::None && KeyCodeName(key).empty()))
      return "is no key code the engine knows: " + j.dump();
    v = key;
    return {};
  }
  return "expects a key code's name or number";
}

}  // namespace Engine
