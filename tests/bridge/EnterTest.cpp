/*
 * Checks how starting a scene brings up the game script and its first view. The fixture registers
 * scenes and picks a script project, a test serves that project's assembly as a bundle, loads a
 * scene and steps frames. Results are then read from three places: the world's root objects, the
 * static state of Game, and a journal of the calls the script received. The project must be set
 * before the script is served, because the served path is built from the setting, and the script
 * must be served before the frame in which Enter starts.
 */
#include "bridge/Enter.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "bridge/Game.h"
#include "core/Loader.h"
#include "engine/platform/Settings.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/TypeRegistry.h"
#include "engine/script/InvocationContext.h"
#include "engine/scene/World.h"
#include "tests/support/GameBridgeFixture.h"
#include "tests/support/LoaderFixture.h"
#include "views/View.h"

namespace App {
namespace {

using Engine::LogLevel;
using Engine::SceneObject;
using Velmora::Game;
using Velmora::Testing::ClearJournal;
using Velmora::Testing::Journal;

// The app's built-in scene "Main" (Enter and its disabled Bind view
// "MainView"), a scene to change to, and one with an Enter but no view.
class EnterTest : public Velmora::Testing::LoaderFixture {
 protected:
  // Enter is registered as a type because the scenes refer to it by the name "App.Enter". "Main"
  // is read from the app's real scene file, so changes to that file can break these tests.
  EnterTest() {
    Engine::TypeRegistry::Register<Enter>();
    Engine::SceneManager::RegisterFile("Main", VELMORA_SOURCE_DIR "/app/scenes/Main.json");
    Engine::SceneManager::Register("Elsewhere", R"({"objects": [{"name": "Elsewhere"}]})");
    Engine::SceneManager::Register("NoView", R"({"objects": [{"name": "Start", "behaviours": [{"type": "App.Enter"}]}]})");
    UseProject("Recorder");
  }
  // Scene registration is static and would otherwise carry over into the next test.
  ~EnterTest() override { Engine::SceneManager::Clear(); }

  // The setting that names the script start-up loads.
  static void UseProject(const std::string& project) {
    // Starts from the current settings and changes one field, so whatever else is already
    // installed stays in force.
    Engine::Settings settings = Engine::Settings::Current();
    settings.scriptProject = project;
    Engine::Settings::Install(settings);
  }

  // Serves `bytes` as the script assembly of the set project (none: no such resource).
  void ServeScript(std::optional<Velmora::Testing::Bytes> bytes) {
    // For the project "Recorder" this ends in "script/Recorder.dll.bytes". Bundle and asset names
    // are then derived by Loader itself, so they follow its rules if those change.
    const std::string path =
        Velmora::Loader::PathOfBinary + "script/" + Engine::Settings::Current().scriptProject + ".dll.bytes";
    std::vector<Velmora::Testing::TestBundle> bundles;
    // Without bytes the list stays empty and Serve is still called, which gives the case of a
    // script that cannot be found.
    if (bytes)
      bundles.push_back({Velmora::Loader::GetBundleName(path),
                         {{Velmora::Loader::GetAssetName(path), Engine::AssetType::Text, *bytes}}});
    Serve(bundles);
  }
  void ServeScript() { ServeScript(Velmora::Testing::TestScriptBytes("GameBridgeScripts")); }

  // Returns every match and not just the first, so a test can prove that no second "Game" root was
  // created.
  static std::vector<SceneObject*> Roots(const std::string& name) {
    std::vector<SceneObject*> found;
    for (SceneObject* root : Engine::World::Get().roots())
      if (root->name == name) found.push_back(root);
    return found;
  }
  // Looks the view up again on each call. A scene change replaces the object, so a pointer kept
  // from before must not be used afterwards.
  static Velmora::View* MainView() {
    auto roots = Roots("MainView");
    return roots.empty() ? nullptr : roots[0]->GetBehaviour<Velmora::View>();
  }

