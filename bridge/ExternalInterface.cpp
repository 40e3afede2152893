/*
 * Passes strings between the host and native code: Call returns Java's answer or error, and
 * SendMessage feeds the installed hook.
 */
#include "bridge/ExternalInterface.h"

#include "engine/scene/Log.h"

namespace Velmora::External {

Engine::JavaResult<std::string> ExternalInterface::Call(const std::string& type, const std::string& data) {
  Engine::JavaClass& javaClass = state().javaClass;
  if (!javaClass) {
    auto found = Engine::JavaBridge::FindClass(_javaClassName);
    if (!found) return found.error();
    // javaClass refers into the kept state record, so this assignment is what spares later calls
    // the lookup.
    javaClass = std::move(found).value();
  }
  return Engine::JavaBridge::CallStatic(javaClass, "call_by_game", {type, data});
}

bool ExternalInterface::SendMessage(const std::string& json) {
  if (!onMessage) {
    Engine::Log::Error("ExternalInterface.SendMessage: no script bridge is created yet; the message is dropped");
    return false;
  }
  onMessage(json);
  return true;
}

}  // namespace Velmora::External
