// Script callbacks through the delegate registry: a registered signature calls
// the script, anything else is an error that names the signature.
#include <gtest/gtest.h>
#include <mono/metadata/appdomain.h>
#include <mono/metadata/class.h>
#include <mono/metadata/debug-helpers.h>
#include <mono/metadata/mono-gc.h>
#include <mono/metadata/object.h>
#include <mono/metadata/reflection.h>

#include "engine/scene/Log.h"
#include "engine/script/InvocationContext.h"
#include "engine/script/ScriptDelegate.h"
#include "engine/script/ScriptDelegates.h"
#include "tests/engine/script/ScriptFixture.h"

namespace Engine::Testing {
namespace {

// Fills the delegate registry once for the suite and supplies the helpers that turn a static
// method into a callback, so that a test needs only a delegate type name, a method and the host's
// arguments.
class ScriptDelegateTest : public ScriptTest {
 protected:
  // Hides the base class's function of the same name, so that one is called by hand, and first:
  // ScriptDelegates::Of needs the domain it prepares. The registrations are made on that domain
  // and serve the whole suite.
  static void SetUpTestSuite() {
    ScriptTest::SetUpTestSuite();
    ScriptDelegates& delegates = ScriptDelegates::Of(*domain_);
    delegates.AddHostAssembly("TestApi");
    // Parameter types come first, then the result type, in C# spelling. A string parameter with an
    // int result is not in the list, and the test of misfitting calls relies on its absence.
    delegates.RegisterFunction({"int", "int"}, "int");
    delegates.RegisterFunction({"bool"}, "bool");
    delegates.RegisterFunction({"string"}, "string");
    // kScriptObject stands for classes of the script, such as Game.Counter, and does not cover
    // core classes; kAnyObject is the entry that serves callbacks taking object.
    delegates.RegisterFunction({ScriptDelegates::kScriptObject}, "int");
    delegates.RegisterFunction({ScriptDelegates::kAnyObject}, "string");
    delegates.RegisterFunction({"string", "string"}, "int");
    delegates.RegisterFunction({"long", "double"}, "long");
    delegates.RegisterFunction({"long"}, "double");
    delegates.RegisterFunction({"ushort"}, "int");
    delegates.RegisterConverter("System.Comparison<string>", "Func<string, string, int>");
  }

  // The class of a reflection type name, looked up in the test scripts and the core library.
  static MonoClass* ClassNamed(const std::string& reflectionName) {
    // Takes CLR reflection names, with the number of type arguments and the bracketed list, not
    // the C# spelling the registry uses. The const_cast is there because Mono declares the name as
    // char*. An unknown name fails the test but still returns null to the caller.
    MonoType* type = mono_reflection_type_from_name(const_cast<char*>(reflectionName.c_str()), scripts_.image());
    EXPECT_NE(type, nullptr) << reflectionName;
    return type ? mono_class_from_mono_type(type) : nullptr;
  }

  // A delegate of that type for a static method: what a script's method group gives.
  static ScriptDelegate Delegate(const std::string& delegateType, MonoMethod* method) {
    // Delegate.CreateDelegate is overloaded, so the description gives the full parameter list;
    // true says that the namespace is part of it. The description is needed only for the search
    // and is freed right after.
    MonoMethodDesc* desc =
        mono_method_desc_new("System.Delegate:CreateDelegate(System.Type,System.Reflection.MethodInfo)", true);
    MonoMethod* create =
        mono_method_desc_search_in_class(desc, mono_class_from_name(mono_get_corlib(), "System", "Delegate"));
    mono_method_desc_free(desc);
    MonoClass* type = ClassNamed(delegateType);
    ScriptObject typeObject(
        reinterpret_cast<MonoObject*>(mono_type_get_object(domain_->get(), mono_class_get_type(type))));
    ScriptObject methodObject(reinterpret_cast<MonoObject*>(mono_method_get_object(domain_->get(), method, nullptr)));
    // For parameters of reference type Mono expects the object pointer itself in the array, not
    // the address of a variable holding it. The two handles above keep the objects alive while the
    // invoke allocates.
    void* arguments[] = {typeObject.get(), methodObject.get()};
    MonoObject* exception = nullptr;
    // A managed exception is delivered through the last argument and does not unwind into C++. The
    // text after EXPECT_EQ is built only if the check fails, so FromException is not called with
    // null.
    MonoObject* made = mono_runtime_invoke(create, nullptr, arguments, &exception);
    EXPECT_EQ(exception, nullptr) << ScriptError::FromException(exception).fullText;
    return ScriptDelegate(made);
  }
  static ScriptDelegate Delegate(const std::string& delegateType, const char* method, int paramCount) {
    return Delegate(delegateType, Method("Game.Main", method, paramCount).get());
  }

  static ScriptObject NewCounter(int32_t start) {
    InvocationContext call(Method("Game.Main", "MakeCounter", 1));
    call.PushInt32(start);
    return call.Invoke().value_or(ScriptObject());
  }

