#include "bridge/Game.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "bridge/ExternalInterface.h"
#include "bridge/ScriptApi.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/World.h"
#include "tests/support/GameBridgeFixture.h"
#include "views/View.h"

namespace Velmora {
namespace {

using Engine::LogLevel;
using Engine::SceneObject;
using Testing::ClearJournal;
using Testing::Journal;

class GameTest : public Testing::BridgeTest {
 protected:
  // A Bind view named `name`, disabled until Open.
  static View& MakeView(const std::string& name) {
    View& view = SceneObject::Create(name).AddBehaviour<View>();
    view.type = ViewType::Bind;
    view.viewName = name;
    return view;
  }
  static Engine::ScriptObject EventData() {
    const std::array<Engine::ScriptObject, 2> items{Engine::ScriptObject::FromString("a"),
                                                    Engine::ScriptObject::FromString("b")};
    return ScriptApi::NewObjectArray(items);
  }
};

TEST_F(GameTest, CreationBecomesTheSharedBridgeBeforeTheScriptsAwake) {
  Game& game = CreateBridge("Recorder");
  EXPECT_EQ(Game::sharedGame.get(), &game);
  EXPECT_TRUE(Game::IsLive());
  EXPECT_EQ(Journal(), "Awake shared=True project=Recorder");
  EXPECT_TRUE(log.lines().empty()) << log.Text();
}

TEST_F(GameTest, AMissingEntryTypeLeavesNoBridge) {
  CreateBridge("Absent");
  EXPECT_FALSE(Game::IsLive());
  EXPECT_EQ(Game::sharedGame.get(), nullptr);
  EXPECT_EQ(log.Count(LogLevel::Error, "type Absent.Game is not loaded"), 1) << log.Text();
}

TEST_F(GameTest, UpdateIsForwardedAtMostOncePerInterval) {
  struct Case {
    double frame;
    float interval;
    int frames;
    const char* forwarded;
  };
  for (const Case& c : {
           Case{0.125, 0, 3, "Update 1; Update 2; Update 3"},
           Case{0.125, 0.125f, 3, "Update 1; Update 2; Update 3"},  // exactly one interval apart
           Case{0.125, 0.3f, 6, "Update 3; Update 6"},
           Case{1.0 / 60, 0.033f, 4, "Update 2; Update 4"},  // the default at 60 frames a second
           Case{1.0 / 30, 0.033f, 3, "Update 1; Update 2; Update 3"},
       }) {
    Engine::World::Reset(std::make_unique<Engine::SteppingClock>(c.frame));
    Game& game = CreateBridge("Recorder");
    game.interval = c.interval;
    ClearJournal();
    Step(c.frames);
    EXPECT_EQ(Testing::Updates(), c.forwarded) << "frame " << c.frame << ", interval " << c.interval;
  }
  EXPECT_EQ(log.Count(LogLevel::Error), 0) << log.Text();
}

TEST_F(GameTest, AnUpdateErrorIsLoggedAndTheNextFrameCallsAgain) {
  CreateBridge("Raising").interval = 0;
  Step(2);
  EXPECT_EQ(Testing::Updates(), "Update 1; Update 2");
  EXPECT_EQ(Journal(), "") << "OnGlobalException is only for view calls";
  EXPECT_EQ(log.Count(LogLevel::Error, "System.InvalidOperationException: update broke"), 2) << log.Text();
  EXPECT_EQ(log.Count(LogLevel::Error, "Raising.Game.Update"), 2) << "with the full text: " << log.Text();
}

TEST_F(GameTest, ViewErrorsAreLoggedAndReportedToTheScriptWithTheViewName) {
  struct Case {
    const char* project;
    bool close;  // the error comes from CloseView, else from StartView
    const char* journal;
    std::vector<const char*> errors;  // each logged exactly once
  };
  for (const Case& c : {
           Case{"Raising", false, "StartView Shop; OnGlobalException view broke Shop", {"view broke"}},
           Case{"Raising", true, "CloseView Shop; OnGlobalException close broke Shop", {"close broke"}},
           Case{"RaisingHandler", false, "StartView Shop; OnGlobalException view broke Shop",
                {"view broke", "handler broke"}},
       }) {
    SCOPED_TRACE(std::string(c.project) + (c.close ? " close" : " start"));
    Engine::World::Reset(std::make_unique<Engine::SteppingClock>(kFrame));
    log.Clear();
    Game& game = CreateBridge(c.project);
    View& view = MakeView("Shop");
    ClearJournal();
    if (c.close) {
      Engine::Destroy(view.sceneObject());
      view.type = ViewType::Normal;  // so that only the direct call below reaches the script
      game.CloseView(view);
    } else {
      game.StartView(view);
    }
    EXPECT_EQ(Journal(), c.journal);
    EXPECT_EQ(log.Count(LogLevel::Error), static_cast<int>(c.errors.size())) << log.Text();
    for (const char* error : c.errors) EXPECT_EQ(log.Count(LogLevel::Error, error), 1) << log.Text();
    EXPECT_TRUE(Game::IsLive());
  }
}

TEST_F(GameTest, DispatchesReachTheScriptOnlyWithADomainAndATarget) {
  struct Case {
    const char* project;
    bool domain;
    const char* journal;
  };
  for (const Case& c : {
           Case{"Recorder", true, "OnMessage {}; OnGlobalException boom Tag; OnEvent -5 2 [a, b]"},
           Case{"Recorder", false, ""},  // before start-up has set the domain
           Case{"NoEvent", true, ""},
           Case{"Bare", true, "OnEvent -5"},  // inherited targets count
       }) {
    SCOPED_TRACE(c.project);
    Game& game = CreateBridge(c.project);
    if (!c.domain) Game::appdomain = nullptr;
    ClearJournal();
    log.Clear();
    game.DispatchMessage("{}");
    game.DispatchGlobalException("boom", "Tag");
    game.DispatchEvent("-5", EventData());
    EXPECT_EQ(Journal(), c.journal);
    EXPECT_TRUE(log.lines().empty()) << log.Text();
    Engine::Destroy(game.sceneObject());
    Step();
  }
}

TEST_F(GameTest, AMissingCalledMethodFailsToTheCallerUnreported) {
  Game& game = CreateBridge("Bare");
  View& view = MakeView("Shop");
  ClearJournal();
  EXPECT_THROW(game.StartView(view), ScriptCallError);
  EXPECT_THROW(game.CloseView(view), Engine::ScriptError);
  EXPECT_TRUE(log.lines().empty()) << "the bridge itself logs nothing: " << log.Text();
  Step();  // Update, through the engine's per-call catch
  EXPECT_EQ(log.Count(LogLevel::Error, "Bare.Game has no method \"Update\""), 1) << log.Text();
  EXPECT_EQ(Journal(), "") << "no OnGlobalException";
}

TEST_F(GameTest, PauseAndDestructionAreForwarded) {
  Game& game = CreateBridge("Recorder");
  Step();
  ClearJournal();
  Engine::World::Get().SetApplicationPaused(true);
  Engine::World::Get().SetApplicationPaused(false);
  Engine::Destroy(game.sceneObject());
  Step();
  EXPECT_EQ(Journal(), "OnApplicationPause True; OnApplicationPause False; OnDestroy");
}

TEST_F(GameTest, AfterTheBridgeIsDestroyedViewsNoLongerCallTheScript) {
  Game& game = CreateBridge("Recorder");
  Engine::Destroy(game.sceneObject());
  Step();
  ClearJournal();
  ASSERT_FALSE(Game::IsLive());
  View& view = MakeView("Late");
  Step();
  Engine::Destroy(view.sceneObject());
  Step();
  EXPECT_EQ(Journal(), "") << "no StartView, no CloseView, no OnEvent";
  // Native messages still arrive: like DispatchMessage, the hook tests only the domain.
  EXPECT_TRUE(External::ExternalInterface::SendMessage(R"({"event":"resumed"})"));
  EXPECT_EQ(Journal(), R"(OnMessage {"event":"resumed"})");
}

TEST_F(GameTest, TheScriptReachesTheBridgeThroughItsApi) {
  Game& game = CreateBridge("Recorder");
  ClearJournal();
  EXPECT_EQ(Testing::CallScript("GameBridgeScripts.Api", "UseBridge"),
            "project=Recorder version=1.1.5 live=True interval=0.033");
  EXPECT_EQ(Journal(), "OnMessage from script; OnEvent key 2 [a, 2]; OnGlobalException kind tag");
  EXPECT_EQ(game.interval, 0.5f);
  EXPECT_EQ(Game::project, "Renamed");
  EXPECT_TRUE(Engine::World::Get().quitRequested());
}

}  // namespace
}  // namespace Velmora
