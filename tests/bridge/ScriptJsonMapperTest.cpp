// The script's default JSON mapper, used from C# as a game uses it: its own
// records through JsonUtil.ParseObject<T> and StringifyObject, and its own
// functions in place of the default.
#include "bridge/ScriptJsonMapper.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/EngineTest.h"
#include "tests/support/ScriptTest.h"

namespace Velmora {
namespace {

class ScriptJsonMapperTest : public Engine::Testing::EngineTest {
 protected:
  ScriptJsonMapperTest() : scripts(Testing::LoadTestScript("JsonScripts")) {
    EXPECT_TRUE(ScriptJsonMapper::Install(*Engine::ScriptDomain::Get()));
  }

  std::string Call(const char* method, std::string_view text) {
    return Testing::CallWithText(scripts, "JsonScripts.Probe", method, text).AsString();
  }

  Engine::ScriptAssembly scripts;
};

TEST_F(ScriptJsonMapperTest, ARecordWithListsAndAMapOfTextsRoundTrips) {
  const std::string json = R"({"name": "Forest ✓", "stars": 3, "speed": 1.5, "locked": true,
      "tags": ["wood", "night"], "texts": {"title": "Wald", "hint": "Lauf!"},
      "waves": [{"enemy": "wolf", "count": 4}, {"enemy": "bear", "count": 1}], "Title": "The forest"})";
  EXPECT_EQ(Call("RoundTrip", json),
            "name=Forest ✓ stars=3 speed=1.5 locked=True tags=wood,night texts=hint=Lauf!,title=Wald "
            "waves=wolfx4,bearx1 Title=The forest"
            R"( | {"Title":"The forest","locked":true,"name":"Forest ✓","speed":1.5,"stars":3,)"
            R"("tags":["wood","night"],"texts":{"title":"Wald","hint":"Lauf!"},)"
            R"("waves":[{"count":4,"enemy":"wolf"},{"count":1,"enemy":"bear"}]} | same)");
}

TEST_F(ScriptJsonMapperTest, MissingAndUnknownMembersAndMalformedTexts) {
  struct Case {
    const char* json;
    std::string answer;  // the start of RoundTrip's answer
  } cases[] = {
      {R"({"name": "bare"})", "name=bare stars=0 speed=0 locked=False tags=null texts=null waves=null Title=null | "},
      {R"({"name": "x", "boss": {"hp": 9}, "tags": []})", "name=x stars=0 speed=0 locked=False tags= texts=null"},
      {"null", "null"},
      {"", "System.Runtime.Serialization.SerializationException: "},
      {"{oops", "System.Runtime.Serialization.SerializationException: "},
      {R"({"stars": "many"})", "System.Runtime.Serialization.SerializationException: JsonScripts.Level: "},
      {R"({"tags": "wood"})", "System.Runtime.Serialization.SerializationException: "},
  };
  for (const Case& c : cases) {
    const std::string answer = Call("RoundTrip", c.json);
    EXPECT_TRUE(answer.starts_with(c.answer)) << c.json << "\n" << answer;
  }
}

TEST_F(ScriptJsonMapperTest, AScriptReplacesTheFunctionsWithItsOwn) {
  EXPECT_EQ(Call("Replace", R"({"name": "default again"})"),
            R"(own Level {"name": "default again"} | own Wave | )"
            "JsonUtil.ParseObject: JsonScripts.Level is not JsonScripts.Wave | default again");
}

}  // namespace
}  // namespace Velmora
