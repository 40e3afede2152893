#pragma once
// Reading the JSON stored forms of assets (sprites, atlases, materials, ...).
//
// Parsing never throws; numbers are range-checked before they are narrowed,
// as the text comes from files that may be damaged.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace Engine::StoredJson {

inline std::string_view AsText(std::span<const uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The JSON object in `text`; nullopt with `error` set when the text is not JSON or not an object.
std::optional<nlohmann::json> ParseObject(std::string_view text, std::string& error);

// The member `key` of `object` when it is a string, else nullptr.
const std::string* String(const nlohmann::json& object, const char* key);

// A finite number that fits a float.
bool ToFloat(const nlohmann::json& value, float& out);
// A whole number inside [min, max] (a float with no fraction counts).
bool ToInt(const nlohmann::json& value, int64_t min, int64_t max, int64_t& out);
// An array of minCount..maxCount numbers that fit floats.
std::optional<std::vector<float>> ToFloats(const nlohmann::json& value, size_t minCount, size_t maxCount);

}  // namespace Engine::StoredJson
