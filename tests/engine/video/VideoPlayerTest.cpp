#include "engine/video/VideoPlayer.h"

#include <gtest/gtest.h>

#include <fstream>

#include "engine/assets/Material.h"
#include "engine/render/Texture2D.h"
#include "engine/ui/RawImage.h"
#include "tests/engine/audio/AudioTest.h"

namespace Engine::Testing {
namespace {

// One second at 10 pictures a second: the top half red throughout, the bottom
// half blue for half a second and then lime; a 440 Hz tone of amplitude 1/8.
constexpr const char* kColourClip =
    "-f lavfi -i color=c=red:s=64x32:r=10:d=1 -f lavfi -i color=c=blue:s=64x32:r=10:d=0.5 "
    "-f lavfi -i color=c=lime:s=64x32:r=10:d=0.5 -f lavfi -i sine=frequency=440:sample_rate=48000:duration=1 "
    "-filter_complex '[1][2]concat=n=2:v=1:a=0[b];[0][b]vstack,format=yuv420p[v]' -map '[v]' -map 3 "
    "-c:v libx264 -preset ultrafast -c:a aac -t 1";

class VideoPlayerTest : public AudioTest {
 protected:
  static void SetUpTestSuite() {
    folder_ = new MediaFolder();
    clip_ = folder_->Make(kColourClip, "colours.mp4").string();
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }
  void SetUp() override { ASSERT_FALSE(clip_.empty()) << "ffmpeg could not make the test clip"; }

  VideoPlayer& NewPlayer(std::string url, bool withSound = false) {
    SceneObject& object = SceneObject::Create("Screen");
    object.AddBehaviour<RawImage>();
    if (withSound) object.AddBehaviour<AudioSource>().playOnAwake = false;
    VideoPlayer& player = object.AddBehaviour<VideoPlayer>();
    player.url = std::move(url);
    for (auto [event, name] : {std::pair{&player.prepareCompleted, "prepared"}, {&player.started, "started"},
                               {&player.loopPointReached, "loop point"}, {&player.ended, "ended"}})
      event->AddListener([this, &player, name = std::string(name)] {
        events.push_back(name + " " + std::to_string(player.frame()));
      });
    player.AddErrorListener([this](const std::string& message) { events.push_back("error " + message); });
    return player;
  }
  // The colour at a point of the texture, as bytes.
  static Color32 At(const Texture2D& texture, int x, int y) {
    const uint8_t* p = texture.data().data() + (static_cast<size_t>(y) * texture.width() + x) * 4;
    return {p[0], p[1], p[2], p[3]};
  }
  static void ExpectColour(Color32 seen, int r, int g, int b) {
    EXPECT_NEAR(seen.r, r, 12);
    EXPECT_NEAR(seen.g, g, 12);
    EXPECT_NEAR(seen.b, b, 12);
    EXPECT_EQ(seen.a, 255);
  }

