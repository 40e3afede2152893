/*
 * Checks and reports what a script callback returned, for FromScript in the header.
 */
#include "bridge/ScriptCallback.h"

namespace Velmora::ScriptCallbackDetail {

std::string StringResult(const Engine::ScriptValue& value, const Engine::ScriptDelegate& callback) {
  const Engine::ScriptObject* object = std::get_if<Engine::ScriptObject>(&value);
  // A null managed string passes; only a value of another kind or a non-string object is refused.
  if (!object || (*object && !object->IsString())) ThrowWrongResult(callback, "a string");
  return object->AsString();
}

void ThrowWrongResult(const Engine::ScriptDelegate& callback, const char* expected) {
  throw Engine::ScriptError::Host(callback.Signature() + " does not return " + expected + " as the host expects");
}

}  // namespace Velmora::ScriptCallbackDetail
