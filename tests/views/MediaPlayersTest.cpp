// Audio players and video triggers as a player meets them: fades measured on
// the capture output (clips written by ffmpeg at test time, frames of 1/64 s so
// every frame holds whole periods of the tones), and a video's start and end
// reaching the script's "OnEvent" through the trigger's view and the Game bridge.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "bridge/Game.h"
#include "core/AssetBundleLoader.h"
#include "engine/anim/Tween.h"
#include "engine/ui/RawImage.h"
#include "engine/video/VideoPlayer.h"
#include "tests/engine/audio/AudioTest.h"
#include "tests/support/GameBridgeFixture.h"
#include "views/AudioPlayer.h"
#include "views/VideoTrigger.h"
#include "views/View.h"

namespace Velmora {
namespace {

using Engine::AudioClip;
using Engine::AudioSource;
using Engine::SceneObject;
using Engine::Testing::Frequency;
using Engine::Testing::Heard;
using Engine::Testing::MediaFolder;
using Engine::Testing::ReadBytes;
using Engine::Testing::Rms;
using Support::AudioPlayer;
using Support::VideoTrigger;
using Testing::ClearJournal;
using Testing::Journal;

constexpr double kStep = 1.0 / 64;
constexpr float kAmplitude = 0.5f;
const double kFullRms = kAmplitude / std::numbers::sqrt2;

class AudioPlayerTest : public Engine::Testing::EngineTest {
 protected:
  static void SetUpTestSuite() { folder_ = new MediaFolder(); }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }

  AudioPlayerTest() {
    Engine::World::Reset(std::make_unique<Engine::SteppingClock>(kStep));
    Engine::RegisterEngineTypes();
    Engine::TypeRegistry::Register<AudioPlayer>();
    Engine::AudioSystem::Get().EnsureHooked();  // the capture starts at engine time 0
  }

  // A looping tone of `hz` (a whole number of periods per frame) as ffmpeg writes it into a WAV file.
  static std::shared_ptr<AudioClip> Tone(int hz) {
    const std::string file = "tone" + std::to_string(hz) + ".wav";
    const auto path = folder_->Make("-f lavfi -i sine=frequency=" + std::to_string(hz) +
                                        ":sample_rate=48000:duration=4 -af volume=" + std::to_string(kAmplitude * 8) +
                                        " -c:a pcm_f32le",
                                    file);
    EXPECT_FALSE(path.empty()) << "ffmpeg could not write " << file;
    std::string error;
    auto clip = AudioClip::FromWav(ReadBytes(path), file, error);
    EXPECT_NE(clip, nullptr) << error;
    return clip;
  }

  // The music object: a looping source at `volume` and its player.
  AudioPlayer& NewPlayer(float volume = 1) {
    SceneObject& object = SceneObject::Create("Music");
    AudioSource& source = object.AddBehaviour<AudioSource>();
    source.playOnAwake = false;
    source.SetLoop(true);
    source.SetVolume(volume);
    AudioPlayer& player = object.AddBehaviour<AudioPlayer>();
    Step();  // the player starts and takes the source
    return player;
  }

  static void StepTo(double seconds) {
    while (Engine::Time::timeAsDouble() + 1e-9 < seconds) Step();
  }
  static double Now() { return Engine::Time::timeAsDouble(); }

  // The share of full loudness heard in the frame that begins at `at`.
  static double Loudness(double at) { return Rms(Heard(at, kStep)) / kFullRms; }
  // The start of the first frame in [from, until) whose loudness has crossed `level` (upwards when `rising`).
  static double CrossedAt(double from, double until, double level, bool rising) {
    for (double at = from; at < until; at += kStep)
      if (rising ? Loudness(at) >= level : Loudness(at) <= level) return at;
    return -1;
  }

