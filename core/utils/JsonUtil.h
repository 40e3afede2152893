#pragma once
// JSON text to typed records and back, through two replaceable functions.
//
// Parse and Stringify start empty. The hot-update behaviour installs the JSON
// mapper (InstallMapper) when it starts, before any describe file or manifest
// is parsed; nothing else sets them, though tests may. A record type T maps
// through nlohmann-json's to_json/from_json for T (for example
// NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(T, ...)); TypeOf<T>() is its run-time
// descriptor.
//
// Fast path: a record type may also give
//   static bool TryFromJsonText(std::string_view json, T& record);
// which reads the text straight into the record (a SAX handler, no document).
// It answers true only when the text is valid JSON and from_json would build
// the same record; for anything else (bad text, a shape it does not read) it
// answers false, and the mapper parses the text as a document as usual, so
// results and errors stay those of from_json. Only the installed mapper uses it.
//
// With the mapper installed:
//   ParseObject<T>("null")   nullptr (JSON null is "no record")
//   ParseObject<T>("")       throws nlohmann::json::parse_error, like any malformed text
//   a field of the wrong kind or a missing field throws nlohmann::json::type_error /
//   out_of_range; callers let these propagate.
// A result of another type than T throws JsonUtil::InvalidCast (a std::bad_cast).
// Types match exactly: a record is not found as its base class.

#include <concepts>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>

namespace Velmora::Utils {

class JsonUtil {
 public:
  JsonUtil() = delete;

  // Run-time descriptor of a record type; one instance per type (TypeOf<T>()).
  struct Type {
    std::string name;      // readable C++ name, for messages
    std::type_index index;
    std::shared_ptr<void> (*fromJson)(const nlohmann::json& json);  // a new T
    nlohmann::json (*toJson)(const void* object);                    // object points to a T
    // A new T read straight from the text (T::TryFromJsonText), or nullptr when the text
    // needs fromJson; nullptr itself when T gives no TryFromJsonText.
    std::shared_ptr<void> (*fromJsonText)(std::string_view json) = nullptr;
  };

  // Whether T reads its JSON text directly (see "Fast path" above).
  template <class T>
  static constexpr bool ReadsJsonText = requires(std::string_view json, T& record) {
    { T::TryFromJsonText(json, record) } -> std::same_as<bool>;
  };

  // A record of a described type; null when `object` is empty.
  struct Record {
    const Type* type = nullptr;
    std::shared_ptr<void> object;
  };
  // A read-only view of a record of a described type.
  struct RecordView {
    const Type* type = nullptr;
    const void* object = nullptr;
  };

  // Text and the descriptor of the type to build -> a new record of that type, or null.
  using ParseDelegate = std::function<Record(const std::string& json, const Type& type)>;
  // Any record -> its JSON text.
  using StringifyDelegate = std::function<std::string(const RecordView& record)>;

  static inline ParseDelegate Parse;
  static inline StringifyDelegate Stringify;

  // Sets Parse and Stringify to the nlohmann-json mapper (compact output).
  static void InstallMapper();

  template <class T>
  static const Type& TypeOf();

  // Parse(json, TypeOf<T>()) as a T. Throws std::logic_error when Parse is not
  // set (a start-up order mistake), InvalidCast when the result is not a T, and
  // whatever Parse throws for bad text.
  template <class T>
  static std::shared_ptr<T> ParseObject(const std::string& json);

  // Stringify of a T; std::logic_error when Stringify is not set.
  template <class T>
  static std::string StringifyObject(const T& object);

  class InvalidCast : public std::bad_cast {
   public:
    InvalidCast(const std::string& from, const std::string& to);
    const char* what() const noexcept override { return message_.c_str(); }

   private:
    std::string message_;
  };

 private:
  static std::string ReadableName(const std::type_info& type);
  template <class T>
  static constexpr auto FromJsonTextOf() -> decltype(Type::fromJsonText);
};

template <class T>
constexpr auto JsonUtil::FromJsonTextOf() -> decltype(Type::fromJsonText) {
  if constexpr (ReadsJsonText<T>) {
    return [](std::string_view json) -> std::shared_ptr<void> {
      auto record = std::make_shared<T>();
      if (!T::TryFromJsonText(json, *record)) return nullptr;
      return record;
    };
  } else {
    return nullptr;
  }
}

template <class T>
const JsonUtil::Type& JsonUtil::TypeOf() {
  static const Type type{
      ReadableName(typeid(T)), std::type_index(typeid(T)),
      [](const nlohmann::json& json) -> std::shared_ptr<void> {
        return std::make_shared<T>(json.get<T>());
      },
      [](const void* object) -> nlohmann::json { return nlohmann::json(*static_cast<const T*>(object)); },
      FromJsonTextOf<T>()};
  return type;
}

template <class T>
std::shared_ptr<T> JsonUtil::ParseObject(const std::string& json) {
  const Type& wanted = TypeOf<T>();
  if (!Parse)
    throw std::logic_error("JsonUtil::ParseObject<" + wanted.name +
                           ">: JsonUtil::Parse is not set; call JsonUtil::InstallMapper at start-up");
  Record result = Parse(json, wanted);
  if (!result.object) return nullptr;
  if (!result.type || result.type->index != wanted.index)
    throw InvalidCast(result.type ? result.type->name : "an undescribed type", wanted.name);
  return std::static_pointer_cast<T>(result.object);
}

template <class T>
std::string JsonUtil::StringifyObject(const T& object) {
  if (!Stringify)
    throw std::logic_error("JsonUtil::StringifyObject<" + TypeOf<T>().name +
                           ">: JsonUtil::Stringify is not set; call JsonUtil::InstallMapper at start-up");
  return Stringify(RecordView{&TypeOf<T>(), &object});
}

}  // namespace Velmora::Utils
