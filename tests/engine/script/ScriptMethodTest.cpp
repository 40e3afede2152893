// Method lookup by name and parameter count, base classes included.
#include "tests/engine/script/ScriptFixture.h"

namespace Engine::Testing {
namespace {

// One lookup on Game.Main and what it should find. A null declaredBy means the lookup must fail,
// and the fields after it are then not read.
struct MethodCase {
  const char* name;
  int paramCount;
  const char* declaredBy;  // nullptr: no such method
  bool isStatic;
  const char* fullName;
  friend void PrintTo(const MethodCase& c, std::ostream* out) { *out << c.name << "/" << c.paramCount; }
};

class MethodLookupTest : public ScriptTest, public ::testing::WithParamInterface<MethodCase> {};

// Lookup starts at Game.Main and climbs through the base classes, so DeclaringType() may differ
// from the type that was asked. A failed lookup gives an empty handle that tests false, not an
// error object.
TEST_P(MethodLookupTest, FindsTheNearestMethodOrAnEmptyHandle) {
  const MethodCase& c = GetParam();
  ScriptMethod method = Type("Game.Main").GetMethod(c.name, c.paramCount);
  if (!c.declaredBy) {
    EXPECT_FALSE(method);
    return;
  }
  ASSERT_TRUE(method);
  EXPECT_EQ(method.Name(), c.name);
  EXPECT_EQ(method.DeclaringType().FullName(), c.declaredBy);
  EXPECT_EQ(method.IsStatic(), c.isStatic);
  // Rows with a null fullName leave the signature unchecked. For "Add" with -1 this matters, as
  // either overload satisfies the request and the row does not pin down which one is found.
  if (c.fullName) {
    EXPECT_EQ(method.FullName(), c.fullName);
  }
}

// A count of -1 matches any number of parameters, while other counts must match exactly: "Add"
// with 1 fails because its overloads take 2 and 3. Names are case-sensitive. The rows named "Add"
// stay distinct as tests through their index, as in Add_0 and Add_1.
INSTANTIATE_TEST_SUITE_P(
    ScriptMethod, MethodLookupTest,
    ::testing::Values(MethodCase{"Add", 2, "Game.Main", true, "Game.Main.Add(int,int)"},
                      MethodCase{"Add", 3, "Game.Main", true, "Game.Main.Add(int,int,int)"},
                      MethodCase{"Add", -1, "Game.Main", true, nullptr},             // any count
                      MethodCase{"Twice", 1, "Game.Base", true, "Game.Base.Twice(int)"},  // inherited
                      MethodCase{"Origin", 0, "Game.Main", true, nullptr},           // hides the base's
                      MethodCase{"Describe", 0, "Game.Base", false, nullptr},
                      MethodCase{"Instance", 0, "Game.Main", false, nullptr},
                      MethodCase{"ToString", 0, "System.Object", false, nullptr},  // up to the root
                      MethodCase{"Add", 1, nullptr, false, nullptr},
                      MethodCase{"add", 2, nullptr, false, nullptr},
                      MethodCase{"Missing", 0, nullptr, false, nullptr},
                      MethodCase{"", 0, nullptr, false, nullptr}),
    VELMORA_CASE_NAMES(name));

// Parameter and return types are reduced to value kinds, and a string counts as Object like other
// references. An index past the last parameter is allowed: Label has parameters 0 to 2, so index 3
// answers Other.
TEST_F(ScriptTest, MethodsDescribeTheirSignatures) {
  ScriptMethod label = Method("Game.Main", "Label", 3);
  EXPECT_EQ(label.ParamCount(), 3);
  EXPECT_EQ(label.ParamKind(0), ScriptValueKind::Object);
  EXPECT_EQ(label.ParamKind(1), ScriptValueKind::Int32);
  EXPECT_EQ(label.ParamKind(2), ScriptValueKind::Bool);
  EXPECT_EQ(label.ParamKind(3), ScriptValueKind::Other);
  EXPECT_EQ(label.ReturnKind(), ScriptValueKind::Object);
  EXPECT_EQ(Method("Game.Main", "Tick", 0).ReturnKind(), ScriptValueKind::Void);
  EXPECT_EQ(Method("Game.Main", "Advance", 1).ParamKind(0), ScriptValueKind::Object);
  // The table callbacks use too: long, double and ushort have kinds of their own.
  ScriptMethod scale = Method("Game.Main", "Scale", 2);
  EXPECT_EQ(scale.ParamKind(0), ScriptValueKind::Int64);
  EXPECT_EQ(scale.ParamKind(1), ScriptValueKind::Double);
  EXPECT_EQ(scale.ReturnKind(), ScriptValueKind::Int64);
  EXPECT_EQ(Method("Game.Main", "Widen", 1).ParamKind(0), ScriptValueKind::UInt16);
}

// IsSubclassOf counts a type as a subclass of itself, so callers that need a strict relation must
// compare the types as well. BaseType() moves up one level at a time.
TEST_F(ScriptTest, TypesKnowTheirBases) {
  ScriptType main = Type("Game.Main"), base = Type("Game.Base"), derived = Type("Game.Derived");
  EXPECT_EQ(main.BaseType(), base);
  EXPECT_EQ(base.BaseType().FullName(), "System.Object");
  // System.Object has no base, so the climb ends in an empty handle. A loop over base types can
  // use that as its stop condition.
  EXPECT_FALSE(base.BaseType().BaseType());
  EXPECT_TRUE(derived.IsSubclassOf(base));
  EXPECT_TRUE(base.IsSubclassOf(base));
  EXPECT_FALSE(base.IsSubclassOf(derived));
  EXPECT_FALSE(main.IsSubclassOf(derived));
}

// Default-built handles refer to nothing, yet they can be queried: they give empty text, zero,
// false or another empty handle. Only a method's full name has a visible placeholder, which keeps
// messages that print it readable.
TEST_F(ScriptTest, EmptyHandlesAnswerNothing) {
  ScriptType none;
  EXPECT_FALSE(none.GetMethod("Add", 2));
  EXPECT_EQ(none.FullName(), "");
  ScriptMethod missing;
  EXPECT_FALSE(missing.IsStatic());
  EXPECT_EQ(missing.ParamCount(), 0);
  EXPECT_EQ(missing.FullName(), "<no method>");
}

}  // namespace
}  // namespace Engine::Testing