  static inline MediaFolder* folder_ = nullptr;
};

TEST_F(AudioPlayerTest, APlayWhileNothingPlaysStartsTheClipSilentAndRaisesItAlongTheEase) {
  // Half volume is reached where the curve gives one half: 0.25 s in (Linear), 0.5 × √½ s (InQuad), ...
  struct Case {
    Engine::Ease ease;
    double half;
  };
  auto tone = Tone(448);
  for (const Case& c : {Case{Engine::Ease::Linear, 0.25}, Case{Engine::Ease::InQuad, 0.3536},
                        Case{Engine::Ease::OutQuad, 0.1464}}) {
    SCOPED_TRACE(Engine::EaseName(c.ease));
    AudioPlayer& player = NewPlayer(0.8f);
    player.tweenEase = c.ease;
    const double start = Now();
    player.Play(tone);
    AudioSource& source = *player.sceneObject().GetBehaviour<AudioSource>();
    EXPECT_TRUE(source.isPlaying());
    EXPECT_EQ(source.volume(), 0.0f);
    StepTo(start + 1);
    // The tween takes its first step one frame after the Play.
    EXPECT_NEAR(CrossedAt(start, start + 1, 0.4, true) - start, c.half + kStep, 1.5 * kStep);
    EXPECT_NEAR(Loudness(start + 0.75), 0.8, 0.02);
    EXPECT_FALSE(player.fade().IsActive());
    EXPECT_NEAR(Frequency(Heard(start + 0.5, 0.5)), 448, 1);
    player.Stop();
    Engine::Destroy(player.sceneObject());
    Step();
  }
}

TEST_F(AudioPlayerTest, AChangeOfClipFadesTheOldOneToSilenceThenRaisesTheNewOne) {
  auto a = Tone(448), b = Tone(640);
  AudioPlayer& player = NewPlayer();
  player.Play(a);
  StepTo(1);
  const double change = Now();
  player.Play(b);
  StepTo(change + 1.5);

  EXPECT_NEAR(Rms(Heard(change - 0.4, 0.4)), kFullRms, 0.01);
  EXPECT_NEAR(Frequency(Heard(change - 0.4, 0.4)), 448, 1);
  // A falls for 0.5 s (half volume a quarter in), B rises over the next 0.5 s.
  EXPECT_NEAR(CrossedAt(change, change + 0.5, 0.5, false) - change, 0.25 + kStep, 1.5 * kStep);
  EXPECT_NEAR(Frequency(Heard(change + 0.05, 0.35)), 448, 1);
  const double rise = CrossedAt(change + 0.5, change + 1.5, 0.5, true) - change;
  EXPECT_NEAR(rise, 0.75 + kStep, 2.5 * kStep);
  EXPECT_NEAR(Frequency(Heard(change + 0.6, 0.4)), 640, 1);
  EXPECT_NEAR(Rms(Heard(change + 1.1, 0.4)), kFullRms, 0.01);
}

TEST_F(AudioPlayerTest, APlayDuringAFadeOutFadesOutFromWhereItIsAndOnlyTheLastClipFollows) {
  auto a = Tone(448), b = Tone(640), c = Tone(960);
  AudioPlayer& player = NewPlayer();
  player.Play(a);
  StepTo(1);
  player.Play(b);
  StepTo(1.25);  // A at about half volume
  const double second = Now();
  const double where = Loudness(second - kStep);
  EXPECT_NEAR(where, 0.5, 0.1);
  player.Play(c);
  StepTo(second + 2);
  // A falls from where it was, a full 0.5 s more; then C rises; B is never heard.
  EXPECT_NEAR(Loudness(second + 0.25 + kStep), where / 2, 0.06);
  EXPECT_NEAR(Frequency(Heard(second, 0.4)), 448, 1);
  EXPECT_NEAR(Frequency(Heard(second + 0.6, 1.4)), 960, 1);
  EXPECT_NEAR(Rms(Heard(second + 1.2, 0.8)), kFullRms, 0.01);
}

TEST_F(AudioPlayerTest, StopDuringAFadeOutIsSilenceAtOnceAndTheFadeInNeverComes) {
  auto a = Tone(448), b = Tone(640);
  AudioPlayer& player = NewPlayer();
  player.Play(a);
  StepTo(1);
  player.Play(b);
  StepTo(1.2);
  player.Stop();
  const double stopped = Now();
  StepTo(stopped + 1.5);
  EXPECT_EQ(Engine::Testing::Peak(Heard(stopped, 1.5)), 0.0f);
  AudioSource& source = *player.sceneObject().GetBehaviour<AudioSource>();
  EXPECT_FALSE(source.isPlaying());
  EXPECT_EQ(source.clip(), a);
  EXPECT_FALSE(player.fade().IsActive());
}

TEST_F(AudioPlayerTest, ADestroyedSourceOrPlayerEndsTheFade) {
  auto a = Tone(448), b = Tone(640);
  {
    AudioPlayer& player = NewPlayer();
    player.Play(a);
    Step(8);
    ASSERT_TRUE(player.fade().IsActive());
    Engine::Destroy(*player.sceneObject().GetBehaviour<AudioSource>());
    Step(2);
    EXPECT_FALSE(player.fade().IsActive());
    player.Play(b);  // no source any more: nothing
    Step(40);
    EXPECT_FALSE(player.fade().IsActive());
  }
  {
    AudioPlayer& player = NewPlayer();
    AudioSource& source = *player.sceneObject().GetBehaviour<AudioSource>();
    player.Play(a);
    Step(8);
    const Engine::Tween fade = player.fade();
    ASSERT_TRUE(fade.IsActive());
    Engine::Destroy(player);
    Step();
    EXPECT_FALSE(fade.IsActive());
    const float left = source.volume();
    Step(40);
    EXPECT_EQ(source.volume(), left);  // no fade moves it any more
    EXPECT_TRUE(source.isPlaying());
  }
}

TEST_F(AudioPlayerTest, ASceneClipPlaysAtStartAndADisabledSourceIgnoresPlay) {
  auto a = Tone(448);
  SceneObject& object = SceneObject::Create("Music");
  AudioSource& source = object.AddBehaviour<AudioSource>();
  source.playOnAwake = false;
  source.SetVolume(0.5f);
  AudioPlayer& player = object.AddBehaviour<AudioPlayer>();
  player.clip = a;
  Step();
  EXPECT_TRUE(source.isPlaying());
  Step(64);
  EXPECT_NEAR(source.volume(), 0.5f, 1e-6);
  EXPECT_EQ(player.volume(), 0.5f);

  player.Stop();
  source.SetEnabled(false);
  player.Play(a);
  EXPECT_FALSE(player.fade().IsActive());
  source.SetEnabled(true);
  EXPECT_FALSE(source.isPlaying());
}

TEST_F(AudioPlayerTest, APlayBeforeThePlayerStartsFindsTheSourceAndStartDoesNotPlayAgain) {
  auto a = Tone(448), b = Tone(640);
  SceneObject& object = SceneObject::Create("Music");
  AudioSource& source = object.AddBehaviour<AudioSource>();
  source.playOnAwake = false;
  AudioPlayer& player = object.AddBehaviour<AudioPlayer>();
  player.clip = a;  // as a scene would set it
  player.Play(b);   // in the frame the object was made, before any Start
  EXPECT_TRUE(source.isPlaying());
  EXPECT_EQ(source.clip(), b);
  const double start = Now();
  StepTo(start + 1);
  EXPECT_EQ(source.clip(), b);
  EXPECT_NEAR(CrossedAt(start, start + 1, 0.5, true) - start, 0.25 + kStep, 1.5 * kStep);  // one rise, not restarted
}

// --- VideoTrigger ---------------------------------------------------------------------

class VideoTriggerTest : public Testing::BridgeTest {
 protected:
  static void SetUpTestSuite() {
    folder_ = new MediaFolder();
    // Ten pictures at 10 a second, with a sound track the trigger turns off.
    clip_ = folder_->Make("-f lavfi -i color=c=red:s=32x16:r=10:d=1 -f lavfi -i sine=frequency=440:duration=1 "
                          "-c:v libx264 -pix_fmt yuv420p -c:a aac -shortest",
                          "intro.mp4")
                .string();
    std::filesystem::create_directories(folder_->path() / "packaged" / "video");
    std::filesystem::copy_file(clip_, folder_->path() / "packaged" / "video" / "intro.mp4");
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }

