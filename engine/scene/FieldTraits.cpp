/*
 * Sorts a JSON value into a FieldValue: its kind, with the flag, number or item count that goes
 * with it. Readers test the kind first and only then use the rest. Texts and items are fetched
 * later through the stored pointer, so the JSON value must outlive the FieldValue.
 */
#include "engine/scene/FieldTraits.h"

#include <nlohmann/json.hpp>

namespace Engine {

FieldValue FieldValue::Of(const nlohmann::json& j) {
  FieldValue value;
  value.json = &j;
  switch (j.type()) {
    case nlohmann::json::value_t::null: value.kind = Kind::Null; break;
    case nlohmann::json::value_t::boolean:
      value.kind = Kind::Boolean;
      value.boolean = j.get<bool>();
      break;
    // The JSON parser stores whole numbers without a minus sign as unsigned: 5 comes here, -5 goes
    // to the next case.
    case nlohmann::json::value_t::number_unsigned:
      value.kind = Kind::Unsigned;
      value.unsignedNumber = j.get<uint64_t>();
      // Wraps above the int64_t range: 18446744073709551615 becomes -1, so range checks must use
      // unsignedNumber.
      value.integer = j.get<int64_t>();
      value.number = j.get<double>();
      break;
    case nlohmann::json::value_t::number_integer:
      value.kind = Kind::Integer;
      value.integer = j.get<int64_t>();
      value.number = j.get<double>();
      break;
    case nlohmann::json::value_t::number_float:
      value.kind = Kind::Float;
      value.number = j.get<double>();
      break;
    case nlohmann::json::value_t::string: value.kind = Kind::Text; break;
    case nlohmann::json::value_t::array:
      value.kind = Kind::Array;
      value.size = j.size();
      break;
    default: break;
  }
  return value;
}

// Requires Kind::Text; get throws for other kinds.
std::string FieldValue::text() const { return json->get<std::string>(); }

const nlohmann::json& FieldValue::item(size_t i) const { return (*json)[i]; }

FieldError FieldTraits<bool>::Read(const nlohmann::json& j, bool& v, const FieldContext&) {
  const FieldValue value = FieldValue::Of(j);
  if (value.kind != FieldValue::Kind::Boolean) return "expects true or false";
  v = value.boolean;
  return {};
}

FieldError FieldTraits<std::string>::Read(const nlohmann::json& j, std::string& v, const FieldContext&) {
  const FieldValue value = FieldValue::Of(j);
  if (value.kind != FieldValue::Kind::Text) return "expects a text";
  v = value.text();
  return {};
}

}  // namespace Engine
