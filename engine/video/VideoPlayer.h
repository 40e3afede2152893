#pragma once
// A video player: decodes a video (VideoDecoder.h) into a texture, paced by
// engine time, with its sound track played by an audio source.
//
// Play prepares the video at once if it is not prepared (the decoder opens,
// the first picture is decoded into `texture`), and playback starts in the
// player's next Update: `time` is 0 in that frame and then grows by
// deltaTime x playbackSpeed each frame; each frame shows the last picture
// whose time has come (late pictures are decoded and skipped, never shown
// late). The picture is written through Texture2D's bytes and Apply, so a
// renderer uploads it only when it changed (updateCount); a raw image given
// as `targetImage` (or one on the same object) and a `targetMaterial` show
// that texture.
//
// The sound track (track 0) goes, resampled to 48 kHz stereo, into an audio
// stream played by `targetAudioSource` (or the audio source on the same
// object), always a little ahead of the picture so the mix never waits for
// it. It plays at playbackSpeed 1 only; at other speeds the video is silent.
//
// Events, raised from the player's Update in the order they happened:
//   prepareCompleted  the video opened and its first picture is in the texture
//   started           playback started (time 0)
//   loopPointReached  the last picture has had its time (looping or not)
//   ended             playback of a started video ended: at the end of a
//                     video that does not loop, or by Stop
//   errorReceived     the video cannot be opened or decoded, with the reason;
//                     the same reason is one error line naming the video,
//                     and the player is stopped (no "ended" follows)
// Pause holds the picture and the time and Play goes on from there; Stop
// closes the video (time 0, frame -1, not prepared); disabling the player
// stops it without events. Main thread only.
//
// Scene fields: "url", "playOnAwake", "isLooping", "playbackSpeed",
// "targetImage" (a RawImage of the same file), "targetAudioSource".

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/scene/Behaviour.h"
#include "engine/scene/Event.h"
#include "engine/scene/TypeRegistry.h"

namespace Engine {

class AudioSource;
class AudioStream;
class Material;
class RawImage;
class Texture2D;
class VideoDecoder;

class VideoPlayer : public Behaviour {
 public:
  static constexpr const char* kTypeName = "Engine.VideoPlayer";
  static void Bind(TypeBinder<VideoPlayer>& type);
  // Seconds of sound decoded ahead of the picture.
  static constexpr double kAudioLead = 0.25;

  VideoPlayer();
  ~VideoPlayer() override;

  std::string url;  // a file path or any address FFmpeg opens; a change takes effect at the next Prepare or Play
  bool playOnAwake = false;
  bool isLooping = false;
  float playbackSpeed = 1;  // 0..10
  Ref<RawImage> targetImage;
  Ref<AudioSource> targetAudioSource;
  std::shared_ptr<Material> targetMaterial;
  std::string targetMaterialProperty = "_MainTex";

  Event prepareCompleted;
  Event started;
  Event loopPointReached;
  Event ended;
  using ErrorListener = std::function<void(const std::string& message)>;
  uint32_t AddErrorListener(ErrorListener listener);
  void RemoveErrorListener(uint32_t id);

  void Prepare();
  void Play();
  void Pause();
  void Stop();
  bool isPrepared() const { return decoder_ != nullptr; }
  bool isPlaying() const { return state_ == PlayState::Starting || state_ == PlayState::Playing; }
  bool isPaused() const { return state_ == PlayState::Paused; }

  double time() const { return clock_ - passStart_; }  // seconds into the video (this pass of a loop)
  int64_t frame() const { return frame_; }    // index of the picture in the texture; -1 before the first
  int64_t frameCount() const;                 // 0 until prepared
  double length() const;                      // seconds; 0 until prepared
  int width() const;
  int height() const;
  double frameRate() const;
  const std::shared_ptr<Texture2D>& texture() const { return texture_; }

  void EnableAudioTrack(int track, bool enabled);
  bool IsAudioTrackEnabled(int track) const;
  void SetTargetAudioSource(int track, AudioSource* source);

 protected:
  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  enum class PlayState { Stopped, Starting, Playing, Paused };
  enum class Notice { Prepared, Started, LoopPoint, Ended, Error };
  bool Open();
  void Fail(const std::string& message);
  bool DecodeNext();
  void Advance();
  void ShowHeldPicture();
  void FeedAudio();
  void Raise();
  void Close();
  AudioSource* audioTarget() const;

  std::unique_ptr<VideoDecoder> decoder_;
  std::shared_ptr<Texture2D> texture_;
  std::shared_ptr<AudioStream> stream_;
  PlayState state_ = PlayState::Stopped;
  double clock_ = 0;            // seconds of playback, every pass of a loop together
  int64_t frame_ = -1;
  bool pending_ = false;        // a decoded picture waits for its time
  double pendingTime_ = 0;
  double lastPictureEnd_ = 0;   // when the last picture of the pass stops being shown
  bool decoderAtEnd_ = false;
  double passStart_ = 0;        // seconds of playback before this pass of a loop
  bool pictureChanged_ = false;
  bool audioTrack_ = true;
  std::vector<std::pair<Notice, std::string>> notices_;
  std::vector<std::pair<uint32_t, ErrorListener>> errorListeners_;
  uint32_t nextListener_ = 1;
};

}  // namespace Engine
