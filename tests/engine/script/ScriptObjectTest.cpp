// Managed objects held from C++: handles, text both ways, reading results.
#include <mono/metadata/mono-gc.h>

#include "engine/scene/Log.h"
#include "engine/script/InvocationContext.h"
#include "tests/engine/script/ScriptFixture.h"

namespace Engine::Testing {
namespace {

using ScriptObjectTest = ScriptTest;

// Sends the text through a managed method and back. A failed call becomes an empty object, so the
// caller's comparison fails instead of value() being used on an error.
ScriptObject Echo(const ScriptObject& text) {
  InvocationContext echo(ScriptTest::Method("Game.Main", "Echo", 1));
  echo.PushObject(text);
  return echo.Invoke().value_or(ScriptObject());
}

// Asks managed code for the length, which counts UTF-16 code units, not bytes or characters. A
// failed call reads as 0.
int32_t ManagedLength(const ScriptObject& text) {
  InvocationContext length(ScriptTest::Method("Game.Main", "Length", 1));
  length.PushObject(text);
  return length.Invoke().value_or(ScriptObject()).AsInt32();
}

TEST_F(ScriptObjectTest, TextRoundTripsThroughManagedCode) {
  struct Case {
    std::string text;
    int32_t utf16Length;
  };
  // "🎮 pad" measures 6 because the emoji takes two units and the rest four. The last row passes
  // its length explicitly, since a std::string built from the bare literal would stop at the zero
  // byte and lose the "b".
  const Case cases[] = {
      {"", 0},
      {"plain", 5},
      {"héllo", 5},
      {"日本語", 3},
      {"🎮 pad", 6},  // a surrogate pair in UTF-16
      {std::string("a\0b", 3), 3},
  };
  for (const Case& c : cases) {
    ScriptObject text = ScriptObject::FromString(c.text);
    ASSERT_TRUE(text.IsString());
    EXPECT_EQ(ManagedLength(text), c.utf16Length) << c.text;
    EXPECT_EQ(Echo(text).AsString(), c.text);
  }
}

// Malformed input is repaired, not refused. In these rows each rejected byte yields one U+FFFD of
// its own: the three bytes ED A0 80 give three, and the cut-off pair E2 82 gives two.
TEST_F(ScriptObjectTest, MalformedUtf8BecomesReplacementCharacters) {
  const std::string replacement = "\xEF\xBF\xBD";
  struct Case {
    std::string bytes;
    std::string text;
  };
  const Case cases[] = {
      {"\xFF", replacement},
      {"a\xC3", "a" + replacement},                           // cut short
      {"\xC0\xAF", replacement + replacement},                 // overlong
      {"\xED\xA0\x80", replacement + replacement + replacement},  // an encoded surrogate
      {"\xF4\x90\x80\x80", replacement + replacement + replacement + replacement},  // past U+10FFFF
      {"ok\xE2\x82", "ok" + replacement + replacement},
  };
  for (const Case& c : cases) EXPECT_EQ(ScriptObject::FromString(c.bytes).AsString(), c.text);
}

// Counts are compared with the starting value because the suite's process may hold other handles.
// A copy takes a handle of its own, giving before + 2; a move hands the existing one over, so the
// count stays and the source becomes empty.
TEST_F(ScriptObjectTest, HandlesKeepObjectsAcrossCollectionsAndAreGivenBack) {
  size_t before = ScriptObject::LiveHandleCount();
  {
    ScriptObject text = ScriptObject::FromString("kept");
    ScriptObject copy = text;
    EXPECT_EQ(ScriptObject::LiveHandleCount(), before + 2);
    ScriptObject moved = std::move(copy);
    EXPECT_EQ(ScriptObject::LiveHandleCount(), before + 2);
    EXPECT_FALSE(copy);
    // Forces a full collection while handles are held, so the strings must still be readable
    // afterwards through text and moved.
    mono_gc_collect(mono_gc_max_generation());
    EXPECT_EQ(text.AsString(), "kept");
    EXPECT_EQ(moved.AsString(), "kept");
    // Assigning an empty object releases the handle at once, without waiting for the end of the
    // scope.
    moved = ScriptObject();
    EXPECT_EQ(ScriptObject::LiveHandleCount(), before + 1);
  }
  EXPECT_EQ(ScriptObject::LiveHandleCount(), before);
}

TEST_F(ScriptObjectTest, ReadingTheWrongKindWarnsAndAnswersTheDefault) {
  InvocationContext add(Method("Game.Main", "Add", 2));
  add.PushInt32(1);
  add.PushInt32(2);
  ScriptObject boxed = add.Invoke().value();
  ScriptObject text = ScriptObject::FromString("3");

  // Capturing starts after the objects are made, so the count covers only the reads below. Three
  // of them ask for the wrong kind, and the text "3" reads as 0 because strings are not parsed
  // into numbers.
  LogCapture log;
  EXPECT_EQ(boxed.TypeName(), "System.Int32");
  EXPECT_EQ(boxed.AsInt32(), 3);
  EXPECT_EQ(boxed.AsString(), "");
  EXPECT_FALSE(boxed.AsBool());
  EXPECT_EQ(text.AsInt32(), 0);
  EXPECT_EQ(log.Count(LogLevel::Warning), 3) << log.Text();
  EXPECT_TRUE(log.Contains("System.Int32 read as string"));

  log.Clear();
  // An empty object is not a kind mismatch: reads give the same defaults but log nothing. The log
  // is cleared first so that the earlier warnings do not count.
  ScriptObject null;
  EXPECT_EQ(null.AsString(), "");
  EXPECT_EQ(null.AsInt32(), 0);
  EXPECT_EQ(null.TypeName(), "");
  EXPECT_EQ(log.lines().size(), 0u);
}

}  // namespace
}  // namespace Engine::Testing
