// The host's toolbox as a real C# script compiled against Velmora.dll uses it:
// loads from packed bundles, the bundle loader's status, hashing and payload
// encoding, a network result in a script callback, the web cache, and the
// Java bridge with its errors as managed exceptions. The C++ classes are tested
// on their own; these show that each binding reaches the right one.
#include <gmock/gmock.h>

#include <filesystem>
#include <initializer_list>
#include <string>

#include "bridge/ExternalInterface.h"
#include "bridge/Register.h"
#include "bridge/ScriptApi.h"
#include "core/AssetBundleLoader.h"
#include "core/Loader.h"
#include "engine/platform/FileSystem.h"
#include "engine/platform/Settings.h"
#include "engine/script/InvocationContext.h"
#include "engine/scene/SceneObject.h"
#include "support/I18N.h"
#include "tests/engine/web/LoopbackServer.h"
#include "tests/net/NetTest.h"
#include "tests/support/EngineTest.h"
#include "tests/support/LoaderFixture.h"
#include "tests/support/ScriptTest.h"

namespace Velmora {
namespace {

using Engine::AssetType;
using Engine::ScriptObject;
using Testing::Png;
using Testing::Stored;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Calls ApiSurfaceScripts.Probe.<method>(texts...) and answers its text, or the script's error.
std::string CallProbe(Engine::ScriptAssembly& scripts, const char* method, std::initializer_list<std::string> args) {
  return Testing::CallWithTexts(scripts, "ApiSurfaceScripts.Probe", method, args);
}

// The bindings are registered on the domain that exists after the script is loaded, and before a
// test makes its first probe call. If there is no current domain, registration is left out and the
// assembly is returned as it is.
Engine::ScriptAssembly LoadProbes() {
  Engine::ScriptAssembly scripts = Testing::LoadTestScript("ApiSurfaceScripts");
  if (Engine::ScriptDomain* domain = Engine::ScriptDomain::Get()) App::Register::Base(*domain);
  return scripts;
}

// The stored text is 12 bytes long, which is where the "bytes=12" and "asset=12/12" in the
// expected answers come from.
const Testing::TestBundle kConfigs{
    "app/configs", {{"assets/app/configs/game.json", AssetType::Text, Stored(R"({"speed": 3})")}}};
// The sprite is stored as JSON that names its texture by the key "icon_tex", so that entry has to
// be in the bundle too. Its rect of 2 by 2 covers the whole 2 by 2 image.
const Testing::TestBundle kArts{"app/arts",
                                {{"assets/app/arts/hero.png", AssetType::Texture, Png(8, 4)},
                                 {"assets/app/arts/icon.png", AssetType::Sprite,
                                  Stored(R"({"texture": "icon_tex", "rect": [0, 0, 2, 2]})")},
                                 {"icon_tex", AssetType::Texture, Png(2, 2)}}};
// The root object is called "Main" and has one child. Both matter to the typed load test, which
// checks the name and the child count of the copy.
const Testing::TestBundle kPrefabs{
    "app/prefabs",
    {{"assets/app/prefabs/ui/shop.prefab", AssetType::ObjectTemplate,
      Stored(R"({"objects": [{"name": "Main", "children": [{"name": "Title"}]}]})")}}};

class ApiSurfaceTest : public Testing::LoaderFixture {
 protected:
  // The base fixture is built before this member and destroyed after it, so the script assembly
  // lives entirely within the fixture's engine setup.
  ApiSurfaceTest() : scripts(LoadProbes()) {}
  std::string Call(const char* method, std::initializer_list<std::string> args = {}) {
    return CallProbe(scripts, method, args);
  }
  Engine::ScriptAssembly scripts;
};

// --- Resource store ---------------------------------------------------------------

TEST_F(ApiSurfaceTest, AScriptReadsItsConfigFromAPackedBundle) {
  Serve({kConfigs});
  Step(4);  // the open below happens at engine time 0.5
  EXPECT_EQ(Call("ReadConfig"), R"({"speed": 3} missing=null bytes=12 loadTime=0.5)");
  // The script's loadTime and this C++ value must agree: four steps that reach 0.5 make 0.125
  // seconds a step, counted from zero.
  EXPECT_FLOAT_EQ(Core::AssetBundleLoader::LoadTime(), 0.5f);
}

TEST_F(ApiSurfaceTest, PathsAreTheHostsOwn) {
  EXPECT_EQ(Call("MovePathOfText", {"Data/"}), "Configs/ -> Data/ app/data/x");
  // Reading the C++ variable shows that the script's assignment changed the host's own path and
  // not a managed copy of it.
  EXPECT_EQ(Loader::PathOfText, "Data/");
}

TEST_F(ApiSurfaceTest, TypedLoadsAnswerWrappersOfTheirAssets) {
  Serve({kConfigs, kArts, kPrefabs});
  EXPECT_EQ(Call("TypedLoads"),
            "texture=8x4 sprite=assets/app/arts/icon.png/2 empty=empty asset=12/12 prefab=True copy=shop/1"
            " bundle=app/configs:assets/app/configs/game.json contains=True");
  // The copy is found as "shop", after the file shop.prefab, although the stored root object is
  // named "Main".
  Engine::SceneObject* copy = Engine::SceneObject::Find("shop");
  ASSERT_NE(copy, nullptr) << "the copy is a live object of the scene";
  EXPECT_EQ(copy->transform().childCount(), 1);
}

TEST_F(ApiSurfaceTest, AsynchronousLoadsReachTheScriptOnALaterFrame) {
  Serve({kConfigs, kPrefabs});
  Engine::SceneObject::Create("Game").AddBehaviour<Loader>();  // runs the loads' routines
  // Neither load may deliver inside the call that starts it, even though the bundles are already
  // being served. The results are read only after the frames below have run.
  EXPECT_EQ(Call("LoadLater"), "null none");
  Step(5);
  EXPECT_EQ(Call("Loaded"), R"({"speed": 3} shop)");
}

TEST_F(ApiSurfaceTest, TranslationsComeFromTheTableOfTheLanguageSet) {
  Serve({{"app/configs",
          {{"assets/app/configs/language@en/lang.json", AssetType::Text,
            Stored(R"({"~": {"title": "Velmora"}, "shop": {"price": "{0} gold"}})")}}}});
  // The "@en" in the asset's folder matches the language passed here, and the price pattern "{0}
  // gold" filled with 5 gives "5 gold".
  EXPECT_EQ(Call("Translate", {"en"}), "title|en|5 gold|Velmora|shop/none");
  EXPECT_EQ(Support::I18N::Language(), "en");
}

TEST_F(ApiSurfaceTest, StatusIsTheBundleLoadersOwn) {
  EXPECT_EQ(Call("Status"), "True Android 1.0.7");
  EXPECT_EQ(Core::AssetBundleLoader::Version, "1.0.7");
}

// --- Utilities and payload encoding ----------------------------------------------------

TEST_F(ApiSurfaceTest, HashesAndXorMatchTheHosts) {
  // The repeated 32-digit value is the MD5 of "abc", a standard test vector, so the expected text
  // does not depend on this program's own hashing.
  EXPECT_EQ(Call("Hashes"),
            "900150983cd24fb0d6963f7d28e17f72 900150983cd24fb0d6963f7d28e17f72 null [] 60-60-62 abc");
}

TEST_F(ApiSurfaceTest, AnEncodedBodyDecodesBackOnTheServersSide) {
  // The body contains letters outside ASCII, so the round trip also fails if the text is converted
  // to another encoding on the way between C#, C++ and back.
  EXPECT_EQ(Call("EncodeAndDecode", {R"({"user":"ünï","level":12})"}),
            R"({"user":"ünï","level":12} changed=True noKeys=null shortTable=refused)");
}

// --- Web ---------------------------------------------------------------------------------

TEST_F(ApiSurfaceTest, ANetworkResultReachesTheScriptsCallback) {
  Engine::Testing::LoopbackServer server;
  // Both routes are set before Start, so no request can arrive before its handler exists.
  server.server().Get("/config", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("speed=3", "text/plain");
  });
  server.server().Get("/missing", [](const httplib::Request&, httplib::Response& response) {
    response.status = 404;
  });
  server.Start();
  struct Case {
    std::string path;
    std::string answer;  // what the script's callback received, at its start
  };
  // The failing path has to stay last: the check after the loop reads the answer left by the final
  // round and looks for 404 in it.
  for (const Case& c : {Case{"/config", "bytes:speed=3"}, Case{"/missing", "fail:"}}) {
    EXPECT_EQ(Call("Get", {server.Url(c.path)}), "started");
    // In the second round this also shows that starting a request discards the previous answer.
    // Without that, the wait below would end at once on the old "bytes:" text.
    EXPECT_EQ(Call("Received"), "none") << "no callback inside the call that started the request";
    // The reply comes over a real socket, so the number of frames is unknown and the test steps
    // until the answer changes. ASSERT ends the test here if it never does.
    ASSERT_TRUE(Testing::StepUntil([&] { return Call("Received") != "none"; })) << c.path;
    // Only the start is compared, because a failure continues with a description after "fail:".
    EXPECT_THAT(Call("Received"), StartsWith(c.answer)) << c.path;
  }
  EXPECT_THAT(Call("Received"), HasSubstr("404"));
}

TEST_F(ApiSurfaceTest, ACachedWebFileAnswersAtOnceAndAThrowingCallbackIsLogged) {
  // This test starts no server, so a successful answer has to come from the file written below.
  const std::string url = "http://127.0.0.1:1/cached/file.txt";
  const std::string path = Loader::ToPath(url);
  // The file goes where Loader maps the URL, and the folders on that path may not exist yet.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  Engine::WriteFileAtomically(path, Stored("cached"));
  EXPECT_EQ(Call("CachedWebFile", {url}), "True True True");
  // The probe still answers normally while its callback throws, so the error has to appear here:
  // one report for a callback with one argument, along with the script's own message.
  EXPECT_EQ(log.Count(Engine::LogLevel::Error, "Invoke(1) ERROR!"), 1) << log.Text();
  EXPECT_TRUE(log.Contains("callback broke")) << log.Text();
}

// --- The Java bridge -------------------------------------------------------------------

class ApiSurfaceJavaTest : public Engine::Testing::EngineTest {
 protected:
  // The class path is installed before MakeFresh, so host state created from then on is set up
  // under it. The destructor keeps the matching order: the state is renewed first and the default
  // settings come back after.
  ApiSurfaceJavaTest() : scripts(LoadProbes()) {
    Engine::Settings settings;
    settings.javaClassPath = VELMORA_JAVA_TEST_CLASSES;  // read when the JVM starts
    Engine::Settings::Install(settings);
    Engine::HostState::MakeFresh();
  }
  ~ApiSurfaceJavaTest() override {
    Engine::HostState::MakeFresh();
    Engine::Settings::Install(Engine::Settings{});
  }
  Engine::ScriptAssembly scripts;
};

TEST_F(ApiSurfaceJavaTest, CallAnswersJavasTextAndJavaErrorsAreManagedExceptions) {
  struct Case {
    std::string className, kind, payload, answer;
  };
  // The second case shows how a Java error is carried over: the managed exception's message holds
  // the Java class name followed by the Java message, "refused: auto".
  const Case cases[] = {
      {"com.velmora.tests.GameActivity", "Describe", "tag-1", "answer:Describe|tag-1|5"},
      {"com.velmora.tests.GameActivity", "Throw", "auto",
       "InvalidOperationException:java.lang.IllegalStateException: refused: auto"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CallProbe(scripts, "CallJava", {c.className, c.kind, c.payload}), c.answer) << c.kind;

  // Host state is renewed before another class is named, so nothing set up for GameActivity can
  // answer for it.
  Engine::HostState::MakeFresh();
  EXPECT_THAT(CallProbe(scripts, "CallJava", {"com.velmora.tests.NoSuchActivity", "Auto", "tag"}),
              AllOf(StartsWith("InvalidOperationException:"), HasSubstr("com.velmora.tests.NoSuchActivity")));
  // The requested class name stays recorded even though the call for it failed.
  EXPECT_EQ(External::ExternalInterface::_javaClassName, "com.velmora.tests.NoSuchActivity");
}

TEST_F(ApiSurfaceJavaTest, SendMessageWithoutAScriptBridgeIsAManagedException) {
  // No handler is installed by this test yet, so the script gets an exception. The same probe
  // answers "sent" once a handler is set below, and the JSON arrives unchanged.
  EXPECT_THAT(CallProbe(scripts, "SendMessage", {"{}"}), StartsWith("InvalidOperationException:"));
  std::string delivered;
  External::ExternalInterface::onMessage = [&](const std::string& json) { delivered = json; };
  EXPECT_EQ(CallProbe(scripts, "SendMessage", {R"({"event":"resumed"})"}), "sent");
  EXPECT_EQ(delivered, R"({"event":"resumed"})");
}

}  // namespace
}  // namespace Velmora