  Velmora::Testing::BridgeStatics statics;
};

TEST_F(EnterTest, TheFirstStartCreatesTheLastingGameObjectByTheEndOfTheFrame) {
  ServeScript();
  ASSERT_TRUE(Engine::SceneManager::LoadSceneNow("Main"));
  ASSERT_NE(MainView(), nullptr);
  // LoadSceneNow has built the scene, but no frame has run, so Enter has not started yet.
  EXPECT_FALSE(MainView()->enabled()) << "the scene keeps the view for Enter";
  Step();

  auto games = Roots("Game");
  ASSERT_EQ(games.size(), 1u);
  const auto& behaviours = games[0]->behaviours();
  ASSERT_EQ(behaviours.size(), 2u);
  // The order is part of the check: Loader comes first and Game second, and that Game is the very
  // object sharedGame refers to.
  EXPECT_NE(dynamic_cast<Velmora::Loader*>(behaviours[0].get()), nullptr);
  EXPECT_EQ(dynamic_cast<Game*>(behaviours[1].get()), Game::sharedGame.get());
  EXPECT_TRUE(Game::IsLive());
  EXPECT_NE(Game::appdomain, nullptr);
  // Only Awake has been recorded although the view is already enabled. The script hears of the
  // view one frame later, as the next step shows.
  EXPECT_EQ(Journal(), "Awake shared=True project=Recorder");
  EXPECT_TRUE(MainView()->enabled());

  // The id is copied to text now because the view is gone by the time its CloseView entry is
  // checked.
  const std::string viewId = std::to_string(MainView()->GetInstanceID());
  Step();
  EXPECT_EQ(Journal(), "Awake shared=True project=Recorder; StartView " + viewId + " MainView MainView shown=");

  ClearJournal();
  ASSERT_TRUE(Engine::SceneManager::LoadScene("Elsewhere"));
  Step();
  EXPECT_EQ(Roots("Game").size(), 1u);
  EXPECT_TRUE(Game::IsLive()) << "the bridge survives the scene change";
  EXPECT_EQ(Journal(), "CloseView " + viewId + " MainView");
  EXPECT_EQ(log.Count(LogLevel::Error), 0) << log.Text();
}

TEST_F(EnterTest, ALaterEnterOnlyEnablesItsViewDuringItsStart) {
  ServeScript();
  ASSERT_TRUE(Engine::SceneManager::LoadSceneNow("Main"));
  Step(2);
  // Both pointers are kept only for comparison: equal values after the reload show that the second
  // Enter created neither a new domain nor a new bridge.
  Engine::ScriptDomain* domain = Game::appdomain;
  Game* bridge = Game::sharedGame.get();
  // Drops the Awake of the first start, so that finding one later would mean a second start of the
  // script.
  ClearJournal();

  ASSERT_TRUE(Engine::SceneManager::LoadScene("Main"));
  Step();  // the scene is rebuilt at the end of this frame
  ASSERT_NE(MainView(), nullptr);
  EXPECT_FALSE(MainView()->enabled());
  Step();  // Enter starts
  EXPECT_TRUE(MainView()->enabled());
  const std::string viewId = std::to_string(MainView()->GetInstanceID());
  // The script is told of the view in the frame after it was enabled, so the journal is read only
  // after a third step.
  Step();
  EXPECT_EQ(Roots("Game").size(), 1u);
  EXPECT_EQ(Game::appdomain, domain);
  EXPECT_EQ(Game::sharedGame.get(), bridge);
  EXPECT_EQ(Journal().find("Awake"), std::string::npos) << Journal();
  EXPECT_NE(Journal().find("StartView " + viewId + " MainView"), std::string::npos) << Journal();
}

TEST_F(EnterTest, AnEnterWithoutAViewStillBringsUpTheScript) {
  ServeScript();
  ASSERT_TRUE(Engine::SceneManager::LoadSceneNow("NoView"));
  Step();
  EXPECT_EQ(Roots("Game").size(), 1u);
  EXPECT_TRUE(Game::IsLive());
  EXPECT_EQ(Journal(), "Awake shared=True project=Recorder");
  EXPECT_EQ(log.Count(LogLevel::Error), 0) << log.Text();
}

TEST_F(EnterTest, TheScriptsAwakeFindsTheDefaultJsonMapperInstalled) {
  // Has to come before ServeScript, which builds the path from the current project. The other way
  // round, the bytes would be served under "Recorder".
  UseProject("JsonScripts");
  ServeScript(Velmora::Testing::TestScriptBytes("JsonScripts"));
  ASSERT_TRUE(Engine::SceneManager::LoadSceneNow("Main"));
  Step();
  ASSERT_TRUE(Game::IsLive()) << log.Text();
  EXPECT_EQ(Game::project, "JsonScripts");
  auto entryType = Game::appdomain->GetType("JsonScripts.Game");
  ASSERT_TRUE(entryType) << entryType.error().message;
  Engine::InvocationContext call(entryType->GetMethod("SeenInAwake", 0));
  // A failed call turns into an empty object, so it shows up as a mismatch in the text checks
  // below.
  const std::string seen = call.Invoke().value_or(Engine::ScriptObject()).AsString();
  // Only the beginning and the end of the text are fixed; what lies between is printed on failure
  // but not checked.
  EXPECT_TRUE(seen.starts_with("name=start stars=0 speed=0 locked=False tags=a texts=hi=Hallo ")) << seen;
  EXPECT_TRUE(seen.ends_with(" | same")) << seen;
}

TEST_F(EnterTest, AScriptThatCannotBeLoadedLeavesNoBridgeAndTheViewDisabled) {
  struct Case {
    const char* what;
    std::optional<Velmora::Testing::Bytes> bytes;
    const char* reason;
  };
  for (const Case& c : {
           Case{"missing bytes", std::nullopt, "Configs/script/Recorder.dll.bytes was not found"},
           Case{"not an assembly", Velmora::Testing::Stored("not an assembly"), "[Enter] the script cannot start: "},
       }) {
    SCOPED_TRACE(c.what);
    // Each case gets a new world, so objects left by the previous one cannot satisfy or spoil the
    // checks.
    Engine::World::Reset(std::make_unique<Engine::SteppingClock>(kFrame));
    ServeScript(c.bytes);
    ASSERT_TRUE(Engine::SceneManager::LoadSceneNow("Main"));
    // One frame is enough for a good script to enable the view, so a view still disabled after two
    // was not merely late.
    Step(2);
    EXPECT_TRUE(Roots("Game").empty());
    EXPECT_FALSE(Game::IsLive());
    EXPECT_EQ(Game::appdomain, nullptr);
    EXPECT_FALSE(MainView()->enabled());
    // The count is one in both rounds, so this also relies on the first round's lines being gone
    // from the log when the second is checked.
    EXPECT_EQ(log.Count(LogLevel::Error, "[Enter] the script cannot start"), 1) << log.Text();
    EXPECT_EQ(log.Count(LogLevel::Error, c.reason), 1) << log.Text();
    EXPECT_EQ(Journal(), "");
  }
}

}  // namespace
}  // namespace App