  // Flattens a result so that a table can hold it. The L suffix keeps a long apart from an int of
  // the same value, 5L against 5, so a result of the wrong width is noticed. Doubles get the six
  // decimals of to_string: 1.5 becomes 1.500000. Types without a branch give a question mark.
  static std::string Text(const ScriptValue& value) {
    if (auto* number = std::get_if<int32_t>(&value)) return std::to_string(*number);
    if (auto* number = std::get_if<int64_t>(&value)) return std::to_string(*number) + "L";
    if (auto* number = std::get_if<double>(&value)) return std::to_string(*number);
    if (auto* flag = std::get_if<bool>(&value)) return *flag ? "true" : "false";
    if (auto* object = std::get_if<ScriptObject>(&value))
      return object->IsString() ? object->AsString() : object->TypeName();
    return "?";
  }
};

TEST_F(ScriptDelegateTest, ARegisteredSignatureCallsTheScriptWithTheHostsArguments) {
  // Started at 41 so that the Advance row answers 42; the TypeOf row after it uses the same
  // object.
  ScriptObject counter = NewCounter(41);
  // Several rows sit at the edges of their types: 2^40 halved is 549755813888, more than an int
  // can hold, and 65535 would turn into -1 if the ushort were read as signed. The accented letter
  // checks that non-ASCII text survives the way in and out.
  struct Case {
    std::string delegateType, method;
    int paramCount;
    std::vector<ScriptValue> arguments;
    std::string signature, result;
  } cases[] = {
      {"System.Func`3[System.Int32,System.Int32,System.Int32]",
       "Add",
       2,
       {int32_t{2}, int32_t{3}},
       "Func<int, int, int>",
       "5"},
      {"System.Func`2[System.Boolean,System.Boolean]", "Not", 1, {true}, "Func<bool, bool>", "false"},
      {"System.Func`3[System.Int64,System.Double,System.Int64]",
       "Scale",
       2,
       {int64_t{1} << 40, 0.5},
       "Func<long, double, long>",
       "549755813888L"},
      {"System.Func`2[System.Int64,System.Double]", "Half", 1, {int64_t{3}}, "Func<long, double>", "1.500000"},
      {"System.Func`2[System.UInt16,System.Int32]", "Widen", 1, {uint16_t{65535}}, "Func<ushort, int>", "65535"},
      {"System.Func`2[System.String,System.String]",
       "Echo",
       1,
       {ScriptObject::FromString("héllo")},
       "Func<string, string>",
       "héllo"},
      // A class of the script matches the registered "script object".
      {"System.Func`2[Game.Counter,System.Int32]", "Advance", 1, {counter}, "Func<Game.Counter, int>", "42"},
      {"System.Func`2[System.Object,System.String]", "TypeOf", 1, {counter}, "Func<object, string>", "Game.Counter"},
      {"System.Func`2[System.Object,System.String]", "TypeOf", 1, {ScriptObject()}, "Func<object, string>", "null"},
  };
  for (const Case& c : cases) {
    ScriptDelegate callback = Delegate(c.delegateType, c.method.c_str(), c.paramCount);
    EXPECT_EQ(callback.Signature(), c.signature);
    auto result = callback.Invoke(c.arguments);
    ASSERT_TRUE(result) << c.method << ": " << result.error().fullText;
    EXPECT_EQ(Text(result.value()), c.result) << c.method;
  }
}

TEST_F(ScriptDelegateTest, AMisfittingCallIsAHostErrorAndDoesNotReachTheScript) {
  // No conversion takes place between host and script numbers: an int is refused for a long
  // although it would fit. The messages are compared whole; they count arguments from 1 and name
  // the type that was given.
  struct Case {
    std::string delegateType, method;
    int paramCount;
    std::vector<ScriptValue> arguments;
    std::string error;
  } cases[] = {
      {"System.Func`2[System.String,System.Int32]",
       "Length",
       1,
       {ScriptObject::FromString("x")},
       "no adaptor is registered for the callback signature Func<string, int>"},
      // Only classes of the script match "script object"; a core class does not.
      {"System.Func`2[System.Text.StringBuilder,System.String]",
       "TypeOf",
       1,
       {ScriptObject()},
       "no adaptor is registered for the callback signature Func<System.Text.StringBuilder, string>"},
      {"System.Func`3[System.Int32,System.Int32,System.Int32]",
       "Add",
       2,
       {int32_t{1}},
       "Func<int, int, int> takes 2 arguments, 1 given"},
      {"System.Func`3[System.Int32,System.Int32,System.Int32]",
       "Add",
       2,
       {int32_t{1}, 1.5f},
       "argument 2 of Func<int, int, int> is int, the host gave a float"},
      {"System.Func`3[System.Int64,System.Double,System.Int64]",
       "Scale",
       2,
       {int32_t{1}, 0.5},
       "argument 1 of Func<long, double, long> is long, the host gave an int"},
      {"System.Func`2[System.String,System.String]",
       "Echo",
       1,
       {NewCounter(1)},
       "argument 1 of Func<string, string> is string, the host gave a Game.Counter"},
  };
  for (const Case& c : cases) {
    auto result = Delegate(c.delegateType, c.method.c_str(), c.paramCount).Invoke(c.arguments);
    ASSERT_FALSE(result) << c.method;
    EXPECT_EQ(result.error().message, c.error);
    EXPECT_FALSE(result.error().IsManaged());
  }
  EXPECT_FALSE(ScriptDelegate().Invoke({}));
}

TEST_F(ScriptDelegateTest, AScriptExceptionComesBackAsItsScriptError) {
  // The arguments fit the signature, so the call reaches the script, and the zero divisor raises
  // the exception there.
  auto divided =
      Delegate("System.Func`3[System.Int32,System.Int32,System.Int32]", "Divide", 2).Invoke({int32_t{1}, int32_t{0}});
  ASSERT_FALSE(divided);
  EXPECT_EQ(divided.error().typeName, "System.DivideByZeroException");

  // The plain action needs no registration.
  auto failed = Delegate("System.Action", "Fail", 0).Invoke({});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "the script gave up");
  EXPECT_NE(failed.error().fullText.find("Game.Main.Fail"), std::string::npos) << failed.error().fullText;
}

TEST_F(ScriptDelegateTest, AConverterBuildsTheNamedTypeWithTheSameTargetAndMethod) {
  // String.CompareOrdinal has a longer overload too, so it is found by its parameter list. It is
  // static and takes two strings to an int, which fits both the generic and the named delegate
  // type.
  MonoMethodDesc* desc = mono_method_desc_new("System.String:CompareOrdinal(string,string)", true);
  MonoMethod* compareOrdinal = mono_method_desc_search_in_class(desc, mono_get_string_class());
  mono_method_desc_free(desc);
  ScriptDelegate generic = Delegate("System.Func`3[System.String,System.String,System.Int32]", compareOrdinal);
  ScriptDelegates& delegates = ScriptDelegates::Of(*domain_);
  ScriptType comparison(ClassNamed("System.Comparison`1[System.String]"));

  auto named = delegates.Convert(generic, comparison);
  ASSERT_TRUE(named) << named.error().message;
  // The CLR does not treat delegate types of equal shape as interchangeable, so the result must
  // really be a Comparison and not the Func that went in.
  EXPECT_EQ(named.value().Type(), comparison);
  auto order = named.value().Invoke({ScriptObject::FromString("b"), ScriptObject::FromString("a")});
  ASSERT_TRUE(order) << order.error().fullText;
  // CompareOrdinal promises only the sign, so the test asks for a positive number and not for 1.
  EXPECT_GT(std::get<int32_t>(order.value()), 0);

  // Equal delegates, so a second conversion unsubscribes the first.
  auto again = delegates.Convert(generic, comparison);
  ASSERT_TRUE(again);
  MonoObject* exception = nullptr;
  EXPECT_TRUE(mono_object_unbox(mono_runtime_invoke(
      mono_class_get_method_from_name(mono_get_object_class(), "Equals", 1), named.value().object().get(),
      std::array<void*, 1>{again.value().object().get()}.data(), &exception)));

  // The converter is registered for one closed type, so a Comparison of int is refused although a
  // Comparison of string is known. A class that is no delegate gets a message of its own.
  struct Case {
    std::string namedType;
    std::string error;
  } failures[] = {
      {"System.Comparison`1[System.Int32]", "no converter is registered for the callback type System.Comparison<int>"},
      {"System.String", "string is not a callback type"},
  };
  for (const Case& c : failures) {
    auto failed = delegates.Convert(generic, ScriptType(ClassNamed(c.namedType)));
    ASSERT_FALSE(failed) << c.namedType;
    EXPECT_EQ(failed.error().message, c.error);
  }
  // The target type has a converter this time and the source is what does not fit; the error names
  // both the registered source signature and the one given.
  auto wrongSource =
      delegates.Convert(Delegate("System.Func`3[System.Int32,System.Int32,System.Int32]", "Add", 2), comparison);
  ASSERT_FALSE(wrongSource);
  EXPECT_EQ(wrongSource.error().message,
            "System.Comparison<string> is built from Func<string, string, int>, not from Func<int, int, int>");
}

TEST_F(ScriptDelegateTest, AHeldDelegateSurvivesACollection) {
  ScriptDelegate callback = Delegate("System.Func`3[System.Int32,System.Int32,System.Int32]", "Add", 2);
  // Only callback refers to the managed delegate, so its handle has to bring it through the
  // collections and still find it if it was moved.
  for (int i = 0; i < 3; ++i) mono_gc_collect(mono_gc_max_generation());
  auto result = callback.Invoke({int32_t{20}, int32_t{22}});
  ASSERT_TRUE(result) << result.error().fullText;
  EXPECT_EQ(std::get<int32_t>(result.value()), 42);
}

TEST_F(ScriptDelegateTest, AnObjectThatIsNoDelegateIsRefusedWithALogLine) {
  // In place before the constructor runs, because the refusal is logged there and not at a later
  // Invoke. The delegate is left empty.
  LogCapture log;
  ScriptDelegate callback(ScriptObject::FromString("not a callback"));
  EXPECT_FALSE(callback);
  EXPECT_EQ(log.Count(LogLevel::Error, "a System.String was given where a callback was expected"), 1) << log.Text();
}

}  // namespace
}  // namespace Engine::Testing