  static inline MediaFolder* folder_ = nullptr;
  static inline std::string clip_;
  std::vector<std::string> events;
};

TEST_F(VideoPlayerTest, PicturesReachTheTextureInTimeWithTheirColoursAndTheRightWayUp) {
  VideoPlayer& player = NewPlayer(clip_);
  player.Play();
  EXPECT_TRUE(player.isPrepared());
  EXPECT_EQ(player.frameCount(), 10);
  EXPECT_EQ(player.width(), 64);
  EXPECT_EQ(player.height(), 64);
  EXPECT_NEAR(player.length(), 1.0, 1e-6);
  ASSERT_NE(player.texture(), nullptr);
  EXPECT_EQ(player.sceneObject().GetBehaviour<RawImage>()->texture, player.texture());
  const Texture2D& texture = *player.texture();
  // The first picture is in the texture once prepared; row 0 is the bottom row.
  ExpectColour(At(texture, 32, 56), 255, 0, 0);
  ExpectColour(At(texture, 32, 8), 0, 0, 255);

  Step();  // started: time 0
  EXPECT_EQ(player.time(), 0.0);
  Step(6);  // 0.75 s: the eighth picture (shown from 0.7 s)
  EXPECT_DOUBLE_EQ(player.time(), 0.75);
  EXPECT_EQ(player.frame(), 7);
  ExpectColour(At(texture, 32, 56), 255, 0, 0);
  ExpectColour(At(texture, 32, 8), 0, 255, 0);
  EXPECT_TRUE(log.lines().empty()) << log.Text();
}

// A material shows the same texture; each new picture is one upload, a frame without one uploads nothing.
TEST_F(VideoPlayerTest, AMaterialShowsTheTextureAndOnlyNewPicturesAreUploaded) {
  World::Reset(std::make_unique<SteppingClock>(0.05));  // two engine frames a picture
  AudioSystem::Get();
  VideoPlayer& slow = NewPlayer(clip_);
  auto material = Material::Create(nullptr, "screen");
  slow.targetMaterial = material;
  slow.targetMaterialProperty = "_VideoTex";
  slow.Play();
  EXPECT_EQ(material->GetTexture("_VideoTex"), slow.texture());
  Step();  // started
  const int first = slow.texture()->updateCount();
  Step(10);  // 0.5 s: five new pictures in ten frames
  EXPECT_EQ(slow.frame(), 5);
  EXPECT_EQ(slow.texture()->updateCount(), first + 5);
}

TEST_F(VideoPlayerTest, EventsComeInOrderAndTheEndComesWithTheLastPicturesTime) {
  VideoPlayer& player = NewPlayer(clip_);
  player.Play();
  Step();
  EXPECT_EQ(events, (std::vector<std::string>{"prepared 0", "started 0"}));
  Step(7);  // 0.875 s
  EXPECT_EQ(player.frame(), 8);
  EXPECT_EQ(events.size(), 2u);
  EXPECT_TRUE(player.isPlaying());
  Step();  // 1.0 s: the last picture (0.9 s) has had its time
  EXPECT_EQ(events, (std::vector<std::string>{"prepared 0", "started 0", "loop point 9", "ended 9"}));
  EXPECT_FALSE(player.isPlaying());
  Step(4);
  EXPECT_EQ(events.size(), 4u);

  // Looping: a loop point each pass, raised when the first picture is back, and Stop ends it.
  events.clear();
  player.isLooping = true;
  player.Play();  // from the start again
  Step(1 + 8 * 2 + 2);  // started, two whole passes, then 0.25 s into the third
  EXPECT_EQ(events, (std::vector<std::string>{"prepared 0", "started 0", "loop point 0", "loop point 0"}));
  EXPECT_DOUBLE_EQ(player.time(), 0.25);
  EXPECT_EQ(player.frame(), 2);
  player.Stop();
  EXPECT_FALSE(player.isPrepared());
  EXPECT_EQ(player.frame(), -1);
  Step();
  EXPECT_EQ(events.back(), "ended -1");
  EXPECT_EQ(events.size(), 5u);
}

TEST_F(VideoPlayerTest, TimeFollowsEngineTimeTimesTheSpeedAndHoldsWhilePaused) {
  VideoPlayer& player = NewPlayer(clip_);
  player.playbackSpeed = 2;
  player.Play();
  Step(3);  // started, then 0.25 s of engine time
  EXPECT_DOUBLE_EQ(player.time(), 0.5);
  EXPECT_EQ(player.frame(), 5);
  player.Pause();
  EXPECT_FALSE(player.isPlaying());
  const int uploads = player.texture()->updateCount();
  Step(4);
  EXPECT_DOUBLE_EQ(player.time(), 0.5);
  EXPECT_EQ(player.texture()->updateCount(), uploads);
  player.playbackSpeed = 1;
  player.Play();
  Step(2);
  EXPECT_DOUBLE_EQ(player.time(), 0.75);
  EXPECT_EQ(player.frame(), 7);
}

TEST_F(VideoPlayerTest, TheSoundTrackIsHeardThroughTheAudioSourceInStepWithThePicture) {
  VideoPlayer& player = NewPlayer(clip_, true);
  player.Play();
  Step();  // started at engine time 0.125: the sound begins there
  const double start = Time::timeAsDouble();
  StepTo(start + 1.0);
  // ffmpeg's sine has amplitude 1/8, and the encoder keeps it to within a few per cent.
  EXPECT_NEAR(Rms(Heard(start + 0.1, 0.8)), 0.125 / std::numbers::sqrt2, 0.005);
  EXPECT_NEAR(Frequency(Heard(start + 0.1, 0.8)), 440.0, 1.0);
  EXPECT_LT(Peak(Heard(0, start)), 1e-6f);  // nothing before the start

  VideoPlayer& silent = NewPlayer(clip_, true);
  silent.EnableAudioTrack(0, false);
  silent.Play();
  const double later = Time::timeAsDouble();
  StepTo(later + 0.75);
  EXPECT_LT(Peak(Heard(later + 0.125, 0.5)), 1e-6f);
  EXPECT_TRUE(log.lines().empty()) << log.Text();
}

TEST_F(VideoPlayerTest, AVideoThatCannotBeOpenedIsOneErrorNamingItAndThePlayerStaysStopped) {
  const auto broken = folder_->path() / "broken.mp4";
  std::ofstream(broken) << "this is not a video";
  for (const std::string& url : {broken.string(), (folder_->path() / "missing.mp4").string()}) {
    events.clear();
    log.Clear();
    VideoPlayer& player = NewPlayer(url);
    player.Play();
    EXPECT_FALSE(player.isPrepared());
    EXPECT_FALSE(player.isPlaying());
    ASSERT_EQ(log.lines().size(), 1u) << log.Text();
    EXPECT_EQ(log.lines()[0].level, LogLevel::Error);
    EXPECT_NE(log.lines()[0].text.find(url), std::string::npos) << log.Text();
    Step(3);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].rfind("error the video '" + url + "' cannot be opened: ", 0), 0u) << events[0];
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(log.lines().size(), 1u) << log.Text();
  }
}

}  // namespace
}  // namespace Engine::Testing
