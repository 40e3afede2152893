// The native bridge of the script API: ExternalInterface
// (managed/External/ExternalInterface.cs). Errors of the Java side, and a
// message with no script bridge to take it, become InvalidOperationException
// in the script.
#include <string>

#include "ScriptBindings.g.h"
#include "bridge/ExternalInterface.h"
#include "bridge/ScriptApi.h"
#include "engine/script/ScriptObject.h"

using Engine::ScriptObject;
using Velmora::External::ExternalInterface;

namespace Bindings {

MonoObject* Velmora_External_ExternalInterface_get__javaClassName() {
  return ScriptObject::NewString(ExternalInterface::_javaClassName);
}
void Velmora_External_ExternalInterface_set__javaClassName(MonoObject* value) {
  ExternalInterface::_javaClassName = ScriptObject::ReadString(value);
}

MonoObject* Velmora_External_ExternalInterface_Call(MonoObject* type, MonoObject* data) {
  auto answer = ExternalInterface::Call(ScriptObject::ReadString(type), ScriptObject::ReadString(data));
  if (!answer) {
    Velmora::ScriptApi::RaiseInScript("System.InvalidOperationException", answer.error().message);
    return nullptr;
  }
  return ScriptObject::NewString(answer.value());
}

void Velmora_External_ExternalInterface_SendMessage(MonoObject* json) {
  if (!ExternalInterface::SendMessage(ScriptObject::ReadString(json)))
    Velmora::ScriptApi::RaiseInScript("System.InvalidOperationException",
                                      "ExternalInterface.SendMessage: no script bridge exists to take the message");
}

}  // namespace Bindings
