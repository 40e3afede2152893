/*
 * Fills the two replaceable functions with nlohmann-json versions that reach the record's type
 * only through its descriptor, and makes the readable type names.
 */
#include "core/utils/JsonUtil.h"

#include <cxxabi.h>

#include <cstdlib>

namespace Velmora::Utils {

JsonUtil::InvalidCast::InvalidCast(const std::string& from, const std::string& to)
    : message_("JsonUtil: the parsed record is " + from + ", not " + to) {}

std::string JsonUtil::ReadableName(const std::type_info& type) {
  int status = 0;
  char* readable = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string name = (status == 0 && readable) ? readable : type.name();
  // The demangler allocates with malloc, so its buffer is freed once copied; freeing null after a
  // failure does nothing.
  std::free(readable);
  return name;
}

void JsonUtil::InstallMapper() {
  Parse = [](const std::string& json, const Type& type) -> Record {
    // An empty result here falls through to the document parse, which raises any error.
    if (type.fromJsonText)
      if (auto object = type.fromJsonText(json)) return {&type, std::move(object)};
    const auto value = nlohmann::json::parse(json);
    if (value.is_null()) return {};
    return {&type, type.fromJson(value)};
  };
  Stringify = [](const RecordView& record) -> std::string {
    // Parsing this text back gives an empty record.
    if (!record.type || !record.object) return "null";
    return record.type->toJson(record.object).dump();
  };
}

}  // namespace Velmora::Utils
