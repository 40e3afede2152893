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

#include <mono/metadata/object-forward.h>

#include "engine/scene/Result.h"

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

// A script call's value, or the script error that prevented it.
template <class T>
using ScriptResult = Result<T, ScriptError>;

}  // namespace Engine
