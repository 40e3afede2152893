#pragma once
// Loading the host tests' C# scripts (tests/scripts/*.cs, compiled against
// Velmora.dll at build time) into the script domain with the API assembly.
//
//   Engine::ScriptAssembly scripts = LoadTestScript("ApiScripts");
//   auto probe = scripts.GetType("ApiScripts.Probe");
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>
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

// `type`.`method`(text) of a loaded test script: its result, or null and a
// test failure with the script's error.
inline Engine::ScriptObject CallWithText(const Engine::ScriptAssembly& scripts, const char* type, const char* method,
                                         std::string_view text) {
  auto found = scripts.GetType(type);
  if (!found) {
    ADD_FAILURE() << found.error().message;
    return {};
  }
  Engine::InvocationContext call(found->GetMethod(method, 1));
  call.PushString(text);
  auto result = call.Invoke();
  EXPECT_TRUE(result) << result.error().fullText;
  return result.value_or(Engine::ScriptObject());
}

// `type`.`method`(texts) of a loaded test script: its result as text, or
// "error: " and the script's error.
inline std::string CallWithTexts(const Engine::ScriptAssembly& scripts, const char* type, const char* method,
                                 std::initializer_list<std::string> texts) {
  auto found = scripts.GetType(type);
  if (!found) return "error: " + found.error().message;
  Engine::InvocationContext call(found->GetMethod(method, static_cast<int>(texts.size())));
  for (const std::string& text : texts) call.PushString(text);
  auto result = call.Invoke();
  if (!result) return "error: " + result.error().fullText;
  return result->AsString();
}

// `type`.`method`(wrappers of `objects`) of a loaded test script: its result
// as text (ScriptObject::AsString), or "error: " and the script's error.
inline std::string CallWithObjects(const Engine::ScriptAssembly& scripts, const char* type, const char* method,
                                   std::initializer_list<Engine::Object*> objects) {
  auto found = scripts.GetType(type);
  if (!found) return "error: " + found.error().message;
  Engine::InvocationContext call(found->GetMethod(method, static_cast<int>(objects.size())));
  for (Engine::Object* object : objects) call.PushObject(ScriptApi::Wrap(object));
  auto result = call.Invoke();
  if (!result) return "error: " + result.error().fullText;
  return result->AsString();
}

}  // namespace Velmora::Testing