  VideoTriggerTest() {
    CreateBridge("Recorder");
    Core::AssetBundleLoader::SetDir((folder_->path() / "packaged").string());
    Core::AssetBundleLoader::SetDownloadDir((folder_->path() / "data").string());
  }
  ~VideoTriggerTest() override {
    VideoTrigger::defaultObjectName = "Main/Video";
    Core::AssetBundleLoader::SetDir(dir_);
    Core::AssetBundleLoader::SetDownloadDir(downloadDir_);
  }
  void SetUp() override { ASSERT_FALSE(clip_.empty()) << "ffmpeg could not make the test video"; }

  // "Main" with a view, and under it "Video" with a raw image, a video player and its trigger.
  VideoTrigger& MakeVideo() {
    SceneObject& main = SceneObject::Create("Main");
    view_ = &main.AddBehaviour<View>();
    SceneObject& video = SceneObject::Create("Video", &main);
    video.AddBehaviour<Engine::RawImage>();
    video.AddBehaviour<Engine::VideoPlayer>().SetEnabled(false);
    auto& trigger = video.AddBehaviour<VideoTrigger>();
    trigger.type = TriggerType::OnEvent;
    trigger.view = view_;
    return trigger;
  }
  std::string Key() const { return std::to_string(view_->sceneObject().GetInstanceID()); }
  std::string Sent(const std::string& data) const { return "OnEvent " + Key() + " 3 [Video, OnEvent, " + data + "]"; }

