#pragma once
// The type registry: behaviour types (and the state hooks of animators) by
// name, with the fields that scenes and templates set and the methods that
// persistent event listeners call.
//
// A type binds its own members in one static function,
//
//   static void Bind(TypeBinder<Spinner>& type) {
//     type.Field("speed", &Spinner::speed).Method("Reverse", &Spinner::Reverse);
//   }
//
// names itself for scene files,
//
//   static constexpr const char* kTypeName = "Engine.Spinner";
//
// and one central list per layer registers its types:
//   TypeRegistry::Register<Spinner>();
// The same field descriptors read scene files and copy fields when a live
// object tree is cloned, so a field is declared exactly once.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/scene/FieldTraits.h"

namespace Engine {

class Behaviour;

struct FieldInfo {
  std::string name;
  std::string kind;  // "float", "reference", "list of text", ... for messages and generated docs
  // Reads a JSON value into the field of `target`; an error text when the value has the wrong kind.
  std::function<std::optional<std::string>(Object& target, const nlohmann::json& value,
                                           const FieldContext& context)>
      read;
  std::function<void(const Object& from, Object& to, const CloneMap& map)> copy;
};

struct MethodInfo {
  std::string name;
  // Calls the method on `target`; `argument` is null for a method without a parameter.
  std::function<void(Object& target, const nlohmann::json& argument)> call;
};

struct TypeInfo {
  std::string name;
  std::type_index type = typeid(void);
  const TypeInfo* base = nullptr;
  std::function<std::unique_ptr<Behaviour>()> create;  // empty for types that are not behaviours
  // Other default-constructible engine objects (state hooks), which their owners share; else empty.
  std::function<std::shared_ptr<Object>()> createShared;
  std::vector<FieldInfo> fields;
  std::vector<MethodInfo> methods;

  const FieldInfo* FindField(std::string_view field) const;    // own fields, then the base's
  const MethodInfo* FindMethod(std::string_view method) const;  // own methods, then the base's
  bool IsA(const TypeInfo& other) const;                       // itself or a base of it
};

template <class T>
class TypeBinder {
 public:
  explicit TypeBinder(TypeInfo& info) : info_(info) {}

  template <class V>
  TypeBinder& Field(std::string name, V T::*member) {
    info_.fields.push_back(FieldInfo{
        std::move(name), FieldTraits<V>::Kind(),
        [member](Object& target, const nlohmann::json& value, const FieldContext& context) {
          return FieldTraits<V>::Read(value, static_cast<T&>(target).*member, context);
        },
        [member](const Object& from, Object& to, const CloneMap& map) {
          FieldTraits<V>::Copy(static_cast<const T&>(from).*member, static_cast<T&>(to).*member, map);
        }});
    return *this;
  }

  TypeBinder& Method(std::string name, void (T::*method)()) {
    info_.methods.push_back(MethodInfo{
        std::move(name), [method](Object& target, const nlohmann::json&) { (static_cast<T&>(target).*method)(); }});
    return *this;
  }
  // A method with one parameter; the listener's argument is converted to A.
  template <class A>
  TypeBinder& Method(std::string name, void (T::*method)(A)) {
    using Arg = std::remove_cvref_t<A>;
    info_.methods.push_back(MethodInfo{std::move(name), [method](Object& target, const nlohmann::json& argument) {
                                         Arg value{};
                                         FieldTraits<Arg>::Read(argument, value, FieldContext{});
                                         (static_cast<T&>(target).*method)(value);
                                       }});
    return *this;
  }

  // Inherits the fields and methods of the registered base type B.
  template <class B>
  TypeBinder& Base();

 private:
  TypeInfo& info_;
};

class TypeRegistry {
 public:
  // Registers T under T::kTypeName (once; later calls return the same entry) and runs T::Bind.
  template <class T>
  static const TypeInfo& Register() {
    if (const TypeInfo* known = Find(typeid(T))) return *known;
    TypeInfo& info = Add(T::kTypeName, typeid(T));
    if constexpr (std::is_base_of_v<Behaviour, T> && std::is_default_constructible_v<T>)
      info.create = [] { return std::unique_ptr<Behaviour>(std::make_unique<T>()); };
    else if constexpr (std::is_base_of_v<Object, T> && std::is_default_constructible_v<T>)
      info.createShared = [] { return std::shared_ptr<Object>(std::make_shared<T>()); };
    TypeBinder<T> binder(info);
    T::Bind(binder);
    return info;
  }
  static const TypeInfo* Find(std::string_view name);
  static const TypeInfo* Find(const std::type_info& type);
  template <class T>
  static const TypeInfo* Of() {
    return Find(typeid(T));
  }
  static std::vector<const TypeInfo*> All();

 private:
  static TypeInfo& Add(std::string name, const std::type_info& type);
};

template <class T>
template <class B>
TypeBinder<T>& TypeBinder<T>::Base() {
  static_assert(std::is_base_of_v<B, T>);
  info_.base = &TypeRegistry::Register<B>();
  return *this;
}

// Registers the engine's own behaviour types (idempotent).
void RegisterEngineTypes();

}  // namespace Engine
