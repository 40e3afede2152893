#pragma once
// How each kind of behaviour field is read from a scene file and copied when a
// live object tree is cloned. The type registry builds its field descriptors
// from these; supporting a new field type means adding one FieldTraits.
//
// JSON forms: numbers, booleans and texts as themselves; vectors, rotations,
// colours and rectangles as arrays of numbers ([x, y], [x, y, z, w], [r, g, b, a]);
// references to scene objects (and to the behaviour of type T on them) as the
// local "id" of an object of the same file, or null; lists as arrays; an
// optional value as null (absent) or the value.
// A value of the wrong kind leaves the field unchanged and yields an error text.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/scene/Math.h"
#include "engine/scene/SceneObject.h"

namespace Engine {

// What reading a field may look up: the objects of the file by local id.
struct FieldContext {
  std::function<SceneObject*(int64_t id)> resolve;
  SceneObject* Resolve(int64_t id) const { return resolve ? resolve(id) : nullptr; }
};

// Originals to clones while a tree is cloned; references outside the tree stay as they are.
struct CloneMap {
  std::unordered_map<const Object*, Object*> clones;
  template <class T>
  T* Map(T* original) const {
    auto it = clones.find(original);
    return it == clones.end() ? original : static_cast<T*>(it->second);
  }
};

using FieldError = std::optional<std::string>;

// A JSON value as the readers below see it. FieldTraits.cpp looks into the
// value, so that a header declaring fields needs only nlohmann/json_fwd.hpp.
struct FieldValue {
  enum class Kind { Other, Null, Boolean, Unsigned, Integer, Float, Text, Array };
  Kind kind = Kind::Other;
  bool boolean = false;
  uint64_t unsignedNumber = 0;
  int64_t integer = 0;  // also set for Unsigned, as the value converted to int64_t
  double number = 0;    // set for Unsigned, Integer and Float
  size_t size = 0;      // the items of an Array
  const nlohmann::json* json = nullptr;

  static FieldValue Of(const nlohmann::json& j);
  bool isInteger() const { return kind == Kind::Unsigned || kind == Kind::Integer; }
  bool isNumber() const { return isInteger() || kind == Kind::Float; }
  std::string text() const;                    // a Text's text
  const nlohmann::json& item(size_t i) const;  // an Array's item i
};

template <class V, class Enable = void>
struct FieldTraits;

template <>
struct FieldTraits<bool> {
  static std::string Kind() { return "bool"; }
  static FieldError Read(const nlohmann::json& j, bool& v, const FieldContext&);
  static void Copy(const bool& from, bool& to, const CloneMap&) { to = from; }
};

// Integers and enumerations (enumerations by their number). A whole number
// outside the type's range is of the wrong kind too: it is never converted.
template <class V>
struct FieldTraits<V, std::enable_if_t<(std::is_integral_v<V> && !std::is_same_v<V, bool>) || std::is_enum_v<V>>> {
  using Stored = typename std::conditional_t<std::is_enum_v<V>, std::underlying_type<V>, std::type_identity<V>>::type;
  static std::string Kind() { return std::is_enum_v<V> ? "enumeration" : "integer"; }
  static FieldError Read(const nlohmann::json& j, V& v, const FieldContext&) {
    using Limits = std::numeric_limits<Stored>;
    const FieldValue value = FieldValue::Of(j);
    if (value.kind == FieldValue::Kind::Unsigned) {
      const uint64_t n = value.unsignedNumber;
      if (n > static_cast<uint64_t>(Limits::max())) return Expected();
      v = static_cast<V>(static_cast<Stored>(n));
      return {};
    }
    if (value.kind == FieldValue::Kind::Integer) {
      const int64_t n = value.integer;
      if (n < static_cast<int64_t>(Limits::min()) ||
          (std::is_signed_v<Stored> && n > static_cast<int64_t>(Limits::max())))
        return Expected();
      v = static_cast<V>(static_cast<Stored>(n));
      return {};
    }
    if (value.kind == FieldValue::Kind::Float) {
      // Exactly the doubles that convert: [-2^digits, 2^digits) for signed types, [0, 2^digits) for unsigned.
      const double d = value.number;
      const double bound = std::ldexp(1.0, Limits::digits);
      if (d != std::floor(d) || d >= bound || d < (std::is_signed_v<Stored> ? -bound : 0.0)) return Expected();
      v = static_cast<V>(static_cast<Stored>(d));
      return {};
    }
    return Expected();
  }
  static void Copy(const V& from, V& to, const CloneMap&) { to = from; }

