#pragma once
// Loading the host tests' C# scripts (tests/scripts/*.cs, compiled against
// Velmora.dll at build time) into the script domain with the API assembly.
//
//   Engine::ScriptAssembly scripts = LoadTestScript("ApiScripts");
//   auto probe = scripts.GetType("ApiScripts.Probe");
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge/ScriptApi.h"
#include "engine/platform/FileSystem.h"
#include "engine/script/InvocationContext.h"
#include "engine/script/ScriptDomain.h"

namespace Velmora::Testing {

// The bytes of tests/scripts/<name>.cs as compiled.
inline std::vector<uint8_t> TestScriptBytes(const std::string& name) {
  auto bytes = Engine::ReadWholeFile(std::string(VELMORA_TEST_SCRIPTS_DIR) + "/" + name + ".dll");
  EXPECT_TRUE(bytes.has_value()) << name << ".dll was not built";
  return bytes.value_or(std::vector<uint8_t>{});
}

// The domain with Velmora.dll and the script loaded, bindings initialised.
inline Engine::ScriptAssembly LoadTestScript(const std::string& name) {
  Engine::ScriptDomain* domain = ScriptApi::CreateDomain();
  if (!domain) {
    ADD_FAILURE() << "no script domain";
    return {};
  }
  auto loaded = domain->LoadAssembly(TestScriptBytes(name), name + ".dll");
  if (!loaded) {
    ADD_FAILURE() << loaded.error().fullText;
    return {};
  }
  ScriptApi::InitializeBindings(*domain);
  return loaded.value();
}

}  // namespace Velmora::Testing
