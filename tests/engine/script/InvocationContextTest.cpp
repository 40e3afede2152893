// Calls through the invocation context: arguments, results, script errors,
// misuse, and the handles it gives back on every path.
#include <functional>

#include <mono/metadata/mono-gc.h>

#include "engine/scene/Log.h"
#include "engine/script/InvocationContext.h"
#include "tests/engine/script/ScriptFixture.h"

namespace Engine::Testing {
namespace {

using InvocationContextTest = ScriptTest;
using Pushes = std::function<void(InvocationContext&)>;

// Calls a Game.Main method in one go: looks it up by name and parameter count, lets push add the
// arguments, then invokes. The context dies on return, so the result has to keep its object alive
// by itself. An empty push means no arguments.
ScriptResult<ScriptObject> CallMain(const char* name, int paramCount, const Pushes& push = {}) {
  InvocationContext call(ScriptTest::Method("Game.Main", name, paramCount));
  if (push) push(call);
  return call.Invoke();
}

TEST_F(InvocationContextTest, PassesArgumentsInOrderAndAnswersResults) {
  auto sum = CallMain("Add", 2, [](InvocationContext& c) { c.PushInt32(40); c.PushInt32(2); });
  ASSERT_TRUE(sum) << sum.error().fullText;
  EXPECT_EQ(sum->AsInt32(), 42);

  auto negated = CallMain("Not", 1, [](InvocationContext& c) { c.PushBool(true); });
  ASSERT_TRUE(negated);
  EXPECT_FALSE(negated->AsBool());

  auto label = CallMain("Label", 3, [](InvocationContext& c) {
    c.PushString("ada");
    c.PushInt32(3);
    c.PushBool(true);
  });
  ASSERT_TRUE(label) << label.error().fullText;
  EXPECT_EQ(label->AsString(), "ADA X3");

  auto inherited = CallMain("Twice", 1, [](InvocationContext& c) { c.PushInt32(21); });
  ASSERT_TRUE(inherited);
  EXPECT_EQ(inherited->AsInt32(), 42);

  auto nothing = CallMain("Nothing", 0);
  ASSERT_TRUE(nothing);
  EXPECT_FALSE(nothing.value());  // void answers null
}

TEST_F(InvocationContextTest, ObjectsGoInAndComeBack) {
  auto counter = CallMain("MakeCounter", 1, [](InvocationContext& c) { c.PushInt32(5); });
  ASSERT_TRUE(counter);
  EXPECT_EQ(counter->TypeName(), "Game.Counter");
  // The count lives in the managed counter started at 5, so answers of 6 and then 7 show that the
  // object itself is passed and not a copy.
  for (int expected : {6, 7}) {  // the same managed object each time
    auto next = CallMain("Advance", 1, [&](InvocationContext& c) { c.PushObject(counter.value()); });
    ASSERT_TRUE(next) << next.error().fullText;
    EXPECT_EQ(next->AsInt32(), expected);
  }
  // An empty ScriptObject is a valid argument and arrives as a null reference, unlike an argument
  // that was never pushed.
  auto typeOfNull = CallMain("TypeOf", 1, [](InvocationContext& c) { c.PushObject(ScriptObject()); });
  ASSERT_TRUE(typeOfNull);
  EXPECT_EQ(typeOfNull->AsString(), "null");
  auto typeOfBox = CallMain("TypeOf", 1, [&](InvocationContext& c) { c.PushObject(counter.value()); });
  EXPECT_EQ(typeOfBox->AsString(), "Game.Counter");
}

TEST_F(InvocationContextTest, InstanceMethodsDispatchOnTheirTarget) {
  auto derived = CallMain("MakeDerived", 0);
  // Checks the call and then its object, because a successful call may still answer null.
  ASSERT_TRUE(derived && derived.value());
  // Looked up on Game.Base while the target comes from MakeDerived. The override has to be picked
  // from the target's class before the call, since mono_runtime_invoke by itself runs exactly the
  // method it is given.
  InvocationContext describe(Method("Game.Base", "Describe", 0), derived.value());
  auto text = describe.Invoke();
  ASSERT_TRUE(text) << text.error().fullText;
  EXPECT_EQ(text->AsString(), "derived");  // the override, as C# would call it
}

TEST_F(InvocationContextTest, APushedObjectSurvivesACollectionBeforeTheCall) {
  // No host variable refers to the pushed string, so between the push and the call only the
  // context can keep it alive. A full collection is forced in that gap, and the long text with its
  // own ending would show damage at either end.
  InvocationContext echo(Method("Game.Main", "Echo", 1));
  echo.PushString(std::string(1000, 'x') + "end");
  mono_gc_collect(mono_gc_max_generation());  // moves or frees anything not held
  auto result = echo.Invoke();
  ASSERT_TRUE(result);
  EXPECT_EQ(result->AsString(), std::string(1000, 'x') + "end");
}

// One managed failure: which method to call with what, and what its ScriptError must say. PrintTo
// gives GoogleTest a readable name where it would otherwise dump the struct's bytes.
struct ThrowCase {
  const char* method;
  int paramCount;
  Pushes push;
  const char* typeName;
  const char* message;  // nullptr: not checked
  const char* frame;    // a line of the managed stack trace
  friend void PrintTo(const ThrowCase& c, std::ostream* out) { *out << c.method; }
};

// Adds the parameter through WithParamInterface, because ScriptTest already brings the GoogleTest
// base class that TestWithParam would bring a second time.
class ScriptErrorTest : public ScriptTest, public ::testing::WithParamInterface<ThrowCase> {};

TEST_P(ScriptErrorTest, ManagedExceptionsBecomeScriptErrors) {
  const ThrowCase& c = GetParam();
  auto result = CallMain(c.method, c.paramCount, c.push);
  ASSERT_FALSE(result);
  const ScriptError& error = result.error();
  EXPECT_TRUE(error.IsManaged());
  EXPECT_EQ(error.typeName, c.typeName);
  if (c.message) {
    EXPECT_EQ(error.message, c.message);
  }
  // rfind with position 0 can match only at the start, so this is a prefix test: the full text
  // must open with the type name and a colon.
  EXPECT_EQ(error.fullText.rfind(std::string(c.typeName) + ": ", 0), 0u) << error.fullText;
  EXPECT_NE(error.fullText.find(c.frame), std::string::npos) << error.fullText;
  // The runtime goes on.
  auto after = CallMain("Add", 2, [](InvocationContext& call) { call.PushInt32(1); call.PushInt32(1); });
  ASSERT_TRUE(after);
  EXPECT_EQ(after->AsInt32(), 2);
}

// Where the message is nullptr the wording belongs to the runtime; messages worded by the script
// are compared exactly. Length gets a null argument, which is a correct call whose failure comes
// from inside the script.
INSTANTIATE_TEST_SUITE_P(
    InvocationContext, ScriptErrorTest,
    ::testing::Values(
        ThrowCase{"Fail", 0, {}, "System.InvalidOperationException", "the script gave up", "at Game.Main.Fail ()"},
        ThrowCase{"Length", 1, [](InvocationContext& c) { c.PushObject(ScriptObject()); },
                  "System.NullReferenceException", nullptr, "at Game.Main.Length"},
        ThrowCase{"Reject", 1, [](InvocationContext& c) { c.PushString("bad input"); }, "System.ArgumentException",
                  "rejected: bad input", "at Game.Main.Reject"},
        ThrowCase{"Divide", 2, [](InvocationContext& c) { c.PushInt32(1); c.PushInt32(0); },
                  "System.DivideByZeroException", nullptr, "at Game.Main.Divide"},
        // The full text includes the inner exception.
        ThrowCase{"FailWithInner", 0, {}, "System.ApplicationException", "outer", "the script gave up"}),
    VELMORA_CASE_NAMES(method));

// The call is stored as a function, because the list of cases is built before the suite has set up
// its scripts, and the errors have to arise inside the test's LogCapture.
struct MisuseCase {
  const char* what;
  std::function<ScriptResult<ScriptObject>()> call;
  const char* error;  // a fragment of the error, which is also logged
  friend void PrintTo(const MisuseCase& c, std::ostream* out) { *out << c.what; }
};

class MisuseTest : public ScriptTest, public ::testing::WithParamInterface<MisuseCase> {};

TEST_P(MisuseTest, ProgrammerErrorsAreLoggedAndAnsweredWithoutCalling) {
  const MisuseCase& c = GetParam();
  // The counter is read through ordinary calls before and after. The first reading comes before
  // the LogCapture and the last one after the log checks, so those checks cover c.call() alone.
  auto ticks = [] { return CallMain("Ticks", 0).value().AsInt32(); };
  int ticksBefore = ticks();
  LogCapture log;
  auto result = c.call();
  ASSERT_FALSE(result) << c.what;
  EXPECT_NE(result.error().message.find(c.error), std::string::npos) << result.error().message;
  EXPECT_FALSE(result.error().IsManaged());
  // The two counts together say that exactly one error was logged and that it is the expected one.
  EXPECT_EQ(log.Count(LogLevel::Error), 1) << log.Text();
  EXPECT_EQ(log.Count(LogLevel::Error, c.error), 1) << log.Text();
  EXPECT_EQ(ticks(), ticksBefore) << "the method ran";
}

ScriptResult<ScriptObject> TickWith(const Pushes& push) { return CallMain("Tick", 0, push); }

// The first mistake decides the error: the wrong kind case pushes one bool to a method of two
// ints, and the answer is about the bool, not about the missing second argument.
INSTANTIATE_TEST_SUITE_P(
    InvocationContext, MisuseTest,
    ::testing::Values(
        MisuseCase{"an argument too many",
                   [] { return TickWith([](InvocationContext& c) { c.PushInt32(1); }); },
                   "Game.Main.Tick() takes 0 arguments; one more was pushed"},
        MisuseCase{"three to a method of two",
                   [] {
                     return CallMain("Add", 2, [](InvocationContext& c) {
                       c.PushInt32(1);
                       c.PushInt32(2);
                       c.PushInt32(3);
                       c.PushBool(true);  // a second mistake is not logged again
                     });
                   },
                   "Game.Main.Add(int,int) takes 2 arguments; one more was pushed"},
        MisuseCase{"too few", [] { return CallMain("Add", 2, [](InvocationContext& c) { c.PushInt32(1); }); },
                   "Game.Main.Add(int,int) takes 2 arguments; 1 pushed"},
        MisuseCase{"the wrong kind", [] { return CallMain("Add", 2, [](InvocationContext& c) { c.PushBool(true); }); },
                   "argument 1 is int, a bool was pushed"},
        MisuseCase{"a string for an int", [] { return CallMain("Add", 2, [](InvocationContext& c) { c.PushString("1"); }); },
                   "argument 1 is int, a string was pushed"},
        MisuseCase{"the wrong class",
                   [] { return CallMain("Advance", 1, [](InvocationContext& c) { c.PushString("counter"); }); },
                   "argument 1 is Game.Counter, a System.String was pushed"},
        MisuseCase{"an instance method without its target",
                   [] { return InvocationContext(ScriptTest::Method("Game.Main", "Instance", 0)).Invoke(); },
                   "Game.Main.Instance() is an instance method"},
        MisuseCase{"a target for a static method",
                   [] {
                     return InvocationContext(ScriptTest::Method("Game.Main", "Tick", 0), ScriptObject::FromString("x"))
                         .Invoke();
                   },
                   "Game.Main.Tick() is static"},
        MisuseCase{"a target of the wrong class",
                   [] {
                     // A string is a valid object but no instance of Game.Main. The refusal has to
                     // come before the call, since mono_runtime_invoke does not check the target's
                     // class.
                     return InvocationContext(ScriptTest::Method("Game.Main", "Instance", 0),
                                              ScriptObject::FromString("x"))
                         .Invoke();
                   },
                   "cannot be called on a System.String"},
        MisuseCase{"a method the lookup did not find", [] { return InvocationContext(ScriptMethod()).Invoke(); },
                   "empty method handle"},
        MisuseCase{"a second Invoke",
                   [] {
                     InvocationContext call(ScriptTest::Method("Game.Main", "Nothing", 0));
                     // A failed first call is turned into an error with other words, so the case
                     // cannot pass unless the first Invoke worked and the second was refused.
                     if (!call.Invoke()) return ScriptResult<ScriptObject>(ScriptError::Host("first call failed"));
                     return call.Invoke();
                   },
                   "Game.Main.Nothing() was invoked twice"}),
    VELMORA_CASE_NAMES(what));

struct DisposalCase {
  const char* path;
  std::function<void(InvocationContext&)> finish;  // what happens after the push
  const char* method;
  friend void PrintTo(const DisposalCase& c, std::ostream* out) { *out << c.path; }
};

class DisposalTest : public ScriptTest, public ::testing::WithParamInterface<DisposalCase> {};

TEST_P(DisposalTest, EveryPathGivesItsHandlesBack) {
  const DisposalCase& c = GetParam();
  // The count may include handles held elsewhere, so the test compares with this reading and not
  // with zero.
  size_t before = ScriptObject::LiveHandleCount();
  {
    InvocationContext call(Method("Game.Main", c.method, 1));
    call.PushString("held until the context is done");
    // Shows that the push did take a handle; without it the comparison after the scope would also
    // hold if nothing had been counted.
    EXPECT_GT(ScriptObject::LiveHandleCount(), before);
    c.finish(call);
  }
  // Read after the closing brace, once the context's destructor has run; a result from c.finish is
  // a temporary and is gone by then.
  EXPECT_EQ(ScriptObject::LiveHandleCount(), before) << c.path;
}

INSTANTIATE_TEST_SUITE_P(
    InvocationContext, DisposalTest,
    ::testing::Values(DisposalCase{"answered", [](InvocationContext& c) { EXPECT_TRUE(c.Invoke()); }, "Length"},
                      DisposalCase{"threw", [](InvocationContext& c) { EXPECT_FALSE(c.Invoke()); }, "Reject"},
                      DisposalCase{"misused",
                                   [](InvocationContext& c) {
                                     // The surplus push below is expected to log an error; the
                                     // capture is there to take it.
                                     LogCapture quiet;
                                     c.PushInt32(1);
                                     EXPECT_FALSE(c.Invoke());
                                   },
                                   "Length"},
                      DisposalCase{"never invoked", [](InvocationContext&) {}, "Length"}),
    VELMORA_CASE_NAMES(path));

}  // namespace
}  // namespace Engine::Testing
