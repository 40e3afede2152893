#pragma once
// Script callbacks as host code sees them: a delegate that a script handed to
// a binding becomes a std::function, so host code that takes callbacks
// (Network, widgets, Chief::Invoke) takes script callbacks unchanged.
//
//   void Bindings::Velmora_Network_Load(MonoObject* self, MonoObject* uri, MonoObject* success, MonoObject* fail) {
//     network.Load(ScriptObject::ReadString(uri),
//                  ScriptCallback<void(const std::vector<uint8_t>&)>(success),
//                  ScriptCallback<void(const std::string&)>(fail));
//   }
//
// The function holds the delegate (a GC handle shared by its copies) for as long
// as it lives. Calling it converts each C++ argument for the script:
//   int32_t, float, bool, uint16_t          as they are
//   std::string (any text)                  a new managed string
//   std::vector<uint8_t>                    a new byte[]
//   Engine::Object* / & (and derived),      the object's wrapper (ScriptApi::Wrap):
//   Ref<T>, shared_ptr<T>                   null when empty or destroyed
//   Engine::Vector2, Vector3, Color         by value
//   Engine::ScriptObject                    as it is
// and the result back: void, int32_t, float, bool, uint16_t, std::string,
// Vector2, Vector3, Color, Engine::ScriptObject.
// A failed call throws its Engine::ScriptError: the script's exception, or the
// host's "no adaptor is registered for the callback signature ..." when the
// delegate's signature was never registered. Chief::Invoke catches it and logs
// its full text. A null delegate gives the empty std::function. Main thread only.

#include <mono/metadata/object-forward.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "bridge/ScriptApi.h"
#include "engine/scene/Math.h"
#include "engine/scene/Object.h"
#include "engine/script/ScriptDelegate.h"
#include "engine/script/ScriptError.h"
#include "engine/script/ScriptObject.h"

namespace Velmora {

namespace ScriptCallbackDetail {

template <class T>
struct IsRef : std::false_type {};
template <class T>
struct IsRef<Engine::Ref<T>> : std::true_type {};
template <class T>
struct IsSharedObject : std::false_type {};
template <class T>
struct IsSharedObject<std::shared_ptr<T>> : std::is_base_of<Engine::Object, T> {};

// The text of a string result; a result of another type is the error.
std::string StringResult(const Engine::ScriptValue& value, const Engine::ScriptDelegate& callback);
[[noreturn]] void ThrowWrongResult(const Engine::ScriptDelegate& callback, const char* expected);

template <class T>
Engine::ScriptValue ToScript(const T& value) {
  using V = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<V, bool> || std::is_same_v<V, int32_t> || std::is_same_v<V, float> ||
                std::is_same_v<V, uint16_t> || std::is_same_v<V, Engine::Vector2> ||
                std::is_same_v<V, Engine::Vector3> || std::is_same_v<V, Engine::Color> ||
                std::is_same_v<V, Engine::ScriptObject>) {
    return Engine::ScriptValue(std::in_place_type<V>, value);
  } else if constexpr (std::is_convertible_v<const V&, std::string_view>) {
    return Engine::ScriptObject::FromString(std::string_view(value));
  } else if constexpr (std::is_same_v<V, std::vector<uint8_t>>) {
    return Engine::ScriptObject(ScriptApi::NewByteArray(value));  // held at once, before anything else allocates
  } else if constexpr (std::is_pointer_v<V> &&
                       std::is_base_of_v<Engine::Object, std::remove_cv_t<std::remove_pointer_t<V>>>) {
    return ScriptApi::Wrap(const_cast<Engine::Object*>(static_cast<const Engine::Object*>(value)));
  } else if constexpr (std::is_base_of_v<Engine::Object, V>) {
    return ScriptApi::Wrap(const_cast<Engine::Object*>(static_cast<const Engine::Object*>(&value)));
  } else if constexpr (IsRef<V>::value || IsSharedObject<V>::value) {
    return ScriptApi::Wrap(static_cast<Engine::Object*>(value.get()));
  } else if constexpr (std::is_same_v<V, std::nullptr_t>) {
    return Engine::ScriptObject();
  } else {
    static_assert(sizeof(V) == 0, "this type cannot be passed to a script callback");
  }
}

template <class R>
constexpr const char* ResultName() {
  if constexpr (std::is_same_v<R, int32_t>)
    return "an int";
  else if constexpr (std::is_same_v<R, float>)
    return "a float";
  else if constexpr (std::is_same_v<R, bool>)
    return "a bool";
  else if constexpr (std::is_same_v<R, uint16_t>)
    return "a ushort";
  else if constexpr (std::is_same_v<R, Engine::Vector2>)
    return "a Vector2";
  else if constexpr (std::is_same_v<R, Engine::Vector3>)
    return "a Vector3";
  else if constexpr (std::is_same_v<R, Engine::Color>)
    return "a Color";
  else if constexpr (std::is_same_v<R, Engine::ScriptObject>)
    return "an object";
  else
    static_assert(sizeof(R) == 0, "a script callback cannot return this type to the host");
}

template <class R>
R FromScript(const Engine::ScriptValue& value, const Engine::ScriptDelegate& callback) {
  if constexpr (std::is_void_v<R>) {
    return;
  } else if constexpr (std::is_same_v<R, std::string>) {
    return StringResult(value, callback);
  } else {
    if (const R* held = std::get_if<R>(&value)) return *held;
    ThrowWrongResult(callback, ResultName<R>());
  }
}

template <class Signature>
struct Make;
template <class R, class... Args>
struct Make<R(Args...)> {
  static std::function<R(Args...)> From(MonoObject* delegate) {
    auto callback = std::make_shared<const Engine::ScriptDelegate>(delegate);
    if (!*callback) return {};
    return [callback](Args... args) -> R {
      const Engine::ScriptValue values[] = {Engine::ScriptValue(), ToScript(args)...};
      auto result = callback->Invoke(std::span<const Engine::ScriptValue>(values + 1, sizeof...(Args)));
      if (!result) throw result.error();
      return FromScript<R>(result.value(), *callback);
    };
  }
};

}  // namespace ScriptCallbackDetail

// The host-side function that calls this script delegate; empty for null.
template <class Signature>
std::function<Signature> ScriptCallback(MonoObject* delegate) {
  return ScriptCallbackDetail::Make<Signature>::From(delegate);
}

}  // namespace Velmora
