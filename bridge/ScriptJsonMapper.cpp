/*
 * Runs the script-side method that installs the JSON mapper, and turns a missing type or a failed
 * call into a log line and false.
 */
#include "bridge/ScriptJsonMapper.h"

#include "engine/scene/Log.h"
#include "engine/script/InvocationContext.h"
#include "engine/script/ScriptDomain.h"

namespace Velmora::ScriptJsonMapper {

bool Install(Engine::ScriptDomain& domain) {
  auto jsonUtil = domain.GetType("Velmora.Utils.JsonUtil");
  if (!jsonUtil) {
    // Returning here keeps the code below from dereferencing a lookup that found no type.
    Engine::Log::ErrorFormat("[JsonUtil] the script's JSON mapper cannot be installed: {0}", jsonUtil.error().message);
    return false;
  }
  Engine::InvocationContext call(jsonUtil->GetMethod("InstallMapper", 0));
  auto installed = call.Invoke();
  if (!installed) {
    Engine::Log::ErrorFormat("[JsonUtil] the script's JSON mapper cannot be installed: {0}",
                             installed.error().fullText);
    return false;
  }
  return true;
}

}  // namespace Velmora::ScriptJsonMapper
