#include "engine/audio/AudioSource.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetBundleWriter.h"
#include "engine/audio/AudioStream.h"
#include "engine/scene/ObjectTemplate.h"
#include "tests/engine/assets/StoredForms.h"
#include "tests/engine/audio/AudioTest.h"

namespace Engine::Testing {
namespace {

constexpr double kSineRms = 0.8 / std::numbers::sqrt2;  // of SineClip's default amplitude

// Loudness follows the volume from the frame that set it, and the mix is the same on every run.
TEST_F(AudioTest, ASineIsHeardAtItsVolumeFromTheFrameThatSetIt) {
  AudioSource& source = NewSource(SineClip(440, 3));
  source.Play();
  EXPECT_TRUE(source.isPlaying());
  StepTo(1.0);
  source.SetVolume(0.5f);
  StepTo(2.0);
  EXPECT_NEAR(Rms(Heard(0.0, 1.0)), kSineRms, 0.002);
  EXPECT_NEAR(Rms(Heard(1.0, 1.0)), kSineRms * 0.5, 0.001);
  // The change lands on the frame's time: the last 10 ms before it are whole, the first 10 ms after it half.
  EXPECT_NEAR(Peak(Heard(0.99, 0.01)), 0.8, 0.01);
  EXPECT_NEAR(Peak(Heard(1.0, 0.01)), 0.4, 0.005);
  EXPECT_NEAR(Frequency(Heard(0.0, 2.0)), 440.0, 0.1);
  // Both sides carry a mono clip.
  EXPECT_EQ(Side(AudioSystem::Get().Captured(0.5, 0.1), 1), Heard(0.5, 0.1));

  const std::vector<float> first = Heard(0.0, 2.0);
  World::Reset(std::make_unique<SteppingClock>(kFrame));
  AudioSystem::Get();
  AudioSource& again = NewSource(SineClip(440, 3));
  again.Play();
  StepTo(1.0);
  again.SetVolume(0.5f);
  StepTo(2.0);
  EXPECT_EQ(Heard(0.0, 2.0), first);
}

TEST_F(AudioTest, AMutedSourceIsSilentAndKeepsItsPlace) {
  AudioSource& source = NewSource(SineClip(440, 3));
  source.Play();
  StepTo(0.5);
  source.SetMute(true);
  StepTo(1.0);
  EXPECT_EQ(Peak(Heard(0.5, 0.5)), 0.0f);
  EXPECT_TRUE(source.isPlaying());
  EXPECT_FLOAT_EQ(source.time(), 1.0f);
  source.SetMute(false);
  StepTo(1.5);
  EXPECT_NEAR(Rms(Heard(1.0, 0.5)), kSineRms, 0.002);
}

// Pitch is a rate: the clip's own rate is resampled to the mix, and pitch 2 doubles both frequency and time.
TEST_F(AudioTest, PitchScalesTheFrequencyAndTheClipTime) {
  AudioSource& source = NewSource(SineClip(440, 4, 0.8f, 44100));
  source.Play();
  StepTo(1.0);
  EXPECT_NEAR(Frequency(Heard(0.0, 1.0)), 440.0, 0.2);
  EXPECT_NEAR(source.time(), 1.0f, 1e-4);
  source.SetPitch(2.0f);
  StepTo(1.5);
  EXPECT_NEAR(Frequency(Heard(1.0, 0.5)), 880.0, 0.4);
  EXPECT_NEAR(source.time(), 2.0f, 1e-4);
  EXPECT_NEAR(Rms(Heard(1.0, 0.5)), kSineRms, 0.003);
}

TEST_F(AudioTest, AClipStopsAtItsEndUnlessItLoops) {
  AudioSource& once = NewSource(SineClip(440, 0.25), "Once");
  AudioSource& looping = NewSource(SineClip(660, 0.25), "Looping");
  looping.SetLoop(true);
  once.Play();
  StepTo(0.125);
  EXPECT_TRUE(once.isPlaying());
  StepTo(0.375);
  EXPECT_FALSE(once.isPlaying());
  EXPECT_EQ(once.time(), 0.0f);
  EXPECT_EQ(Peak(Heard(0.25, 0.125)), 0.0f);

  looping.Play();
  StepTo(1.375);  // four passes
  EXPECT_TRUE(looping.isPlaying());
  EXPECT_NEAR(looping.time(), 0.0f, 1e-4);
  EXPECT_NEAR(Rms(Heard(0.375, 1.0)), kSineRms, 0.002);
  EXPECT_NEAR(Frequency(Heard(0.375, 1.0)), 660.0, 0.2);
}

TEST_F(AudioTest, PauseHoldsTheTimeAndUnPauseGoesOnFromThere) {
  AudioSource& source = NewSource(SineClip(440, 3));
  source.Play();
  StepTo(0.5);
  source.Pause();
  EXPECT_FALSE(source.isPlaying());
  EXPECT_TRUE(source.isPaused());
  StepTo(1.0);
  EXPECT_FLOAT_EQ(source.time(), 0.5f);
  EXPECT_EQ(Peak(Heard(0.5, 0.5)), 0.0f);
  source.UnPause();
  StepTo(1.5);
  EXPECT_FLOAT_EQ(source.time(), 1.0f);
  EXPECT_NEAR(Rms(Heard(1.0, 0.5)), kSineRms, 0.002);
  // What follows the pause continues the wave where it broke off.
  const auto before = Heard(0.5 - 1.0 / 48000, 1.0 / 48000);
  const auto after = Heard(1.0, 1.0 / 48000);
  EXPECT_NEAR(after[0], 0.8f * static_cast<float>(std::sin(2 * std::numbers::pi * 440 * 0.5)), 1e-4);
  EXPECT_NE(before[0], 0.0f);

  source.Stop();
  EXPECT_FALSE(source.isPlaying());
  EXPECT_EQ(source.time(), 0.0f);
  StepTo(2.0);
  EXPECT_EQ(Peak(Heard(1.5, 0.5)), 0.0f);
  source.Play();  // from the start again
  StepTo(2.25);
  EXPECT_FLOAT_EQ(source.time(), 0.25f);
}

// Summing is exact and only the sum is clamped: the policy AudioMixer.h states.
TEST_F(AudioTest, ThirtyTwoVoicesAddUpExactlyAndTheirSumIsClampedAtFullScale) {
  std::vector<AudioSource*> sources;
  for (int i = 0; i < 32; ++i) sources.push_back(&NewSource(SineClip(440, 2, 0.5f), "Voice" + std::to_string(i)));
  for (AudioSource* source : sources) {
    source->SetVolume(1.0f / 32);
    source->Play();
  }
  StepTo(0.5);
  EXPECT_EQ(AudioSystem::Get().mixer().playingVoices(), 32);
  EXPECT_NEAR(Peak(Heard(0.0, 0.5)), 0.5f, 1e-4);
  EXPECT_NEAR(Rms(Heard(0.0, 0.5)), 0.5 / std::numbers::sqrt2, 1e-3);

  for (AudioSource* source : sources) source->SetVolume(1.0f);
  StepTo(1.0);
  const auto loud = AudioSystem::Get().Captured(0.5, 0.5);
  EXPECT_EQ(Peak(loud), 1.0f);  // 16 x full scale, cut flat
  for (float s : loud) ASSERT_TRUE(s >= -1.0f && s <= 1.0f);
  // Where the sum is below full scale it is the plain sum, not scaled down: near a zero crossing.
  const auto nearZero = Heard(0.5, 1.0 / 48000);
  EXPECT_NEAR(nearZero[0], 16.0f * static_cast<float>(std::sin(2 * std::numbers::pi * 440 * 0.5)), 1e-3);
}

// One-shots sound beside each other and beside the source's own clip; Stop ends them all.
TEST_F(AudioTest, OneShotsOverlapInsteadOfCuttingEachOtherOff) {
  AudioSource& source = NewSource(SineClip(440, 3, 0.2f));
  source.SetVolume(0.5f);
  source.Play();
  const auto shot = SineClip(440, 1);
  source.PlayOneShot(shot);
  StepTo(0.5);
  source.PlayOneShot(shot);  // 220 periods later: in phase with the first
  StepTo(2.0);
  EXPECT_NEAR(Rms(Heard(0.0, 0.5)), (0.2 + 0.8) * 0.5 / std::numbers::sqrt2, 0.002);
  EXPECT_NEAR(Rms(Heard(0.5, 0.5)), (0.2 + 1.6) * 0.5 / std::numbers::sqrt2, 0.002);
  EXPECT_NEAR(Rms(Heard(1.0, 0.5)), (0.2 + 0.8) * 0.5 / std::numbers::sqrt2, 0.002);
  EXPECT_NEAR(Rms(Heard(1.5, 0.5)), 0.2 * 0.5 / std::numbers::sqrt2, 0.002);  // both ended, the clip goes on

  source.PlayOneShot(shot, 0.5f);
  StepTo(2.5);
  EXPECT_NEAR(Rms(Heard(2.0, 0.5)), (0.2 + 0.4) * 0.5 / std::numbers::sqrt2, 0.002);
  source.Stop();
  StepTo(3.0);
  EXPECT_EQ(Peak(Heard(2.5, 0.5)), 0.0f);
  EXPECT_EQ(AudioSystem::Get().mixer().playingVoices(), 0);
}

TEST_F(AudioTest, ADestroyedSourceStopsAtOnce) {
  AudioSource& source = NewSource(SineClip(440, 3));
  source.Play();
  StepTo(0.5);
  Destroy(&source.sceneObject());
  StepTo(1.0);
  EXPECT_EQ(AudioSystem::Get().mixer().playingVoices(), 0);
  EXPECT_NEAR(Rms(Heard(0.0, 0.5)), kSineRms, 0.002);
  EXPECT_EQ(Peak(Heard(0.625, 0.375)), 0.0f);
  EXPECT_TRUE(log.lines().empty()) << log.Text();
}

TEST_F(AudioTest, DisablingASourceStopsIt) {
  AudioSource& source = NewSource(SineClip(440, 3));
  source.Play();
  StepTo(0.5);
  source.sceneObject().SetActive(false);
  EXPECT_FALSE(source.isPlaying());
  source.Play();  // not while it is inactive
  StepTo(1.0);
  EXPECT_EQ(Peak(Heard(0.5, 0.5)), 0.0f);
}

// A stream's frames are heard by number as engine time passes them; a late frame is dropped.
TEST_F(AudioTest, AStreamIsHeardOnTheClockOfItsProducer) {
  auto stream = std::make_shared<AudioStream>();
  AudioSource& source = NewSource(nullptr);
  source.PlayStream(stream);
  std::vector<float> quarter(12000 * 2, 0.25f);
  stream->Push(quarter);  // frames 0 .. 12000: the first quarter second
  StepTo(0.5);
  EXPECT_NEAR(Rms(Heard(0.0, 0.25)), 0.25, 1e-6);
  EXPECT_EQ(Peak(Heard(0.25, 0.25)), 0.0f);  // nothing pushed in time
  stream->Push(quarter);                      // frames 12000 .. 24000: already past
  std::vector<float> half(12000 * 2, 0.5f);
  stream->Push(half);  // frames 24000 .. 36000: the next quarter second
  StepTo(1.0);
  EXPECT_EQ(Peak(Heard(0.5, 0.25)), 0.5f);
  EXPECT_EQ(Peak(Heard(0.75, 0.25)), 0.0f);
}

TEST_F(AudioTest, AnOggVorbisClipIsDecodedOnceOrStreamedAndSoundsTheSame) {
  MediaFolder folder;
  const auto file = folder.Make("-f lavfi -i sine=frequency=440:sample_rate=48000:duration=1 -af volume=6 -c:a libvorbis",
                                "tone.ogg");
  ASSERT_FALSE(file.empty()) << "ffmpeg could not make the Ogg file";
  std::string error;
  auto decoded = AudioClip::FromBytes(ReadBytes(file), "tone", error);
  ASSERT_NE(decoded, nullptr) << error;
  EXPECT_EQ(decoded->loadType(), AudioClipLoadType::DecompressOnLoad);
  EXPECT_EQ(decoded->frequency(), 48000);
  EXPECT_EQ(decoded->channels(), 1);
  EXPECT_NEAR(decoded->length(), 1.0f, 0.01f);
  auto streamed = AudioClip::FromOgg(ReadBytes(file), "tone", error, AudioClipLoadType::Streaming);
  ASSERT_NE(streamed, nullptr) << error;
  EXPECT_EQ(streamed->loadType(), AudioClipLoadType::Streaming);
  EXPECT_EQ(streamed->samples(), decoded->samples());

  AudioSource& left = NewSource(decoded, "Decoded");
  left.Play();
  StepTo(1.0);
  const auto once = Heard(0.0, 1.0);
  // ffmpeg's sine has amplitude 1/8; six times that is 0.75.
  EXPECT_NEAR(Rms(Side(once)), 0.75 / std::numbers::sqrt2, 0.01);
  EXPECT_NEAR(Frequency(Heard(0.1, 0.8)), 440.0, 0.5);

  left.SetClip(streamed);
  left.SetLoop(true);
  left.Play();
  StepTo(3.0);  // loops twice: the decoder seeks back to the start each time
  EXPECT_TRUE(left.isPlaying());
  EXPECT_TRUE(log.lines().empty()) << log.Text();
  const auto streamedPass = Heard(1.0, 1.0);
  ASSERT_EQ(streamedPass.size(), once.size());
  for (size_t i = 0; i < once.size(); i += 997) ASSERT_NEAR(streamedPass[i], once[i], 1e-5) << i;
  EXPECT_NEAR(Frequency(Heard(2.1, 0.8)), 440.0, 0.5);

  // Long music streams by itself: the clip keeps the file, not its samples.
  const auto music = folder.Make("-f lavfi -i sine=frequency=220:sample_rate=44100:duration=11 -c:a libvorbis", "music.ogg");
  ASSERT_FALSE(music.empty());
  auto longClip = AudioClip::FromBytes(ReadBytes(music), "music", error);
  ASSERT_NE(longClip, nullptr) << error;
  EXPECT_EQ(longClip->loadType(), AudioClipLoadType::Streaming);
  EXPECT_TRUE(longClip->data().empty());
  EXPECT_NEAR(longClip->length(), 11.0f, 0.01f);
}

TEST_F(AudioTest, AClipTheDecodersRefuseIsOneErrorNamingItAndTheSourceStaysStopped) {
  std::string error;
  std::vector<uint8_t> damaged = {'O', 'g', 'g', 'S', 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4};
  EXPECT_EQ(AudioClip::FromBytes(damaged, "broken", error), nullptr);
  EXPECT_FALSE(error.empty());

  auto* bundle = AssetBundle::LoadFromMemory(AssetBundleWriter("sounds").Add("broken", AssetType::AudioClip, damaged).Write());
  ASSERT_NE(bundle, nullptr);
  auto clip = bundle->LoadAsset<AudioClip>("broken");
  EXPECT_EQ(clip, nullptr);
  ASSERT_EQ(log.lines().size(), 1u) << log.Text();
  EXPECT_EQ(log.lines()[0].level, LogLevel::Error);
  EXPECT_NE(log.lines()[0].text.find("broken"), std::string::npos) << log.Text();
  bundle->Unload(true);

  AudioSource& source = NewSource(clip);
  source.Play();
  StepTo(0.5);
  EXPECT_FALSE(source.isPlaying());
  EXPECT_EQ(Peak(Heard(0.0, 0.5)), 0.0f);
}

TEST_F(AudioTest, AnAudioDeviceThatCannotOpenLeavesTheCaptureOutputWithOneWarning) {
  const char* before = std::getenv("SDL_AUDIODRIVER");
  const std::string saved = before ? before : "";
  ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  EXPECT_EQ(AudioSystem::Get().OpenDevice(), AudioOutput::Capture);
  ASSERT_EQ(log.lines().size(), 1u) << log.Text();
  EXPECT_EQ(log.lines()[0].level, LogLevel::Warning);
  EXPECT_NE(log.lines()[0].text.find("capture output"), std::string::npos);

  AudioSource& source = NewSource(SineClip(440, 1));
  source.Play();
  StepTo(0.5);
  EXPECT_NEAR(Rms(Heard(0.0, 0.5)), kSineRms, 0.002);

  // SDL's dummy driver opens and mixes in real time on its own thread; closing comes back to the capture.
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  EXPECT_EQ(AudioSystem::Get().OpenDevice(), AudioOutput::Device);
  AudioSystem::Get().CloseDevice();
  EXPECT_EQ(AudioSystem::Get().output(), AudioOutput::Capture);
  if (before) ::setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
  else ::unsetenv("SDL_AUDIODRIVER");
  EXPECT_EQ(log.lines().size(), 1u) << log.Text();
}

// The scene's fields reach the mixer, and playOnAwake starts the clip when the object is built.
TEST_F(AudioTest, ASourceFromASceneFilePlaysItsClipOnAwakeWithItsFields) {
  std::vector<uint8_t> pcm;
  for (int i = 0; i < 8000; ++i) {  // one second of a full-scale square wave at 100 Hz, 16-bit mono
    const int16_t v = (i / 40) % 2 ? -32767 : 32767;
    pcm.push_back(static_cast<uint8_t>(v & 0xFF));
    pcm.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
  }
  auto* bundle = AssetBundle::LoadFromMemory(
      AssetBundleWriter("sounds").Add("square", AssetType::AudioClip, MakeWav(1, 1, 8000, 16, pcm)).Write());
  ASSERT_NE(bundle, nullptr);
  auto scene = ObjectTemplate::FromText(R"({"objects": [{"id": 1, "name": "Speaker", "behaviours": [
      {"type": "Engine.AudioSource", "fields": {"clip": {"bundle": "sounds", "asset": "square"},
                                                "volume": 0.25, "loop": true, "playOnAwake": true}}]}]})",
                                        "speaker.json");
  ASSERT_NE(scene, nullptr);
  auto roots = scene->Build();
  ASSERT_EQ(roots.size(), 1u);
  auto* source = roots[0]->GetBehaviour<AudioSource>();
  ASSERT_NE(source, nullptr);
  EXPECT_TRUE(source->isPlaying());
  EXPECT_FLOAT_EQ(source->volume(), 0.25f);
  StepTo(1.5);
  EXPECT_TRUE(source->isPlaying());  // looping past the clip's one second
  EXPECT_NEAR(Rms(Heard(0.1, 1.3)), 0.25, 0.01);
  EXPECT_TRUE(log.lines().empty()) << log.Text();
  bundle->Unload(true);
}

}  // namespace
}  // namespace Engine::Testing
