/*
 * Turns JSON text into an object and reads typed values out of it, reporting bad input through
 * return values. ParseObject comes first; the other functions then check single members of its
 * result.
 */
#include "engine/assets/StoredJson.h"

#include <cfloat>
#include <cmath>

namespace Engine::StoredJson {

std::optional<nlohmann::json> ParseObject(std::string_view text, std::string& error) {
  nlohmann::json document = nlohmann::json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (document.is_discarded()) {
    error = "not valid JSON";
    return std::nullopt;
  }
  if (!document.is_object()) {
    error = "expected a JSON object";
    return std::nullopt;
  }
  return document;
}

// The pointer leads into `object`, so it holds only while that object lives and the member is
// unchanged.
const std::string* String(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return nullptr;
  return it->get_ptr<const std::string*>();
}

bool ToFloat(const nlohmann::json& value, float& out) {
  if (!value.is_number()) return false;
  double v = value.get<double>();
  // The test is made on the double, before narrowing: 1e39 is refused because FLT_MAX is about
  // 3.4e38.
  if (!std::isfinite(v) || std::fabs(v) > FLT_MAX) return false;
  out = static_cast<float>(v);
  return true;
}

bool ToInt(const nlohmann::json& value, int64_t min, int64_t max, int64_t& out) {
  // Unsigned values come first because is_number_integer is true for them as well, and one above
  // INT64_MAX would not survive the read as int64_t.
  if (value.is_number_unsigned()) {
    uint64_t v = value.get<uint64_t>();
    if (v > static_cast<uint64_t>(INT64_MAX) || static_cast<int64_t>(v) < min || static_cast<int64_t>(v) > max)
      return false;
    out = static_cast<int64_t>(v);
    return true;
  }
  if (value.is_number_integer()) {
    int64_t v = value.get<int64_t>();
    if (v < min || v > max) return false;
    out = v;
    return true;
  }
  if (value.is_number_float()) {
    double v = value.get<double>();
    // 3.0 passes and 3.5 does not. The 9.0e18 limit stays below 2^63, so the cast cannot overflow.
    if (!std::isfinite(v) || v != std::floor(v) || std::fabs(v) >= 9.0e18 || v < static_cast<double>(min) ||
        v > static_cast<double>(max))
      return false;
    out = static_cast<int64_t>(v);
    return true;
  }
  return false;
}

std::optional<std::vector<float>> ToFloats(const nlohmann::json& value, size_t minCount, size_t maxCount) {
  if (!value.is_array() || value.size() < minCount || value.size() > maxCount) return std::nullopt;
  std::vector<float> result(value.size());
  // One bad element refuses the whole array.
  for (size_t i = 0; i < value.size(); ++i)
    if (!ToFloat(value[i], result[i])) return std::nullopt;
  return result;
}

}  // namespace Engine::StoredJson
