// The host's channel to the Java side, against real classes compiled by javac
// (tests/bridge/*.java) in a real JVM that the first Call starts.
#include "bridge/ExternalInterface.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/scene/HostState.h"
#include "engine/scene/Log.h"

namespace Velmora::External {
namespace {

constexpr const char* kActivity = "com.velmora.tests.GameActivity";
constexpr const char* kOther = "com.velmora.tests.OtherActivity";

class ExternalInterfaceTest : public testing::Test {
 protected:
  void SetUp() override {
    Engine::Settings settings;
    settings.javaClassPath = VELMORA_JAVA_TEST_CLASSES;  // read when the JVM starts
    Engine::Settings::Install(settings);
    Engine::HostState::MakeFresh();
  }
  void TearDown() override {
    Engine::HostState::MakeFresh();
    Engine::Settings::Install(Engine::Settings{});
  }

  static std::string Answer(const std::string& type, const std::string& data) {
    auto answer = ExternalInterface::Call(type, data);
    EXPECT_TRUE(answer) << answer.error().message;
    return answer ? answer.value() : "<error>";
  }
};

TEST_F(ExternalInterfaceTest, JvmStartsOnTheFirstCallOnly) {
  if (Engine::JavaBridge::IsStarted()) GTEST_SKIP() << "an earlier case of this program started the JVM";
  ExternalInterface::onMessage = [](const std::string&) {};
  EXPECT_TRUE(ExternalInterface::SendMessage("{}"));
  ExternalInterface::_javaClassName = kActivity;
  EXPECT_FALSE(Engine::JavaBridge::IsStarted());

  EXPECT_EQ(Answer("Echo", "first"), "first");
  EXPECT_TRUE(Engine::JavaBridge::IsStarted());
}

TEST_F(ExternalInterfaceTest, ClassNameStartsAsTheHostActivityOfTheSettings) {
  EXPECT_EQ(ExternalInterface::_javaClassName, "com.velmora.host.MainActivity");
  Engine::Settings settings;
  settings.applicationIdentifier = "com.example.game";
  settings.activityClassName = "GameActivity";
  EXPECT_EQ(HostActivityClassName(settings), "com.example.game.GameActivity");
}

TEST_F(ExternalInterfaceTest, CallPassesKindThenPayloadAndAnswersJavasText) {
  ExternalInterface::_javaClassName = kActivity;
  EXPECT_EQ(Answer("Describe", "tag-1"), "Describe|tag-1|5");
  EXPECT_EQ(Answer("Describe", "ゲーム 🎮 é"), "Describe|ゲーム 🎮 é|7");
  EXPECT_EQ(Answer("Echo", "{\"level\":\"über\"}"), "{\"level\":\"über\"}");
  EXPECT_EQ(Answer("Nothing", "x"), "") << "a null String is the empty text";
}

TEST_F(ExternalInterfaceTest, ClassIsLookedUpOnceAndKept) {
  ExternalInterface::_javaClassName = kActivity;
  EXPECT_EQ(Answer("Echo", "a"), "a");
  ExternalInterface::_javaClassName = kOther;
  EXPECT_EQ(Answer("Echo", "b"), "b") << "a name changed after the first Call is not read";
  EXPECT_EQ(ExternalInterface::_javaClassName, kOther);

  Engine::HostState::MakeFresh();
  ExternalInterface::_javaClassName = kOther;
  EXPECT_EQ(Answer("Echo", "c"), "other:c");
}

TEST_F(ExternalInterfaceTest, JavaExceptionComesBackAsErrorAndLaterCallsWork) {
  ExternalInterface::_javaClassName = kActivity;
  Engine::LogCapture log;
  auto thrown = ExternalInterface::Call("Throw", "auto");
  ASSERT_FALSE(thrown);
  EXPECT_EQ(thrown.error().message, "java.lang.IllegalStateException: refused: auto");
  EXPECT_EQ(Answer("Echo", "after"), "after");
  EXPECT_EQ(log.Count(Engine::LogLevel::Error), 0) << "the caller decides: " << log.Text();
}

TEST_F(ExternalInterfaceTest, MissingClassIsAnErrorAndIsLookedUpAgainNextTime) {
  ExternalInterface::_javaClassName = "com.velmora.tests.NoSuchActivity";
  auto missing = ExternalInterface::Call("Auto", "tag");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().message.find("com.velmora.tests.NoSuchActivity"), std::string::npos)
      << missing.error().message;

  ExternalInterface::_javaClassName = kActivity;
  EXPECT_EQ(Answer("Echo", "found"), "found");
}

TEST_F(ExternalInterfaceTest, SendMessageReachesTheInstalledHook) {
  std::vector<std::string> delivered;
  ExternalInterface::onMessage = [&](const std::string& json) { delivered.push_back(json); };
  EXPECT_TRUE(ExternalInterface::SendMessage(R"({"event":"resumed"})"));
  EXPECT_TRUE(ExternalInterface::SendMessage("ünïcode ✓"));
  EXPECT_EQ(delivered, (std::vector<std::string>{R"({"event":"resumed"})", "ünïcode ✓"}));
}

TEST_F(ExternalInterfaceTest, SendMessageWithoutScriptBridgeFailsWithAnError) {
  Engine::LogCapture log;
  EXPECT_FALSE(ExternalInterface::SendMessage("{}"));
  EXPECT_EQ(log.Count(Engine::LogLevel::Error, "SendMessage"), 1) << log.Text();
}

}  // namespace
}  // namespace Velmora::External
