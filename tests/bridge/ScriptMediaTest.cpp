// Sound and video as a real C# script compiled against Velmora.dll uses them
// (tests/scripts/MediaScripts.cs): what the script sets is what is heard, and
// the video player's events reach the script's listeners in order.
#include <gtest/gtest.h>

#include <algorithm>

#include "bridge/Register.h"
#include "bridge/ScriptApi.h"
#include "engine/script/InvocationContext.h"
#include "engine/assets/AssetStore.h"
#include "engine/ui/RawImage.h"
#include "engine/video/VideoPlayer.h"
#include "tests/engine/audio/AudioTest.h"
#include "tests/support/ScriptTest.h"

namespace Velmora {
namespace {

using Engine::SceneObject;
using namespace Engine::Testing;

// Each test sets up engine objects in C++, passes them to a static method of MediaScripts.Probe,
// and compares the string that comes back with what the fixture captured: sound through Heard, log
// lines through log. Playback moves on only through StepTo and Step, so the order of script calls
// and steps decides which stretch of time each check covers. The constructor registers the base
// bindings before a test body calls the script. The destructor clears the asset store, so a clip
// registered by one test does not stay for the next.
class ScriptMediaTest : public AudioTest {
 protected:
  ScriptMediaTest() : scripts(Testing::LoadTestScript("MediaScripts")) {
    if (Engine::ScriptDomain* domain = Engine::ScriptDomain::Get()) App::Register::Base(*domain);  // as start-up does
  }
  ~ScriptMediaTest() override { Engine::AssetStore::Clear(); }
  Engine::ScriptAssembly scripts;
};

TEST_F(ScriptMediaTest, AScriptPlaysAClipAtTheVolumeItSetAndPausesIt) {
  auto clip = SineClip(440, 1);
  Engine::AssetStore::Register(clip);
  Engine::AudioSource& source = NewSource(clip);
  EXPECT_EQ(Testing::CallWithObjects(scripts, "MediaScripts.Probe", "PlayHalfLoud", {&source.sceneObject()}),
            "1|48000|1|True|0.5|True");
  StepTo(1.5);  // loops once
  // A sine's RMS is its peak over the square root of 2, so a peak of 0.4 gives about 0.283. The
  // window spans the loop point at 1 s, where a long gap would lower the figure.
  EXPECT_NEAR(Rms(Heard(0, 1.5)), 0.4 / std::numbers::sqrt2, 0.002);
  EXPECT_EQ(Testing::CallWithObjects(scripts, "MediaScripts.Probe", "Pause", {&source.sceneObject()}), "False|0.5");
  StepTo(2.0);
  // The window opens exactly where the script paused, and zero is exact: no tail may follow.
  EXPECT_EQ(Peak(Heard(1.5, 0.5)), 0.0f);
}

TEST_F(ScriptMediaTest, AVideosEventsReachTheScriptsListenersInOrder) {
  MediaFolder folder;
  const auto clip = folder.Make("-f lavfi -i color=c=red:s=32x16:r=10:d=0.5 -c:v libx264 -pix_fmt yuv420p", "red.mp4");
  ASSERT_FALSE(clip.empty());
  // Invoked by hand because PlayVideo takes an object and a string, while the shared helpers pass
  // arguments of one kind. A failed call reports the script's full error and returns an empty
  // string.
  auto play = [&](const std::string& address) {
    SceneObject& screen = SceneObject::Create("Screen");
    screen.AddBehaviour<Engine::RawImage>();
    screen.AddBehaviour<Engine::VideoPlayer>();
    auto found = scripts.GetType("MediaScripts.Probe");
    Engine::InvocationContext call(found->GetMethod("PlayVideo", 2));
    call.PushObject(ScriptApi::Wrap(&screen));
    call.PushString(address);
    auto result = call.Invoke();
    EXPECT_TRUE(result) << result.error().fullText;
    return result ? result->AsString() : std::string();
  };
  auto heard = [&] { return Testing::CallWithTexts(scripts, "MediaScripts.Probe", "Heard", {""}); };

  EXPECT_EQ(play(clip.string()), "True|5|32x16|True|True");
  Step(6);  // started, then 0.625 s
  // Half a second at 10 frames a second is 5 frames, numbered 0 to 4, so the loop point is 4. The
  // 0.625 s played runs past that end.
  EXPECT_EQ(heard(), "prepared 0;started again;loop point 4;ended False;");
  // Warnings count here too, as everything above or beside Info does.
  auto errors = [&] {
    return std::count_if(log.lines().begin(), log.lines().end(),
                         [](const Engine::LogLine& line) { return line.level != Engine::LogLevel::Info; });
  };
  EXPECT_EQ(errors(), 0) << log.Text();

  const std::string missing = (folder.path() / "missing.mp4").string();
  EXPECT_EQ(play(missing), "False|0|0x0|True|True");
  Step();
  EXPECT_EQ(heard(), "error the video '" + missing + "' cannot be opened: No such file or directory;");
  // The log is never emptied in this test, so 1 after the earlier 0 belongs to the missing file
  // alone.
  EXPECT_EQ(errors(), 1) << log.Text();  // the player's own line
}

}  // namespace
}  // namespace Velmora