  View* view_ = nullptr;
  const std::string dir_ = Core::AssetBundleLoader::Dir();
  const std::string downloadDir_ = Core::AssetBundleLoader::DownloadDir();
  static inline MediaFolder* folder_ = nullptr;
  static inline std::string clip_;
};

TEST_F(VideoTriggerTest, AVideoOfTenFramesSendsItsStartAndThenItsEndInTheFrameItStopsPlaying) {
  VideoTrigger& trigger = MakeVideo();
  Step();
  ClearJournal();
  VideoTrigger::Play("intro", 1);
  Engine::VideoPlayer& player = *trigger.video();
  EXPECT_TRUE(player.enabled());
  EXPECT_EQ(player.url, (folder_->path() / "packaged" / "video" / "intro.mp4").string());
  EXPECT_FALSE(player.IsAudioTrackEnabled(0));
  Step();
  EXPECT_EQ(Journal(), Sent("video_started"));
  EXPECT_TRUE(trigger.isPlaying());
  EXPECT_EQ(trigger.frameCount(), 10);
  ClearJournal();
  int frames = 1;
  while (Journal().empty() && frames < 40) {
    EXPECT_TRUE(player.isPlaying()) << "frame " << frames;
    Step();
    ++frames;
  }
  EXPECT_EQ(Journal(), Sent("video_end"));
  EXPECT_EQ(frames, 9);  // ten pictures of 0.1 s at 1/8 s a frame: the player stops in the ninth frame after its start
  EXPECT_FALSE(player.enabled());
  EXPECT_FALSE(trigger.isPlaying());
  EXPECT_TRUE(log.Text().find("[VideoTrigger] url:" + player.url) != std::string::npos) << log.Text();
}

TEST_F(VideoTriggerTest, StopEndsAPlayingVideoOnceAndASecondStopDoesNothing) {
  VideoTrigger& trigger = MakeVideo();
  Step();
  VideoTrigger::Play("intro", 1);
  Step(3);
  ClearJournal();
  VideoTrigger::Stop();
  EXPECT_EQ(Journal(), Sent("video_end"));
  EXPECT_FALSE(trigger.video()->enabled());
  ClearJournal();
  VideoTrigger::Stop();
  Step(3);
  EXPECT_EQ(Journal(), "");
}

TEST_F(VideoTriggerTest, AVideoThatCannotBeOpenedStillEndsWithAWarning) {
  MakeVideo();
  Step();
  ClearJournal();
  log.Clear();
  VideoTrigger::Play("missing", 1);
  Step();
  EXPECT_EQ(Journal(), Sent("video_end"));
  EXPECT_TRUE(log.Text().find("[VideoTrigger] error:the video '") != std::string::npos) << log.Text();
  EXPECT_FALSE(SceneObject::Find("Main/Video")->GetBehaviour<Engine::VideoPlayer>()->enabled());
}

TEST_F(VideoTriggerTest, APlayerThatOutlivesItsTriggerNoLongerCallsIt) {
  VideoTrigger& trigger = MakeVideo();
  Engine::VideoPlayer& player = *trigger.video();
  Step();
  Engine::Destroy(trigger);
  Step();
  ClearJournal();
  player.SetEnabled(true);
  player.url = (folder_->path() / "missing.mp4").string();
  player.Play();
  Step(2);
  EXPECT_EQ(Journal(), "");
}

TEST_F(VideoTriggerTest, WithoutTheAddressedObjectOrItsTriggerNothingHappensAndNothingIsLogged) {
  SceneObject& main = SceneObject::Create("Main");
  SceneObject::Create("Video", &main).AddBehaviour<Engine::VideoPlayer>();
  Step();
  log.Clear();
  ClearJournal();
  VideoTrigger::Play("intro", 1);
  VideoTrigger::Stop();
  VideoTrigger::defaultObjectName = "Elsewhere/Video";
  VideoTrigger::Play("intro", 1);
  VideoTrigger::Stop();
  Step(2);
  EXPECT_EQ(Journal(), "");
  EXPECT_TRUE(log.lines().empty()) << log.Text();
}

}  // namespace
}  // namespace Velmora
