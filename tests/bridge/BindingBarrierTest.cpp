// The barrier of every internal call, seen from a real C# script compiled
// against Velmora.dll: a C++ exception escaping a binding reaches the script
// as a managed exception with its message, and (debug builds) a binding
// called off the main thread is refused with a message naming it.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

#include "bridge/ExternalInterface.h"
#include "tests/support/EngineTest.h"
#include "tests/support/ScriptTest.h"

namespace Velmora {
namespace {

using External::ExternalInterface;

class BindingBarrierTest : public Engine::Testing::EngineTest {
 protected:
  BindingBarrierTest() : scripts(Testing::LoadTestScript("BarrierScripts")) {}
  ~BindingBarrierTest() override { ExternalInterface::onMessage = nullptr; }

  std::string Call(const char* method, std::initializer_list<std::string> texts = {}) {
    return Testing::CallWithTexts(scripts, "BarrierScripts.Probe", method, texts);
  }

  Engine::ScriptAssembly scripts;
};

struct ThrownCase {
  const char* name;
  void (*thrower)(const std::string& json);
  const char* seen;
};

class BindingThatThrowsTest : public BindingBarrierTest, public ::testing::WithParamInterface<ThrownCase> {};

TEST_P(BindingThatThrowsTest, ReachesTheScriptAsAManagedException) {
  ExternalInterface::onMessage = GetParam().thrower;
  EXPECT_EQ(Call("SendMessage", {"{}"}), GetParam().seen);
  // The script and the runtime go on as before.
  ExternalInterface::onMessage = [](const std::string&) {};
  EXPECT_EQ(Call("SendMessage", {"{}"}), "returned");
}

INSTANTIATE_TEST_SUITE_P(
    Exceptions, BindingThatThrowsTest,
    ::testing::Values(
        ThrownCase{"StandardException",
                   [](const std::string& json) { throw std::runtime_error("no handler for " + json); },
                   "System.InvalidOperationException: no handler for {}"},
        ThrownCase{"OutOfMemory", [](const std::string&) { throw std::bad_alloc(); },
                   "System.OutOfMemoryException: Velmora.External.ExternalInterface.SendMessage: out of memory"},
        ThrownCase{"NotAStandardException", [](const std::string&) { throw 42; },
                   "System.InvalidOperationException: Velmora.External.ExternalInterface.SendMessage failed "
                   "with an exception that is not a std::exception"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BindingBarrierTest, ABindingCalledOffTheMainThreadIsRefusedInDebugBuilds) {
#ifdef NDEBUG
  GTEST_SKIP() << "the main-thread check is compiled in debug builds only";
#else
  Step(3);
  EXPECT_EQ(Call("FrameCountFromAnotherThread"),
            "System.InvalidOperationException: Velmora.Engine.Time.get_frameCount was called from a thread other "
            "than the main thread; the script API is main thread only");
  EXPECT_EQ(Call("FrameCount"), "read 3");
#endif
}

}  // namespace
}  // namespace Velmora
