// The one domain, loading assemblies from bytes, type lookup and internal calls.
#include <filesystem>

#include <mono/metadata/assembly.h>
#include <mono/metadata/mono-gc.h>

#include "engine/scene/GarbageCollection.h"
#include "engine/scene/Log.h"
#include "engine/script/InvocationContext.h"
#include "tests/engine/script/ScriptFixture.h"

namespace Engine::Testing {
namespace {

using ScriptDomainTest = ScriptTest;

// The fixture has already created the domain as "VelmoraTests", so both calls must hand back that
// same pointer. A differing name neither renames the domain nor fails: the first name stays, and
// the refused one is reported in a single warning.
TEST_F(ScriptDomainTest, CreateAnswersTheOneDomainOfTheProcess) {
  LogCapture log;
  EXPECT_EQ(ScriptDomain::Create("VelmoraTests"), domain_);
  EXPECT_EQ(ScriptDomain::Create("AnotherName"), domain_);
  EXPECT_EQ(ScriptDomain::Get(), domain_);
  EXPECT_EQ(domain_->name(), "VelmoraTests");
  EXPECT_EQ(log.Count(LogLevel::Warning, "AnotherName"), 1) << log.Text();
}

// Checks that a collection asked for through the host's GarbageCollection interface really reaches
// Mono, by comparing the runtime's own counter before and after the request.
TEST_F(ScriptDomainTest, TheRuntimeAnswersTheHostsCollectionRequests) {
  ASSERT_TRUE(GarbageCollection::hasCollector());
  // The counter is a running total for the process, so only its growth means something. The
  // highest generation is read because a minor collection would not advance that count.
  const int before = mono_gc_collection_count(mono_gc_max_generation());
  GarbageCollection::Collect();
  EXPECT_GT(mono_gc_collection_count(mono_gc_max_generation()), before);
}

// The fixture loaded this file already, so each further load must yield a handle equal to scripts_
// instead of a second copy. FindAssembly takes the assembly's own name with or without ".dll"; a
// label that was only used for a repeated load, such as "Copy.dll", does not become a name it can
// be found by.
TEST_F(ScriptDomainTest, LoadingTheSameAssemblyAgainAnswersTheLoadedOne) {
  std::vector<uint8_t> bytes = Bytes(VELMORA_SCRIPT_TEST_SCRIPTS);
  auto again = domain_->LoadAssembly(bytes, "TestScripts.dll");
  ASSERT_TRUE(again) << again.error().message;
  EXPECT_EQ(again.value(), scripts_);
  // Its own name is the identity: the same bytes under another label are the same assembly.
  auto relabelled = domain_->LoadAssembly(bytes, "Copy.dll");
  ASSERT_TRUE(relabelled) << relabelled.error().message;
  EXPECT_EQ(relabelled.value(), scripts_);
  EXPECT_EQ(scripts_.Name(), "TestScripts");
  EXPECT_EQ(domain_->FindAssembly("TestScripts"), scripts_);
  EXPECT_EQ(domain_->FindAssembly("TestScripts.dll"), scripts_);
  EXPECT_FALSE(domain_->FindAssembly("Copy.dll"));
  EXPECT_FALSE(domain_->FindAssembly("Missing"));
}

// Offers the bytes of the API assembly under the label of the scripts assembly. Although those
// bytes are a valid assembly that is itself loaded, the label's name belongs to different
// contents, so the load ends in an error and one log line, and nothing is replaced.
TEST_F(ScriptDomainTest, ANameLoadedWithOtherBytesIsRefused) {
  LogCapture log;
  auto other = domain_->LoadAssembly(Bytes(VELMORA_SCRIPT_TEST_API), "TestScripts.dll");
  ASSERT_FALSE(other);
  EXPECT_NE(other.error().message.find("is already loaded with other contents"), std::string::npos)
      << other.error().message;
  EXPECT_EQ(log.Count(LogLevel::Error, "already loaded"), 1);
  // The loaded version keeps running.
  EXPECT_TRUE(domain_->GetType("Game.Main"));
}

// Runs several kinds of unusable input through the same loader: nothing at all, plain text, and
// two prefixes of a real assembly. Each must come back as an error naming its label, with
// IsManaged() false because no script exception lies behind it.
TEST_F(ScriptDomainTest, BytesThatAreNotAnAssemblyAreAnError) {
  std::vector<uint8_t> scripts = Bytes(VELMORA_SCRIPT_TEST_SCRIPTS);
  std::string text = "not an assembly";
  struct Case {
    const char* label;
    std::vector<uint8_t> bytes;
  };
  // The two prefixes fail at different depths: 256 bytes hold little more than the start of the
  // file's headers, while half the file goes further and still lacks its end. The fixed slice
  // needs the scripts assembly to be at least 256 bytes long.
  const Case cases[] = {
      {"Empty.dll", {}},
      {"Text.dll", std::vector<uint8_t>(text.begin(), text.end())},
      {"Header.dll", std::vector<uint8_t>(scripts.begin(), scripts.begin() + 256)},
      {"Truncated.dll", std::vector<uint8_t>(scripts.begin(), scripts.begin() + scripts.size() / 2)},
  };
  for (const Case& c : cases) {
    // A fresh capture for each case keeps the count at exactly one error per failed load; a
    // capture shared by the loop would add them up.
    LogCapture log;
    auto loaded = domain_->LoadAssembly(c.bytes, c.label);
    ASSERT_FALSE(loaded) << c.label;
    EXPECT_NE(loaded.error().message.find(std::string(c.label) + " is not an assembly"), std::string::npos)
        << loaded.error().message;
    EXPECT_FALSE(loaded.error().IsManaged());
    EXPECT_EQ(log.Count(LogLevel::Error), 1) << log.Text();
  }
}

// The core library comes in with the runtime and not through LoadAssembly, so the domain has no
// earlier load of its own to answer with. The file is read from below Mono's assembly root, and
// the error must give the assembly's own name, not the label "mscorlib-copy.dll".
TEST_F(ScriptDomainTest, AnAssemblyTheRuntimeAlreadyHasIsRefused) {
  auto corlib = ReadWholeFile(std::filesystem::path(mono_assembly_getrootdir()) / "mono/4.5/mscorlib.dll");
  ASSERT_TRUE(corlib);
  LogCapture log;
  auto loaded = domain_->LoadAssembly(*corlib, "mscorlib-copy.dll");
  ASSERT_FALSE(loaded);
  EXPECT_NE(loaded.error().message.find("assembly mscorlib"), std::string::npos) << loaded.error().message;
}

// GoogleTest finds the friend PrintTo by argument-dependent lookup and prints the quoted type name
// for a failing case; without it the output would be a dump of the struct's bytes.
struct TypeCase {
  const char* fullName;
  const char* expected;  // the type's full name, or nullptr when not loaded
  friend void PrintTo(const TypeCase& c, std::ostream* out) { *out << '"' << c.fullName << '"'; }
};

class TypeLookupTest : public ScriptTest, public ::testing::WithParamInterface<TypeCase> {};

// Looks each name up twice, first in the whole domain and then in the scripts assembly alone, and
// requires both to agree on the type or on the wording of the error.
TEST_P(TypeLookupTest, FindsTypesByFullNameOrSaysTheyAreNotLoaded) {
  const TypeCase& c = GetParam();
  auto inDomain = domain_->GetType(c.fullName);
  if (!c.expected) {
    ASSERT_FALSE(inDomain);
    EXPECT_EQ(inDomain.error().message, "type " + std::string(c.fullName) + " is not loaded");
    // With no managed exception involved there is no stack trace to add, so the full text equals
    // the message.
    EXPECT_EQ(inDomain.error().fullText, inDomain.error().message);
    return;
  }
  ASSERT_TRUE(inDomain) << inDomain.error().message;
  EXPECT_EQ(inDomain->FullName(), c.expected);
  // An assembly answers only its own types.
  auto inScripts = scripts_.GetType(c.fullName);
  // rfind with position 0 can only match at the start, which makes it a prefix test:
  // "System.String" gives 0 and counts as a framework type, "Game.Main" gives npos and counts as a
  // script type.
  bool isScript = std::string_view(c.expected).rfind("System.", 0) != 0;
  EXPECT_EQ(inScripts.ok(), isScript);
  if (inScripts) {
    EXPECT_EQ(inScripts.value(), inDomain.value());
  } else {
    EXPECT_EQ(inScripts.error().message, "type " + std::string(c.fullName) + " is not loaded");
  }
}

// Nested types may be written with '+' or '/', and both report the '+' form. Lookup is
// case-sensitive and needs the namespace. Both spellings turn into Game_Outer_Inner as a test
// name, so the appended index keeps them apart as Game_Outer_Inner_1 and Game_Outer_Inner_2; the
// empty name becomes empty_9.
INSTANTIATE_TEST_SUITE_P(ScriptDomain, TypeLookupTest,
                         ::testing::Values(TypeCase{"Game.Main", "Game.Main"},
                                           TypeCase{"Game.Outer+Inner", "Game.Outer+Inner"},
                                           TypeCase{"Game.Outer/Inner", "Game.Outer+Inner"},
                                           TypeCase{"GlobalScript", "GlobalScript"},
                                           TypeCase{"System.String", "System.String"},
                                           TypeCase{"Game.Missing", nullptr},
                                           TypeCase{"Game.Outer+Missing", nullptr},
                                           TypeCase{"game.main", nullptr},
                                           TypeCase{"Main", nullptr},
                                           TypeCase{"", nullptr}),
                         VELMORA_CASE_NAMES(fullName));

TEST_F(ScriptDomainTest, FrameworkClassesThatReadTheConfigurationWork) {
  // DataContractJsonSerializer starts the framework's configuration system,
  // which needs the machine configuration and the domain's configuration file.
  InvocationContext call(Method("Game.Framework", "JsonRoundTrip", 1));
  call.PushInt32(7);
  auto json = call.Invoke();
  ASSERT_TRUE(json) << json.error().fullText;
  EXPECT_EQ(json->AsString(), R"({"label":"p","x":7})");
}

// The domain searches across its loaded assemblies, whereas an assembly handle does not reach into
// its neighbours, even though all of them share one domain.
TEST_F(ScriptDomainTest, TypesOfTheApiAssemblyAreItsOwn) {
  EXPECT_TRUE(api_.GetType("Velmora.Tests.Host"));
  EXPECT_FALSE(api_.GetType("Game.Main"));
  EXPECT_TRUE(domain_->GetType("Velmora.Tests.Host"));
}

// Returns the result still wrapped, so that a test can print the managed error before it reads the
// value. The context is local, and the returned object stays readable after it is gone.
ScriptResult<ScriptObject> Call(const char* name, int32_t argument) {
  InvocationContext call(ScriptTest::Method("Game.Main", name, 1));
  call.PushInt32(argument);
  return call.Invoke();
}

// Each script method called here forwards to a host function that the fixture bound before loading
// the assemblies, so values cross the border in both directions.
TEST_F(ScriptDomainTest, ScriptsCallIntoTheHostThroughInternalCalls) {
  auto scaled = Call("CallScale", 4);
  ASSERT_TRUE(scaled) << scaled.error().fullText;
  // The host function turns 4 into 40; the remaining 1 is added on the managed side, which shows
  // that script code ran around the host call.
  EXPECT_EQ(scaled->AsInt32(), 41);

  // Both outcomes are checked, since a result stuck at one value would pass a single check. The
  // host function returns the bool as one byte.
  auto even = Call("CallIsEven", 4), odd = Call("CallIsEven", 3);
  ASSERT_TRUE(even && odd);
  EXPECT_TRUE(even->AsBool());
  EXPECT_FALSE(odd->AsBool());

  InvocationContext greet(Method("Game.Main", "CallGreet", 1));
  // The check mark lies outside ASCII, so the text survives only if each conversion between UTF-8
  // and managed strings is right, inside the host function as well as here.
  greet.PushString("Ada Lovelace ✓");
  auto greeting = greet.Invoke();
  ASSERT_TRUE(greeting) << greeting.error().fullText;
  EXPECT_EQ(greeting->AsString(), "hello, Ada Lovelace ✓");

  // AddRaw is the one function bound through AddRawInternalCall, so this covers the second way of
  // registering. Arguments are pushed in parameter order.
  InvocationContext raw(Method("Game.Main", "CallAddRaw", 2));
  raw.PushInt32(40);
  raw.PushInt32(2);
  auto sum = raw.Invoke();
  ASSERT_TRUE(sum) << sum.error().fullText;
  EXPECT_EQ(sum->AsInt32(), 42);
}

// The fixture binds no function for this call. The failure must arrive as an ordinary managed
// exception in the result, with the calling script method in its trace, and must not end the
// process.
TEST_F(ScriptDomainTest, AnUnboundInternalCallIsAScriptError) {
  InvocationContext call(Method("Game.Main", "CallUnbound", 0));
  auto result = call.Invoke();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().typeName, "System.MissingMethodException");
  EXPECT_NE(result.error().fullText.find("Game.Main.CallUnbound"), std::string::npos) << result.error().fullText;
}

}  // namespace
}  // namespace Engine::Testing
