// Audio players and video triggers as a real C# script compiled against
// Velmora.dll uses them (tests/scripts/MediaPlayerScripts.cs): the fade the
// script asks for is what the capture output hears, and a video the script
// starts by name sends its start and end to the entry type's OnEvent.
#include <gtest/gtest.h>

#include <filesystem>

#include "bridge/Register.h"
#include "core/AssetBundleLoader.h"
#include "engine/assets/AssetStore.h"
#include "engine/ui/RawImage.h"
#include "engine/video/VideoPlayer.h"
#include "tests/engine/audio/AudioTest.h"
#include "tests/support/GameBridgeFixture.h"
#include "views/AudioPlayer.h"
#include "views/VideoTrigger.h"
#include "views/View.h"

namespace Velmora {
namespace {

using Engine::SceneObject;
using namespace Engine::Testing;

class ScriptMediaPlayersTest : public Testing::BridgeTest {
 protected:
  ScriptMediaPlayersTest() : scripts(Testing::LoadTestScript("MediaPlayerScripts")) {
    if (Engine::ScriptDomain* domain = Engine::ScriptDomain::Get()) App::Register::Base(*domain);  // as start-up does
    Engine::AudioSystem::Get().EnsureHooked();
  }
  ~ScriptMediaPlayersTest() override {
    Engine::AssetStore::Clear();
    Core::AssetBundleLoader::SetDir(dir_);
    Core::AssetBundleLoader::SetDownloadDir(downloadDir_);
  }
  std::string Call(const char* method, SceneObject* object) {
    return Testing::CallWithObjects(scripts, "MediaPlayerScripts.Probe", method, {object});
  }
  std::string Call(const char* method, const std::string& text) {
    return Testing::CallWithTexts(scripts, "MediaPlayerScripts.Probe", method, {text});
  }
  static void StepTo(double seconds) {
    while (Engine::Time::timeAsDouble() + 1e-9 < seconds) Step();
  }
  Engine::ScriptAssembly scripts;
  const std::string dir_ = Core::AssetBundleLoader::Dir();
  const std::string downloadDir_ = Core::AssetBundleLoader::DownloadDir();
};

TEST_F(ScriptMediaPlayersTest, AScriptChangesTheMusicWithTheFadeItSetsAndStopsIt) {
  auto a = SineClip(500, 4, 0.8f, Engine::AudioSystem::kSampleRate, "a");
  auto b = SineClip(1000, 4, 0.8f, Engine::AudioSystem::kSampleRate, "b");
  SceneObject& music = SceneObject::Create("Music");
  auto& source = music.AddBehaviour<Engine::AudioSource>();
  source.playOnAwake = false;
  source.SetLoop(true);
  auto& player = music.AddBehaviour<Support::AudioPlayer>();
  player.clip = a;
  StepTo(1);  // A rose with the scene's 0.5 s fade (4 frames)
  EXPECT_NEAR(Rms(Heard(0.75, 0.25)), 0.8 / std::numbers::sqrt2, 0.01);

  SceneObject& shelf = SceneObject::Create("Shelf");
  shelf.AddBehaviour<Engine::AudioSource>().SetClip(b);  // where the script takes the next clip from
  const double change = Engine::Time::timeAsDouble();
  EXPECT_EQ(Testing::CallWithObjects(scripts, "MediaPlayerScripts.Probe", "Crossfade", {&music, &shelf}),
            "0.25|OutQuad|0.5|True|True");
  StepTo(change + 1);
  // A went in 0.25 s (2 frames), then B came up to half volume in 0.25 s.
  EXPECT_NEAR(Frequency(Heard(change + 0.5, 0.5)), 1000, 2);
  EXPECT_NEAR(Rms(Heard(change + 0.625, 0.375)), 0.4 / std::numbers::sqrt2, 0.005);
  EXPECT_EQ(Call("Silence", &music), "False|False");
}

TEST_F(ScriptMediaPlayersTest, AVideoTheScriptStartsByNameSendsItsStartAndItsEndToOnEvent) {
  MediaFolder folder;
  std::filesystem::create_directories(folder.path() / "video");
  ASSERT_FALSE(folder.Make("-f lavfi -i color=c=red:s=32x16:r=10:d=2 -c:v libx264 -pix_fmt yuv420p", "video/intro.mp4")
                   .empty());
  Core::AssetBundleLoader::SetDir(folder.path().string());
  Core::AssetBundleLoader::SetDownloadDir((folder.path() / "data").string());
  CreateBridge("Recorder");
  SceneObject& main = SceneObject::Create("Main");
  View& view = main.AddBehaviour<View>();
  SceneObject& video = SceneObject::Create("Video", &main);
  video.AddBehaviour<Engine::RawImage>();
  video.AddBehaviour<Engine::VideoPlayer>();
  auto& trigger = video.AddBehaviour<Support::VideoTrigger>();
  trigger.type = TriggerType::OnEvent;
  trigger.view = &view;
  Step();
  Testing::ClearJournal();

  EXPECT_EQ(Call("PlayVideo", "intro"), "Main/Video|True|OnEvent|True");
  Step(3);
  EXPECT_EQ(Call("StopVideo", ""), "False|video_end");
  const std::string key = std::to_string(main.GetInstanceID());
  EXPECT_EQ(Testing::Journal(), "OnEvent " + key + " 3 [Video, OnEvent, video_started]; OnEvent " + key +
                                    " 3 [Video, OnEvent, video_end]");
}

}  // namespace
}  // namespace Velmora
