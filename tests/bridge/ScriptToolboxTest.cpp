// The toolbox as a real C# script compiled against Velmora.dll uses it
// (tests/scripts/ToolboxScripts.cs): translations with numbers, language tables
// of the script's own, zip extraction step by step and at once, and web
// requests that the script builds and the network service sends.
#include <gmock/gmock.h>

#include <filesystem>
#include <string>

#include "bridge/Register.h"
#include "bridge/ScriptApi.h"
#include "support/I18N.h"
#include "tests/engine/web/LoopbackServer.h"
#include "tests/net/NetTest.h"
#include "tests/support/LoaderFixture.h"
#include "tests/support/ScriptTest.h"
#include "tests/update/ZipTestArchive.h"

namespace Velmora {
namespace {

using Engine::AssetType;
using Testing::Stored;
using ::testing::StartsWith;

// Strings go into ToolboxScripts.Probe and one string comes back, so each test packs a whole
// exchange into a single comparison. Language tests first Serve a bundle that the script's tables
// load from, archive tests write zips under root, and the request test runs a local server.
// Requests finish while frames are stepped, so that test polls the script's Received until it has
// something to report. The constructor registers the base bindings before a test body makes its
// first call.
class ScriptToolboxTest : public Testing::LoaderFixture {
 protected:
  ScriptToolboxTest() : scripts(Testing::LoadTestScript("ToolboxScripts")) {
    if (Engine::ScriptDomain* domain = Engine::ScriptDomain::Get()) App::Register::Base(*domain);  // as start-up does
  }
  std::string Call(const char* method, std::initializer_list<std::string> args = {}) {
    return Testing::CallWithTexts(scripts, "ToolboxScripts.Probe", method, args);
  }
  Engine::ScriptAssembly scripts;
};

// The help table exists for en and without a language, and the two differ by one letter, steps
// against step, so an answer tells which of them was read.
const Testing::TestBundle kLanguages{
    "app/configs",
    {{"assets/app/configs/language@en/lang.json", AssetType::Text,
      Stored(R"({"shop": {"price": "{0} gold", "mix": "{0} {1} {2} [{3}] {4}"}})")},
     {"assets/app/configs/help@en/lang.json", AssetType::Text, Stored(R"({"~": {"steps": "{0} steps"}})")},
     {"assets/app/configs/help/lang.json", AssetType::Text, Stored(R"({"~": {"steps": "{0} step"}})")}}};

TEST_F(ScriptToolboxTest, TranslationsTakeNumbersAsTheFormatterPrintsThem) {
  Serve({kLanguages});
  // The middle part is the mix pattern filled with 2.5, True, x, nothing and 7: the fourth
  // argument prints as empty text between the brackets.
  EXPECT_EQ(Call("TranslateWithNumbers", {"en"}), "12 gold|2.5 True x [] 7|-0.25 gold");
}

TEST_F(ScriptToolboxTest, AScriptReadsLanguageTablesOfItsOwn) {
  Serve({kLanguages});
  EXPECT_EQ(Call("OwnTable", {"en"}), "help@en/lang|3 steps|missing/key|1 step|disposed");
  // The bundle has no help table for zh-cn, so the one without a language answers. A key that is
  // not in the table comes back as the key itself.
  EXPECT_EQ(Call("OwnTable", {"zh-cn"}), "help/lang|3 step|missing/key|1 step|disposed");
}

TEST_F(ScriptToolboxTest, TablesTheScriptDropsAreReleased) {
  Serve({kLanguages});
  // Read after Serve, so the comparison covers only what the script's own call holds and lets go.
  const size_t before = ScriptApi::HeldCount();
  EXPECT_EQ(Call("AbandonTables"), "abandoned");
  EXPECT_EQ(ScriptApi::HeldCount(), before);
}

TEST_F(ScriptToolboxTest, AnArchiveIsUnpackedStepByStepOrAtOnce) {
  const std::filesystem::path archive = root / "patch.zip";
  Testing::ZipTestArchive().File("a.txt", "A").Folder("d/").File("d/b.txt", "B").Write(archive);
  // Three entries go in but two files are listed, because d/ is a folder.
  EXPECT_EQ(Call("UnzipStepByStep", {archive.string(), (root / "out").string()}),
            "0,1,2,3 index=4 completed=True files=a.txt,d/b.txt text=B again=True current=True");

  const std::filesystem::path locked = root / "locked.zip";
  Testing::ZipTestArchive().File("secret.txt", "S", Testing::Encryption::Aes256, "pw").Write(locked);
  struct Case {
    std::string password, answer;
  };
  // The output folder carries the password in its name, so the second run cannot find files left
  // by the first.
  for (const Case& c : {Case{"pw", "True secret.txt"}, Case{"wrong", "IOException True"}})
    EXPECT_EQ(Call("UnzipAtOnce", {locked.string(), (root / ("at-once-" + c.password)).string(), c.password}), c.answer)
        << c.password;
  const std::filesystem::path mixed = root / "mixed.zip";
  Testing::ZipTestArchive().File("open.txt", "O").File("secret.txt", "S", Testing::Encryption::Aes256, "pw").Write(mixed);
  // No password is passed. The plain first entry is written before the encrypted second one fails,
  // and it stays on disk.
  EXPECT_EQ(Call("UnzipFailing", {mixed.string(), (root / "failing").string()}), "01 IOException index=2 files=open.txt");
  // An absent archive answers False instead of throwing, unlike a wrong password.
  EXPECT_EQ(Call("UnzipAtOnce", {(root / "absent.zip").string(), (root / "none").string(), ""}), "False ");
}

TEST_F(ScriptToolboxTest, RequestsTheScriptBuildsAreSentAsBuilt) {
  Engine::Testing::LoopbackServer server;
  // The reply joins the content type, the session header and the body with spaces, so one string
  // shows all that the script set on the request.
  server.server().Post("/echo", [](const httplib::Request& request, httplib::Response& response) {
    response.set_content(request.get_header_value("Content-Type") + " " + request.get_header_value("X-Session") +
                             " " + request.body,
                         "text/plain");
  });
  server.server().Get("/data", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("raw", "application/octet-stream");
  });
  server.Start();

  EXPECT_EQ(Call("SendBuilt", {server.Url("/echo")}), "POST s-1 True refused");
  // Received is read again after the wait, so reading must not empty it. The later waits also rely
  // on each LoadBuilt setting it back to none, or they would end at once on the old answer.
  ASSERT_TRUE(Testing::StepUntil([&] { return Call("Received") != "none"; }));
  EXPECT_EQ(Call("Received"), R"(text:application/json s-1 {"id":3})");

  EXPECT_EQ(Call("LoadBuilt", {server.Url("/data")}), "started");
  ASSERT_TRUE(Testing::StepUntil([&] { return Call("Received") != "none"; }));
  EXPECT_EQ(Call("Received"), "bytes:raw");

  EXPECT_EQ(Call("LoadBuilt", {server.Url("/none")}), "started");
  ASSERT_TRUE(Testing::StepUntil([&] { return Call("Received") != "none"; }));
  // No handler is added for /none. Only the prefix is compared, which leaves the wording of the
  // failure open.
  EXPECT_THAT(Call("Received"), StartsWith("fail:"));
}

}  // namespace
}  // namespace Velmora
