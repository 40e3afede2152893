// The per-frame fast path: static methods called through unmanaged thunks.
#include "engine/scene/Log.h"
#include "engine/script/ScriptThunk.h"
#include "tests/engine/script/ScriptFixture.h"

namespace Engine::Testing {
namespace {

using ScriptThunkTest = ScriptTest;

// The signature cannot be deduced from the arguments, so callers spell it out. If creation fails,
// the test is marked as failed and an empty thunk is returned, whose calls give errors.
template <class Signature>
ScriptThunk<Signature> Thunk(const char* name, int paramCount) {
  auto thunk = ScriptThunk<Signature>::Create(ScriptTest::Method("Game.Main", name, paramCount));
  EXPECT_TRUE(thunk) << thunk.error().message;
  return thunk.value_or(ScriptThunk<Signature>());
}

TEST_F(ScriptThunkTest, CallsStaticMethodsOfSimpleSignatures) {
  auto add = Thunk<int32_t(int32_t, int32_t)>("Add", 2);
  // One thunk serves repeated calls with changing arguments, giving 40, 41 and 42.
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(add.Call(i, 40).value(), 40 + i);

  auto negate = Thunk<bool(bool)>("Not", 1);
  EXPECT_FALSE(negate.Call(true).value());
  EXPECT_TRUE(negate.Call(false).value());

  auto echo = Thunk<ScriptObject(ScriptObject)>("Echo", 1);
  EXPECT_EQ(echo.Call(ScriptObject::FromString("frame ✓")).value().AsString(), "frame ✓");

  auto length = Thunk<int32_t(ScriptObject)>("Length", 1);
  EXPECT_EQ(length.Call(ScriptObject::FromString("four")).value(), 4);

  auto tick = Thunk<void()>("Tick", 0);
  auto ticks = Thunk<int32_t()>("Ticks", 0);
  // The tick counter lives in the script and may have advanced already, so the test compares with
  // a starting value: five calls must add exactly 5.
  int32_t before = ticks.Call().value();
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(tick.Call());
  EXPECT_EQ(ticks.Call().value(), before + 5);

  // Twice is declared by Game.Base but looked up on Game.Main, so thunks also work for inherited
  // static methods.
  auto inherited = ScriptThunk<int32_t(int32_t)>::Create(Method("Game.Main", "Twice", 1));
  ASSERT_TRUE(inherited);
  EXPECT_EQ(inherited->Call(8).value(), 16);
}

// Goes from host to script through a thunk and back to the host through an internal call: 3
// becomes 30 in the host function and 31 on return.
TEST_F(ScriptThunkTest, ReachesTheHostThroughInternalCalls) {
  auto scale = Thunk<int32_t(int32_t)>("CallScale", 1);
  EXPECT_EQ(scale.Call(3).value(), 31);
  auto raw = Thunk<int32_t(int32_t, int32_t)>("CallAddRaw", 2);
  EXPECT_EQ(raw.Call(2, 5).value(), 7);
}

// An exception thrown by the script comes back as the error of the call's result, with its managed
// type name, message and trace, and does not unwind through C++ frames.
TEST_F(ScriptThunkTest, ManagedExceptionsBecomeScriptErrors) {
  auto fail = Thunk<void()>("Fail", 0).Call();
  ASSERT_FALSE(fail);
  EXPECT_EQ(fail.error().typeName, "System.InvalidOperationException");
  EXPECT_EQ(fail.error().message, "the script gave up");
  EXPECT_NE(fail.error().fullText.find("Game.Main.Fail"), std::string::npos) << fail.error().fullText;

  // The thunk is kept in a variable so that it can be called again after the division by zero,
  // which shows that one exception does not spoil it.
  auto divide = Thunk<int32_t(int32_t, int32_t)>("Divide", 2);
  auto byZero = divide.Call(1, 0);
  ASSERT_FALSE(byZero);
  EXPECT_EQ(byZero.error().typeName, "System.DivideByZeroException");
  EXPECT_EQ(divide.Call(9, 3).value(), 3);  // the thunk still works

  // An empty ScriptObject reaches the script as a null reference, so reading its length throws
  // there.
  auto nullText = Thunk<int32_t(ScriptObject)>("Length", 1).Call(ScriptObject());
  ASSERT_FALSE(nullText);
  EXPECT_EQ(nullText.error().typeName, "System.NullReferenceException");
}

// Create compares the method with the C++ signature up front, so a mismatch is an error before any
// call could pass wrongly typed arguments.
TEST_F(ScriptThunkTest, RefusesSignaturesThatDoNotMatch) {
  struct Case {
    ScriptResult<ScriptThunk<int32_t(int32_t)>> thunk;
    const char* error;
  };
  // Errors are matched as substrings. Add differs in parameter count, Not only in types. Instance
  // takes no parameters and so would also fail the signature comparison, but the reported reason
  // is that it is an instance method.
  const Case cases[] = {
      {ScriptThunk<int32_t(int32_t)>::Create(Method("Game.Main", "Add", 2)),
       "Game.Main.Add(int,int) is (int,int) -> int; the thunk was declared (int) -> int"},
      {ScriptThunk<int32_t(int32_t)>::Create(Method("Game.Main", "Not", 1)),
       "Game.Main.Not(bool) is (bool) -> bool; the thunk was declared (int) -> int"},
      {ScriptThunk<int32_t(int32_t)>::Create(Method("Game.Main", "Echo", 1)), "is (object) -> object"},
      {ScriptThunk<int32_t(int32_t)>::Create(Method("Game.Main", "Instance", 0)), "is an instance method"},
      {ScriptThunk<int32_t(int32_t)>::Create(ScriptMethod()), "no method"},
  };
  for (const Case& c : cases) {
    ASSERT_FALSE(c.thunk) << c.error;
    EXPECT_NE(c.thunk.error().message.find(c.error), std::string::npos) << c.thunk.error().message;
  }
  // A default-built thunk can be called and gives an error result instead of jumping through a
  // null pointer.
  auto empty = ScriptThunk<int32_t(int32_t)>().Call(1);
  ASSERT_FALSE(empty);
  EXPECT_NE(empty.error().message.find("empty script thunk"), std::string::npos);
}

}  // namespace
}  // namespace Engine::Testing
