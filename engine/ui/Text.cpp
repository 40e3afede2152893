/*
 * Gathers a label's fields into the TextStyle that LayoutText reads, measures the label with
 * loosened copies of that style, and reads the layout enumerations from scene JSON. Both preferred
 * sizes start from style() and override what would shrink or cut the text. The enumeration readers
 * share ReadNamed and differ in their name tables.
 */
#include "engine/ui/Text.h"

#include <limits>
#include <nlohmann/json.hpp>
#include <utility>

#include "engine/assets/Font.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/TypeRegistry.h"

namespace Engine {
namespace {

// An enumeration field written by name or by number.
template <class E, size_t N>
FieldError ReadNamed(const nlohmann::json& j, E& v, const std::pair<const char*, E> (&names)[N]) {
  // Names must match exactly, case included, and a number must be an integer equal to a listed
  // value: 2 is refused for a table holding 0 and 1. On failure v keeps its old value.
  for (auto [text, value] : names)
    if ((j.is_string() && j.get<std::string>() == text) ||
        (j.is_number_integer() && j.get<int64_t>() == static_cast<int64_t>(value))) {
      v = value;
      return {};
    }
  std::string expected = "expects ";
  // The separator depends on the place in the list: two names give "Wrap" or "Overflow", and
  // longer lists put commas before the final or.
  for (size_t i = 0; i < N; ++i) expected += (i ? i + 1 == N ? " or \"" : ", \"" : "\"") + std::string(names[i].first) + "\"";
  return expected;
}

}  // namespace

void Text::Bind(TypeBinder<Text>& type) {
  type.Base<Graphic>()
      .Field("text", &Text::text)
      .Field("fontSize", &Text::fontSize)
      .Field("alignment", &Text::alignment)
      .Field("horizontalOverflow", &Text::horizontalOverflow)
      .Field("verticalOverflow", &Text::verticalOverflow)
      .Field("resizeTextForBestFit", &Text::resizeTextForBestFit)
      .Field("resizeTextMinSize", &Text::resizeTextMinSize)
      .Field("resizeTextMaxSize", &Text::resizeTextMaxSize)
      .Field("lineSpacing", &Text::lineSpacing);
}

// Both measurements build on this copy, so a layout field left out here would not affect them
// either.
TextStyle Text::style() const {
  TextStyle style;
  style.font = font;
  style.size = fontSize;
  style.alignment = alignment;
  style.horizontalOverflow = horizontalOverflow;
  style.verticalOverflow = verticalOverflow;
  style.bestFit = resizeTextForBestFit;
  style.bestFitMinSize = resizeTextMinSize;
  style.bestFitMaxSize = resizeTextMaxSize;
  style.lineSpacing = lineSpacing;
  return style;
}

float Text::preferredWidth() const {
  TextStyle unbounded = style();
  // Best fit would pick a size from the rectangle, which is empty here; without it the text is
  // measured at fontSize.
  unbounded.bestFit = false;
  unbounded.horizontalOverflow = HorizontalWrapMode::Overflow;
  unbounded.verticalOverflow = VerticalWrapMode::Overflow;
  return LayoutText(unbounded, text, {}).width;
}

float Text::preferredHeight() const {
  TextStyle tall = style();
  tall.bestFit = false;
  // The rectangle passed below has height 0, so truncation must be off for the lines to count.
  tall.verticalOverflow = VerticalWrapMode::Overflow;
  const RectTransform* rect = sceneObject().rectTransform();
  // Without a rectangle the width passed is 0, which is no width to wrap to. With one, the label's
  // own wrap mode stands.
  if (!rect) tall.horizontalOverflow = HorizontalWrapMode::Overflow;
  return LayoutText(tall, text, {0, 0, rect ? rect->rect().width : 0, 0}).height;
}

FieldError FieldTraits<TextAnchor>::Read(const nlohmann::json& j, TextAnchor& v, const FieldContext&) {
  // Numbers are compared with the enumerators' values, so the order of this table affects just the
  // error text.
  static constexpr std::pair<const char*, TextAnchor> kNames[] = {
      {"UpperLeft", TextAnchor::UpperLeft},     {"UpperCenter", TextAnchor::UpperCenter},
      {"UpperRight", TextAnchor::UpperRight},   {"MiddleLeft", TextAnchor::MiddleLeft},
      {"MiddleCenter", TextAnchor::MiddleCenter}, {"MiddleRight", TextAnchor::MiddleRight},
      {"LowerLeft", TextAnchor::LowerLeft},     {"LowerCenter", TextAnchor::LowerCenter},
      {"LowerRight", TextAnchor::LowerRight}};
  return ReadNamed(j, v, kNames);
}

FieldError FieldTraits<HorizontalWrapMode>::Read(const nlohmann::json& j, HorizontalWrapMode& v, const FieldContext&) {
  static constexpr std::pair<const char*, HorizontalWrapMode> kNames[] = {{"Wrap", HorizontalWrapMode::Wrap},
                                                                          {"Overflow", HorizontalWrapMode::Overflow}};
  return ReadNamed(j, v, kNames);
}

FieldError FieldTraits<VerticalWrapMode>::Read(const nlohmann::json& j, VerticalWrapMode& v, const FieldContext&) {
  static constexpr std::pair<const char*, VerticalWrapMode> kNames[] = {{"Truncate", VerticalWrapMode::Truncate},
                                                                        {"Overflow", VerticalWrapMode::Overflow}};
  return ReadNamed(j, v, kNames);
}

}  // namespace Engine
