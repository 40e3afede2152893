// Web sockets as a script compiled against Velmora.dll uses them
// (tests/scripts/WebSocketScripts.cs), against the loopback server of the
// engine's socket tests: every callback of the registered signatures is
// reached, and one that throws is logged while the socket goes on.
#include <gtest/gtest.h>

#include <string>

#include "bridge/Register.h"
#include "bridge/ScriptApi.h"
#include "bridge/Shutdown.h"
#include "tests/engine/web/WebSocketPeer.h"
#include "tests/engine/web/WebTest.h"
#include "tests/support/ScriptTest.h"

namespace Velmora {
namespace {

class WebSocketScriptTest : public Engine::Testing::WebTest {
 protected:
  WebSocketScriptTest() : scripts(Testing::LoadTestScript("WebSocketScripts")) {
    if (Engine::ScriptDomain* domain = Engine::ScriptDomain::Get()) {  // as start-up does
      App::Register::Base(*domain);
      App::Register::WebSockets(*domain);
    }
  }
  std::string Call(const char* method, std::initializer_list<std::string> args = {}) {
    return Testing::CallWithTexts(scripts, "WebSocketScripts.Probe", method, args);
  }
  bool StepUntilLogged(const std::string& what) {
    return StepUntil([&] { return Call("Log").find(what) != std::string::npos; });
  }

  Engine::ScriptAssembly scripts;
  Engine::Testing::WebSocketPeer peer;
};

TEST_F(WebSocketScriptTest, AScriptExchangesMessagesAndClosesAndAThrowingCallbackIsOnlyLogged) {
  ASSERT_TRUE(peer.ok());
  const std::string url = peer.Url("/echo");
  EXPECT_EQ(Call("Echo", {url}), "Connecting");
  ASSERT_TRUE(StepUntilLogged("closed")) << Call("Log");
  EXPECT_EQ(Call("Log"), "open Open|message hi|message \x01\x02\x03 bytes 1,2,3|closed 4000 bye Closed");
  const std::string errors = log.Text();
  EXPECT_NE(errors.find("Invoke(2) ERROR!\nWebSocket(" + url + ")\nhi"), std::string::npos) << errors;
  EXPECT_NE(errors.find("the first message is refused"), std::string::npos) << errors;
}

TEST_F(WebSocketScriptTest, AFailureReachesTheErrorThenTheClosedCallback) {
  EXPECT_EQ(Call("Unreachable", {"ws://127.0.0.1:1/"}), "once");
  ASSERT_TRUE(StepUntilLogged("closed")) << Call("Log");
  EXPECT_EQ(Call("Log").rfind("error Cannot connect to ws://127.0.0.1:1/: ", 0), 0u) << Call("Log");
  EXPECT_NE(Call("Log").find("|closed 1006 False"), std::string::npos) << Call("Log");
}

TEST_F(WebSocketScriptTest, ShutdownDropsOpenAndConnectingSocketsWithoutAReport) {
  ASSERT_TRUE(peer.ok());
  const size_t before = ScriptApi::HeldCount();
  Call("Clear");
  EXPECT_EQ(Call("Keep", {peer.Url("/echo")}), "Connecting");
  ASSERT_TRUE(StepUntilLogged("open"));
  EXPECT_EQ(Call("Keep", {peer.SilentUrl()}), "Connecting");  // never answers
  EXPECT_EQ(ScriptApi::HeldCount(), before + 2);

  Shutdown();  // returns without waiting for either peer

  EXPECT_EQ(ScriptApi::HeldCount(), 0u);
  for (int frame = 0; frame < 20; ++frame) StepFrame();
  EXPECT_EQ(Call("Log"), "open");
}

}  // namespace
}  // namespace Velmora
