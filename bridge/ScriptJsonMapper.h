#pragma once
// The script's JSON mapper: start-up's first registration sets the script
// API's Velmora.Utils.JsonUtil.Parse and Stringify to the default mapper of
// Velmora.dll (managed/Utils/JsonMapper.cs, the framework's
// DataContractJsonSerializer over the script's own records), before the
// script's "Awake". The script may replace either function afterwards.
// The host's own records go through the C++ mapper of core/utils/JsonUtil.h.
// Main thread only.

namespace Engine {
class ScriptDomain;
}

namespace Velmora::ScriptJsonMapper {

// Calls JsonUtil.InstallMapper in the domain, which must hold Velmora.dll.
// False, after an error line naming the cause, when it cannot: the script then
// starts without a mapper, and its JsonUtil.ParseObject says so.
bool Install(Engine::ScriptDomain& domain);

}  // namespace Velmora::ScriptJsonMapper
