#pragma once
// The script domain and the test assemblies, shared by the script host's tests.
//
// The runtime starts once per process (ctest runs each case in its own); the
// internal calls of TestApi.dll are bound before any script that calls them
// is compiled. Mono's own "cannot resolve internal call" lines on stderr are
// expected from the unbound-call case.

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

#include "engine/platform/FileSystem.h"
#include "engine/script/ScriptDomain.h"
#include "engine/script/ScriptObject.h"

namespace Engine::Testing {

// A readable, unique name for a case of a parameterised test.
inline std::string CaseName(std::string_view text, size_t index) {
  std::string name;
  for (char c : text) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return (name.empty() ? "empty" : name) + "_" + std::to_string(index);
}
#define VELMORA_CASE_NAMES(field) \
  [](const auto& info) { return ::Engine::Testing::CaseName(info.param.field, info.index); }

inline int32_t ScaleByTen(int32_t value) { return value * 10; }
inline MonoObject* Greet(MonoObject* name) { return ScriptObject::NewString("hello, " + ScriptObject::ReadString(name)); }
inline uint8_t IsEven(int32_t value) { return value % 2 == 0; }
inline int32_t AddRaw(int32_t a, int32_t b) { return a + b; }

class ScriptTest : public ::testing::Test {
 public:  // also used by the helpers of the test files
  static void SetUpTestSuite() {
    ScriptDomain::AddInternalCall("Velmora.Tests.Host::Scale", &ScaleByTen);
    ScriptDomain::AddInternalCall("Velmora.Tests.Host::Greet", &Greet);
    ScriptDomain::AddInternalCall("Velmora.Tests.Host::IsEven", &IsEven);
    ScriptDomain::AddRawInternalCall("Velmora.Tests.Host::AddRaw", &AddRaw);
    domain_ = ScriptDomain::Create("VelmoraTests");
    ASSERT_NE(domain_, nullptr);
    api_ = Load(VELMORA_SCRIPT_TEST_API, "TestApi.dll");
    scripts_ = Load(VELMORA_SCRIPT_TEST_SCRIPTS, "TestScripts.dll");
  }

  static std::vector<uint8_t> Bytes(const char* path) {
    auto bytes = ReadWholeFile(path);
    EXPECT_TRUE(bytes) << path;
    return bytes.value_or(std::vector<uint8_t>());
  }

  static ScriptAssembly Load(const char* path, const char* label) {
    auto assembly = domain_->LoadAssembly(Bytes(path), label);
    EXPECT_TRUE(assembly) << assembly.error().message;
    return assembly.value_or(ScriptAssembly());
  }

  static ScriptType Type(const char* fullName) {
    auto type = scripts_.GetType(fullName);
    EXPECT_TRUE(type) << type.error().message;
    return type.value_or(ScriptType());
  }

  static ScriptMethod Method(const char* typeName, const char* name, int paramCount) {
    ScriptMethod method = Type(typeName).GetMethod(name, paramCount);
    EXPECT_TRUE(method) << typeName << "." << name << "/" << paramCount;
    return method;
  }

  static inline ScriptDomain* domain_ = nullptr;
  static inline ScriptAssembly api_;
  static inline ScriptAssembly scripts_;
};

}  // namespace Engine::Testing