 private:
  static std::string Expected() {
    using Limits = std::numeric_limits<Stored>;
    return "expects an integer from " + std::to_string(Limits::min()) + " to " + std::to_string(Limits::max());
  }
};

// A number for a floating-point field; beyond the type's range it is of the wrong kind.
template <class V>
FieldError ReadFloat(const nlohmann::json& j, V& v) {
  const FieldValue value = FieldValue::Of(j);
  if (!value.isNumber()) return "expects a number";
  const double d = value.number;
  if (std::abs(d) > static_cast<double>(std::numeric_limits<V>::max())) return "expects a number within the range of a float";
  v = static_cast<V>(d);
  return {};
}

template <class V>
struct FieldTraits<V, std::enable_if_t<std::is_floating_point_v<V>>> {
  static std::string Kind() { return "number"; }
  static FieldError Read(const nlohmann::json& j, V& v, const FieldContext&) { return ReadFloat(j, v); }
  static void Copy(const V& from, V& to, const CloneMap&) { to = from; }
};

template <>
struct FieldTraits<std::string> {
  static std::string Kind() { return "text"; }
  static FieldError Read(const nlohmann::json& j, std::string& v, const FieldContext&);
  static void Copy(const std::string& from, std::string& to, const CloneMap&) { to = from; }
};

// Fixed-size groups of floats: vectors, rotations, colours, rectangles.
template <class V, size_t N>
struct FloatGroupTraits {
  static std::string Kind() { return "array of " + std::to_string(N) + " numbers"; }
  static FieldError Read(const nlohmann::json& j, V& v, const FieldContext&) {
    const FieldValue value = FieldValue::Of(j);
    if (value.kind != FieldValue::Kind::Array || value.size != N) return "expects " + Kind();
    float values[N];
    for (size_t i = 0; i < N; ++i)
      if (ReadFloat(value.item(i), values[i])) return "expects " + Kind() + " (within the range of a float)";
    static_assert(sizeof(V) == sizeof(values));
    std::memcpy(&v, values, sizeof(values));
    return {};
  }
  static void Copy(const V& from, V& to, const CloneMap&) { to = from; }
};
template <> struct FieldTraits<Vector2> : FloatGroupTraits<Vector2, 2> {};
template <> struct FieldTraits<Vector3> : FloatGroupTraits<Vector3, 3> {};
template <> struct FieldTraits<Vector4> : FloatGroupTraits<Vector4, 4> {};
template <> struct FieldTraits<Quaternion> : FloatGroupTraits<Quaternion, 4> {};
template <> struct FieldTraits<Color> : FloatGroupTraits<Color, 4> {};
template <> struct FieldTraits<Rect> : FloatGroupTraits<Rect, 4> {};

// A reference to a scene object of the same file, or to the behaviour of type T on it.
template <class T>
struct FieldTraits<Ref<T>, std::enable_if_t<std::is_same_v<T, SceneObject> || std::is_base_of_v<Behaviour, T>>> {
  static std::string Kind() { return "reference"; }
  static FieldError Read(const nlohmann::json& j, Ref<T>& v, const FieldContext& context) {
    const FieldValue value = FieldValue::Of(j);
    if (value.kind == FieldValue::Kind::Null) {
      v = nullptr;
      return {};
    }
    if (!value.isInteger()) return "expects the id of an object of this file, or null";
    SceneObject* object = context.Resolve(value.integer);
    if (!object) return "names the id " + std::to_string(value.integer) + ", which no object of this file has";
    if constexpr (std::is_same_v<T, SceneObject>) {
      v = object;
    } else {
      T* behaviour = object->GetBehaviour<T>();
      if (!behaviour) return "names the object \"" + object->name + "\", which has no behaviour of the expected type";
      v = behaviour;
    }
    return {};
  }
  static void Copy(const Ref<T>& from, Ref<T>& to, const CloneMap& map) { to = map.Map(from.get()); }
};

template <class E>
struct FieldTraits<std::vector<E>> {
  static std::string Kind() { return "list of " + FieldTraits<E>::Kind(); }
  static FieldError Read(const nlohmann::json& j, std::vector<E>& v, const FieldContext& context) {
    const FieldValue value = FieldValue::Of(j);
    if (value.kind != FieldValue::Kind::Array) return "expects a " + Kind();
    std::vector<E> values(value.size);
    for (size_t i = 0; i < value.size; ++i)
      if (auto error = FieldTraits<E>::Read(value.item(i), values[i], context))
        return "item " + std::to_string(i) + " " + *error;
    v = std::move(values);
    return {};
  }
  static void Copy(const std::vector<E>& from, std::vector<E>& to, const CloneMap& map) {
    to.resize(from.size());
    for (size_t i = 0; i < from.size(); ++i) FieldTraits<E>::Copy(from[i], to[i], map);
  }
};

// An optional field: null in a scene file is absent, anything else is read as E.
template <class E>
struct FieldTraits<std::optional<E>> {
  static std::string Kind() { return FieldTraits<E>::Kind() + " or null"; }
  static FieldError Read(const nlohmann::json& j, std::optional<E>& v, const FieldContext& context) {
    if (FieldValue::Of(j).kind == FieldValue::Kind::Null) {
      v.reset();
      return {};
    }
    E value{};
    if (auto error = FieldTraits<E>::Read(j, value, context)) return error;
    v = std::move(value);
    return {};
  }
  static void Copy(const std::optional<E>& from, std::optional<E>& to, const CloneMap& map) {
    if (!from) {
      to.reset();
      return;
    }
    if (!to) to.emplace();
    FieldTraits<E>::Copy(*from, *to, map);
  }
};

}  // namespace Engine
