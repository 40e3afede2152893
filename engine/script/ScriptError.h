#pragma once
// Script errors: what a failed call into the script runtime answers.
//
// A managed exception thrown by a script becomes a ScriptError at the host's
// boundary and never travels further as an exception: the message, the
// exception's full text (type, message, inner exceptions and the managed stack
// trace, as the exception's ToString() gives them) and its type name are copied
// out at once, so the error owns no managed object and outlives the call.
// Errors the host itself finds (a type that is not loaded, a bad argument) are
// ScriptErrors too, with an empty type name and the message as the full text.
//
// ScriptResult<T> is the value-or-error that the script host's fallible calls
// answer. Main thread only.

#include <optional>
#include <string>
#include <utility>
#include <variant>

#include <mono/metadata/object-forward.h>

namespace Engine {

struct ScriptError {
  std::string message;   // "boom"
  std::string fullText;  // "System.InvalidOperationException: boom\n  at Game.Main.Fail () ..."
  std::string typeName;  // "System.InvalidOperationException"; empty when the host found the error

  bool IsManaged() const { return !typeName.empty(); }

  // An error found by the host, not thrown by a script.
  static ScriptError Host(std::string message);
  // Copies out a managed exception's texts. Never throws: an exception whose
  // Message or ToString() itself throws still gives an error with its type name.
  static ScriptError FromException(MonoObject* exception);
};

// A value or the error that prevented it. Reading the value of an error (or the
// error of a value) is a programmer error and throws (std::bad_variant_access).
template <class T>
class [[nodiscard]] ScriptResult {
 public:
  ScriptResult(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  ScriptResult(ScriptError error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T value_or(T fallback) const { return ok() ? value() : std::move(fallback); }

  const ScriptError& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, ScriptError> state_;
};

template <>
class [[nodiscard]] ScriptResult<void> {
 public:
  ScriptResult() = default;
  ScriptResult(ScriptError error) : error_(std::move(error)) {}

  bool ok() const { return !error_; }
  explicit operator bool() const { return ok(); }
  const ScriptError& error() const { return error_.value(); }

 private:
  std::optional<ScriptError> error_;
};

}  // namespace Engine
