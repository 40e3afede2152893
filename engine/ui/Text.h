#pragma once
// A text label: the text it shows and how it is laid out in its rectangle.
// The renderer lays it out through `LayoutText(style(), text, rect)`
// (engine/text/TextLayout.h) and tints it with the graphic's colour.
//
// Scene fields: "text", "fontSize", "color", "alignment" ("UpperLeft" ...
// "LowerRight" or its number 0..8), "horizontalOverflow" ("Wrap",
// "Overflow"), "verticalOverflow" ("Truncate", "Overflow"),
// "resizeTextForBestFit", "resizeTextMinSize", "resizeTextMaxSize",
// "lineSpacing" (the font is set from code; a scene file cannot name a font yet).

#include <memory>
#include <string>

#include "engine/scene/FieldTraits.h"
#include "engine/text/TextLayout.h"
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
  TextAnchor alignment = TextAnchor::UpperLeft;
  HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
  VerticalWrapMode verticalOverflow = VerticalWrapMode::Truncate;
  bool resizeTextForBestFit = false;  // then the size is the largest from min to max that fits
  int resizeTextMinSize = 10;
  int resizeTextMaxSize = 40;
  float lineSpacing = 1;

  // The layout style of these fields.
  TextStyle style() const;
  // What the text needs to show whole at `fontSize`: its widest line
  // unwrapped, and its height wrapped to its rectangle's width (unwrapped
  // without a rectangle). Layout groups size labels with them.
  float preferredWidth() const;
  float preferredHeight() const;
};

template <>
struct FieldTraits<TextAnchor> {
  static std::string Kind() { return "text anchor"; }
  static FieldError Read(const nlohmann::json& j, TextAnchor& v, const FieldContext&);
  static void Copy(const TextAnchor& from, TextAnchor& to, const CloneMap&) { to = from; }
};
template <>
struct FieldTraits<HorizontalWrapMode> {
  static std::string Kind() { return "horizontal wrap mode"; }
  static FieldError Read(const nlohmann::json& j, HorizontalWrapMode& v, const FieldContext&);
  static void Copy(const HorizontalWrapMode& from, HorizontalWrapMode& to, const CloneMap&) { to = from; }
};
template <>
struct FieldTraits<VerticalWrapMode> {
  static std::string Kind() { return "vertical wrap mode"; }
  static FieldError Read(const nlohmann::json& j, VerticalWrapMode& v, const FieldContext&);
  static void Copy(const VerticalWrapMode& from, VerticalWrapMode& to, const CloneMap&) { to = from; }
};

}  // namespace Engine
