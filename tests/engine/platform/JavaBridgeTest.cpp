// The engine's Java interface against real classes compiled by javac
// (tests/bridge/*.java) in a real JVM started inside the test program.
#include "engine/platform/JavaBridge.h"

#include <gtest/gtest.h>

#include "engine/platform/Settings.h"
#include "engine/script/InvocationContext.h"
#include "tests/engine/script/ScriptFixture.h"

namespace Engine {
namespace {

constexpr const char* kActivity = "com.velmora.tests.GameActivity";

// The JVM reads its class path once, when it starts: every case installs it
// before the first call of the program may happen.
void UseTestClassPath() {
  Settings settings;
  settings.javaClassPath = VELMORA_JAVA_TEST_CLASSES;
  Settings::Install(settings);
}

// May start the JVM, so the class path must be installed first. ASSERT macros need a function
// returning void, hence EXPECT and an empty JavaClass on failure; CallStatic answers that with an
// error, so the calling test still fails in an orderly way.
JavaClass Activity() {
  auto found = JavaBridge::FindClass(kActivity);
  EXPECT_TRUE(found) << found.error().message;
  return found ? found.value() : JavaClass();
}

class JavaBridgeTest : public testing::Test {
 protected:
  void SetUp() override { UseTestClassPath(); }
  // This resets the settings only. A JVM that is already running stays up for the rest of the
  // program and keeps its class path.
  void TearDown() override { Settings::Install(Settings{}); }
};

TEST_F(JavaBridgeTest, JvmStartsOnTheFirstClassLookupOnly) {
  // The JVM starts once per process, so this test can only observe the start if no earlier case
  // has caused it.
  if (JavaBridge::IsStarted()) GTEST_SKIP() << "an earlier case of this program started the JVM";
  EXPECT_FALSE(JavaBridge::IsStarted());
  ASSERT_TRUE(Activity());
  EXPECT_TRUE(JavaBridge::IsStarted());
}

struct TextCase {
  const char* name;
  std::string text;
  // Characters beyond U+FFFF count once although Java stores them as two units: "game 🎮 on" is 5 +
  // 1 + 3 = 9 code points, but 10 units.
  int codePoints;  // as Java counts them
};

class JavaBridgeTextTest : public JavaBridgeTest, public testing::WithParamInterface<TextCase> {};

TEST_P(JavaBridgeTextTest, TextsCrossAsUtf8BothWays) {
  const auto& param = GetParam();
  const JavaClass activity = Activity();

  auto echoed = JavaBridge::CallStatic(activity, "call_by_game", {"Echo", param.text});
  ASSERT_TRUE(echoed) << echoed.error().message;
  EXPECT_EQ(echoed.value(), param.text);

  // Echo alone would miss two conversion mistakes that cancel each other out. Here Java reports
  // the count it sees, so "plain text" must come back as "Describe|plain text|10".
  auto described = JavaBridge::CallStatic(activity, "call_by_game", {"Describe", param.text});
  ASSERT_TRUE(described) << described.error().message;
  EXPECT_EQ(described.value(), "Describe|" + param.text + "|" + std::to_string(param.codePoints));
}

// The last two cases matter most, because JNI's own modified UTF-8 encodes U+0000 and characters
// beyond U+FFFF differently from standard UTF-8. The NUL case passes its length of 3, as the
// literal would otherwise end at the NUL.
INSTANTIATE_TEST_SUITE_P(Cases, JavaBridgeTextTest,
                         testing::Values(TextCase{"Empty", "", 0}, TextCase{"Ascii", "plain text", 10},
                                         TextCase{"Latin", "Grüße, ça va", 12},
                                         TextCase{"Japanese", "日本語のテキスト", 8},
                                         TextCase{"BeyondBasicPlane", "game 🎮 on", 9},
                                         TextCase{"NulInside", std::string("a\0b", 3), 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(JavaBridgeTest, MalformedUtf8ReachesJavaAsReplacementCharacter) {
  // The literal is split because 'b' is a hex digit and would be read as part of the \xFF escape.
  // The byte FF never occurs in valid UTF-8; it comes back as EF BF BD, which is U+FFFD, with both
  // neighbours intact.
  auto echoed = JavaBridge::CallStatic(Activity(), "call_by_game", {"Echo", "a\xFF" "b"});
  ASSERT_TRUE(echoed) << echoed.error().message;
  EXPECT_EQ(echoed.value(), "a\xEF\xBF\xBD" "b");
}

TEST_F(JavaBridgeTest, NullResultIsEmptyText) {
  auto answer = JavaBridge::CallStatic(Activity(), "call_by_game", {"Nothing", "x"});
  ASSERT_TRUE(answer) << answer.error().message;
  // A caller therefore cannot tell a null result from an empty string.
  EXPECT_EQ(answer.value(), "");
}

TEST_F(JavaBridgeTest, JavaExceptionBecomesErrorWithItsText) {
  const JavaClass activity = Activity();
  auto thrown = JavaBridge::CallStatic(activity, "call_by_game", {"Throw", "no thanks"});
  ASSERT_FALSE(thrown);
  EXPECT_EQ(thrown.error().message, "java.lang.IllegalStateException: refused: no thanks");
  EXPECT_EQ(thrown.error().exceptionType, "java.lang.IllegalStateException");

  // JNI forbids most calls while an exception is pending, so a second successful call shows that
  // the first exception was cleared.
  auto after = JavaBridge::CallStatic(activity, "call_by_game", {"Echo", "still here"});
  ASSERT_TRUE(after) << "no exception stays pending: " << after.error().message;
  EXPECT_EQ(after.value(), "still here");
}

TEST_F(JavaBridgeTest, MissingClassOrMethodIsAnError) {
  auto missing = JavaBridge::FindClass("com.velmora.tests.NoSuchActivity");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().message.find("com.velmora.tests.NoSuchActivity"), std::string::npos)
      << missing.error().message;
  EXPECT_EQ(missing.error().exceptionType, "java.lang.NoClassDefFoundError");

  const JavaClass activity = Activity();
  struct Case {
    const char* method;
    std::vector<std::string> arguments;
  };
  // Arguments are passed as strings, so a method is found only if it has this name and takes
  // exactly that many strings.
  for (const Case& c : {Case{"no_such_method", {"a", "b"}},
                        Case{"call_by_game", {"only one"}},   // call_by_game(int) is no match
                        Case{"call_by_game", {"a", "b", "c"}}}) {
    auto answer = JavaBridge::CallStatic(activity, c.method, c.arguments);
    ASSERT_FALSE(answer) << c.method << "/" << c.arguments.size();
    EXPECT_NE(answer.error().message.find(c.method), std::string::npos) << answer.error().message;
  }

  auto other = JavaBridge::FindClass("com/velmora/tests/OtherActivity");  // slashes work too
  ASSERT_TRUE(other) << other.error().message;
  auto greeting = JavaBridge::CallStatic(other.value(), "greet", {"Ada"});
  ASSERT_TRUE(greeting) << greeting.error().message;
  EXPECT_EQ(greeting.value(), "hello Ada");
  // An empty JavaClass gives an error result, not a crash, which Activity() relies on when its
  // lookup fails.
  EXPECT_FALSE(JavaBridge::CallStatic(JavaClass(), "greet", {"Ada"}));
}

// Mono and the JVM in one process, in either start order: each runtime still
// turns faults in its own code into its own exceptions (the JVM's compiled
// null checks, Mono's null references and divisions by zero).
void ExpectBothRuntimesKeepTheirFaultHandling() {
  // Both runtimes install signal handlers for the whole process, and the one started later must
  // pass on faults that are not its own. The two Mono faults come first, then the JVM is asked to
  // handle one.
  InvocationContext divide(Testing::ScriptTest::Method("Game.Main", "Divide", 2));
  divide.PushInt32(1);
  divide.PushInt32(0);
  auto byZero = divide.Invoke();
  ASSERT_FALSE(byZero);
  EXPECT_EQ(byZero.error().typeName, "System.DivideByZeroException");

  InvocationContext length(Testing::ScriptTest::Method("Game.Main", "Length", 1));
  // An empty ScriptObject arrives in the script as null.
  length.PushObject(ScriptObject());
  auto nullText = length.Invoke();
  ASSERT_FALSE(nullText);
  EXPECT_EQ(nullText.error().typeName, "System.NullReferenceException");

  auto caught = JavaBridge::CallStatic(Activity(), "call_by_game", {"HotNullCheck", "abc"});
  ASSERT_TRUE(caught) << caught.error().message;
  EXPECT_EQ(caught.value(), "1000");
}

class JavaThenScriptsTest : public Testing::ScriptTest {
 public:
  static void SetUpTestSuite() {
    UseTestClassPath();
    // The class lookup is what starts the JVM, so it has to come before the script setup. The
    // order is only real in a process where neither runtime is running yet.
    ASSERT_TRUE(Activity());
    // This static function hides the one of the base class, so the base version must be called
    // explicitly.
    ScriptTest::SetUpTestSuite();
  }
  static void TearDownTestSuite() { Settings::Install(Settings{}); }
};

TEST_F(JavaThenScriptsTest, BothRuntimesKeepTheirFaultHandling) { ExpectBothRuntimesKeepTheirFaultHandling(); }

class ScriptsThenJavaTest : public Testing::ScriptTest {
 public:
  static void SetUpTestSuite() {
    ScriptTest::SetUpTestSuite();
    // Only the class path is prepared here; unless it already runs, the JVM starts inside the test
    // body at the Activity() call, after Mono has handled its two faults.
    UseTestClassPath();
  }
  static void TearDownTestSuite() { Settings::Install(Settings{}); }
};

TEST_F(ScriptsThenJavaTest, BothRuntimesKeepTheirFaultHandling) { ExpectBothRuntimesKeepTheirFaultHandling(); }

}  // namespace
}  // namespace Engine
