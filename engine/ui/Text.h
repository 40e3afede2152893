#pragma once
// A text label: the text it shows, its size in points and its font.
//
// Scene fields: "text", "fontSize", "color" (the font is set from code; a
// scene file cannot name a font yet).

#include <memory>
#include <string>

#include "engine/ui/Graphic.h"

namespace Engine {

class Font;

class Text : public Graphic {
 public:
  static constexpr const char* kTypeName = "Engine.UI.Text";
  static void Bind(TypeBinder<Text>& type);

  std::string text;
  int fontSize = 14;
  std::shared_ptr<Font> font;  // nullptr: the default font
};

}  // namespace Engine
