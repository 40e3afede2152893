#include "bridge/ScriptCallback.h"

namespace Velmora::ScriptCallbackDetail {

Engine::ScriptObject NewString(std::string_view text) { return Engine::ScriptObject::FromString(text); }

Engine::ScriptObject NewBytes(const std::vector<uint8_t>& bytes) {
  return Engine::ScriptObject(ScriptApi::NewByteArray(bytes));  // held at once, before anything else allocates
}

std::string StringResult(const Engine::ScriptValue& value, const Engine::ScriptDelegate& callback) {
  const Engine::ScriptObject* object = std::get_if<Engine::ScriptObject>(&value);
  if (!object || (*object && !object->IsString())) ThrowWrongResult(callback, "a string");
  return object->AsString();
}

void ThrowWrongResult(const Engine::ScriptDelegate& callback, const char* expected) {
  throw Engine::ScriptError::Host(callback.Signature() + " does not return " + expected + " as the host expects");
}

}  // namespace Velmora::ScriptCallbackDetail
