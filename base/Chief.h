#pragma once
// Safe callbacks: how the host calls code it does not control (the callbacks a
// game script hands to the network service, widget events).
//
//   Chief::Invoke(fail, error);   // fail is a std::function<void(const std::string&)>
//
// A safe call does nothing for an empty callback. Otherwise it calls it, and an
// error the callback raises never reaches the caller: two error lines are
// logged instead and the call returns normally.
//   1. "Invoke(N) ERROR!" with one line per argument, "\n" between them:
//      "Invoke(2) ERROR!\n3\nShopItem"
//   2. the error itself: a script error's full text, an exception's what().
//
// Text forms of the arguments (InvokeArgumentText): integers in decimal, bool as
// "True"/"False", texts as they are, an empty argument (null pointer, empty
// handle, nullopt) as "", engine objects by name, byte arrays as "byte[<size>]".
// Other types may add an overload of InvokeArgumentText in their own namespace.
//
// Callbacks are std::function; the arguments are taken as the callback's
// parameter types. Main thread only.

#include <concepts>
#include <cstdint>
#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/scene/Object.h"
#include "engine/script/ScriptError.h"

namespace Velmora {

// --- Text forms of callback arguments, for the error line ---------------------

inline std::string InvokeArgumentText(std::string_view text) { return std::string(text); }
inline std::string InvokeArgumentText(const std::string& text) { return text; }
inline std::string InvokeArgumentText(const char* text) { return text ? text : ""; }
inline std::string InvokeArgumentText(std::nullptr_t) { return {}; }
inline std::string InvokeArgumentText(bool value) { return value ? "True" : "False"; }
template <class T>
  requires(std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char>)
std::string InvokeArgumentText(T value) {
  return std::to_string(value);
}
template <class T>
  requires std::floating_point<T>
std::string InvokeArgumentText(T value) {
  return std::to_string(value);
}
inline std::string InvokeArgumentText(const Engine::Object* object) { return object ? object->name : ""; }
inline std::string InvokeArgumentText(const Engine::Object& object) { return object.name; }
template <class T>
  requires std::derived_from<T, Engine::Object>
std::string InvokeArgumentText(const std::shared_ptr<T>& object) {
  return InvokeArgumentText(static_cast<const Engine::Object*>(object.get()));
}
template <class T>
std::string InvokeArgumentText(const Engine::Ref<T>& object) {
  return InvokeArgumentText(static_cast<const Engine::Object*>(object.get()));
}
inline std::string InvokeArgumentText(const std::vector<uint8_t>& bytes) {
  return "byte[" + std::to_string(bytes.size()) + "]";
}
template <class T>
std::string InvokeArgumentText(const std::optional<T>& value) {
  return value ? InvokeArgumentText(*value) : std::string();
}

class Chief {
 public:
  Chief() = delete;

  static void Invoke(const std::function<void()>& cb) {
    if (!cb) return;
    Guard([&] { cb(); }, {});
  }
  template <class A>
  static void Invoke(const std::function<void(A)>& cb, std::type_identity_t<A> data) {
    if (!cb) return;
    Guard([&] { cb(static_cast<A>(data)); }, [&] { return Texts{InvokeArgumentText(data)}; });
  }
  template <class A, class B>
  static void Invoke(const std::function<void(A, B)>& cb, std::type_identity_t<A> data1,
                     std::type_identity_t<B> data2) {
    if (!cb) return;
    Guard([&] { cb(static_cast<A>(data1), static_cast<B>(data2)); },
          [&] { return Texts{InvokeArgumentText(data1), InvokeArgumentText(data2)}; });
  }
  template <class A, class B, class C>
  static void Invoke(const std::function<void(A, B, C)>& cb, std::type_identity_t<A> data1,
                     std::type_identity_t<B> data2, std::type_identity_t<C> data3) {
    if (!cb) return;
    Guard([&] { cb(static_cast<A>(data1), static_cast<B>(data2), static_cast<C>(data3)); },
          [&] { return Texts{InvokeArgumentText(data1), InvokeArgumentText(data2), InvokeArgumentText(data3)}; });
  }

 private:
  using Texts = std::vector<std::string>;

  // Runs `call`; on an error, logs the two lines (the argument texts are only
  // made then, so a successful call costs nothing extra).
  template <class Call, class MakeTexts = std::nullptr_t>
  static void Guard(Call&& call, MakeTexts&& makeTexts) {
    try {
      call();
    } catch (const Engine::ScriptError& error) {
      Report(TextsOf(makeTexts), error.fullText.empty() ? error.message : error.fullText);
    } catch (const std::exception& error) {
      Report(TextsOf(makeTexts), error.what());
    } catch (...) {
      Report(TextsOf(makeTexts), "an unknown error");
    }
  }
  template <class MakeTexts>
  static Texts TextsOf(MakeTexts& makeTexts) {
    if constexpr (std::is_invocable_v<MakeTexts&>)
      return makeTexts();
    else
      return {};
  }
  static void Report(const Texts& arguments, std::string_view error);
};

}  // namespace Velmora
