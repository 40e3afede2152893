/*
 * Plays a decoded video into a texture on the engine's clock and works one picture ahead: the
 * decoder holds the picture on show while the next one, already decoded, waits for its time.
 * Update moves the clock, lets Advance catch up with it and loop or end, tops up the sound, and
 * last raises the queued notices. Fail closes the decoder, so code that has called Open,
 * DecodeNext or FeedAudio must look at the result or at decoder_ before it goes on.
 */
#include "engine/video/VideoPlayer.h"

#include <algorithm>
#include <cmath>

#include "engine/assets/Material.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioStream.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Log.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Time.h"
#include "engine/ui/RawImage.h"
#include "engine/video/VideoDecoder.h"

namespace Engine {

namespace {
constexpr double kEpsilon = 1e-9;  // engine times are sums of float steps
}

void VideoPlayer::Bind(TypeBinder<VideoPlayer>& type) {
  type.Field("url", &VideoPlayer::url)
      .Field("playOnAwake", &VideoPlayer::playOnAwake)
      .Field("isLooping", &VideoPlayer::isLooping)
      .Field("playbackSpeed", &VideoPlayer::playbackSpeed)
      .Field("targetImage", &VideoPlayer::targetImage)
      .Field("targetAudioSource", &VideoPlayer::targetAudioSource)
      .Field("prepareCompleted", &VideoPlayer::prepareCompleted)
      .Field("started", &VideoPlayer::started)
      .Field("loopPointReached", &VideoPlayer::loopPointReached)
      .Field("ended", &VideoPlayer::ended)
      .Method("Prepare", &VideoPlayer::Prepare)
      .Method("Play", &VideoPlayer::Play)
      .Method("Pause", &VideoPlayer::Pause)
      .Method("Stop", &VideoPlayer::Stop);
}

// Defined here, where VideoDecoder is a complete type: the unique_ptr member cannot be destroyed
// from the header's forward declaration.
VideoPlayer::VideoPlayer() = default;
VideoPlayer::~VideoPlayer() = default;

uint32_t VideoPlayer::AddErrorListener(ErrorListener listener) {
  errorListeners_.emplace_back(nextListener_, std::move(listener));
  return nextListener_++;
}

void VideoPlayer::RemoveErrorListener(uint32_t id) {
  std::erase_if(errorListeners_, [&](const auto& entry) { return entry.first == id; });
}

int64_t VideoPlayer::frameCount() const { return decoder_ ? decoder_->frameCount() : 0; }
// The stated length can be 0 or shorter than the pictures run, so the end of the latest decoded
// picture counts when it is later. The value can therefore grow while playing.
double VideoPlayer::length() const { return decoder_ ? std::max(decoder_->length(), lastPictureEnd_) : 0; }
int VideoPlayer::width() const { return decoder_ ? decoder_->width() : 0; }
int VideoPlayer::height() const { return decoder_ ? decoder_->height() : 0; }
double VideoPlayer::frameRate() const { return decoder_ ? decoder_->frameRate() : 0; }

void VideoPlayer::EnableAudioTrack(int track, bool enabled) {
  if (track == 0) audioTrack_ = enabled;
}
bool VideoPlayer::IsAudioTrackEnabled(int track) const { return track == 0 && audioTrack_; }
void VideoPlayer::SetTargetAudioSource(int track, AudioSource* source) {
  if (track == 0) targetAudioSource = source;
}

AudioSource* VideoPlayer::audioTarget() const {
  if (targetAudioSource) return targetAudioSource.get();
  return sceneObject().GetBehaviour<AudioSource>();
}

void VideoPlayer::Awake() {
  if (!targetImage) targetImage = sceneObject().GetBehaviour<RawImage>();
}

void VideoPlayer::Start() {
  // The Stopped test leaves alone a player that was already played or paused; Play would resume a
  // paused one.
  if (playOnAwake && state_ == PlayState::Stopped) Play();
}

void VideoPlayer::OnDisable() {
  Close();
  notices_.clear();
}

void VideoPlayer::OnDestroy() { Close(); }

void VideoPlayer::Fail(const std::string& message) {
  Log::Error("VideoPlayer '" + sceneObject().name + "': " + message);
  Close();
  // Queued and not raised here, so listeners hear of it in Raise and not in the middle of Open or
  // Advance.
  notices_.emplace_back(Notice::Error, message);
}

bool VideoPlayer::Open() {
  Close();
  std::string error;
  decoder_ = VideoDecoder::Open(url, error);
  if (!decoder_) {
    Fail("the video '" + url + "' cannot be opened: " + error);
    return false;
  }
  // A texture of the right size is used again, so its holders go on showing the video after it is
  // reopened.
  if (!texture_ || texture_->width() != decoder_->width() || texture_->height() != decoder_->height()) {
    texture_ = Texture2D::Create(decoder_->width(), decoder_->height(), TextureFormat::RGBA32);
    if (!texture_) {
      Fail("the video '" + url + "' has no texture to play into");
      return false;
    }
    texture_->name = url;
  }
  if (targetImage) targetImage->texture = texture_;
  if (targetMaterial) targetMaterial->SetTexture(targetMaterialProperty, texture_);
  if (!DecodeNext()) return false;
  if (!pending_) {
    Fail("the video '" + url + "' holds no picture");
    return false;
  }
  // Picture 0 is set aside so that the next DecodeNext can run ahead to picture 1. ShowHeldPicture
  // then writes picture 0, before the Prepared notice tells listeners it is there.
  decoder_->Hold();
  frame_ = 0;
  pictureChanged_ = true;
  if (!DecodeNext()) return false;
  ShowHeldPicture();
  notices_.emplace_back(Notice::Prepared, std::string());
  return true;
}

void VideoPlayer::Close() {
  if (stream_) {
    if (AudioSource* source = audioTarget()) source->PlayStream(nullptr);
    stream_ = nullptr;
  }
  decoder_.reset();
  state_ = PlayState::Stopped;
  clock_ = passStart_ = 0;
  frame_ = -1;
  pending_ = decoderAtEnd_ = pictureChanged_ = false;
  lastPictureEnd_ = 0;
}

// True also at the end of the pictures, with pending_ false and decoderAtEnd_ set. False means
// that Fail has closed the decoder and the caller must not touch it.
bool VideoPlayer::DecodeNext() {
  double at = 0;
  std::string error;
  switch (decoder_->NextFrame(at, error)) {
    case VideoDecoder::Result::Frame:
      pending_ = true;
      pendingTime_ = at;
      // At 25 pictures a second, one at 1.96 s stops being shown at 2.0 s.
      lastPictureEnd_ = std::max(lastPictureEnd_, at + 1.0 / decoder_->frameRate());
      return true;
    case VideoDecoder::Result::End:
      pending_ = false;
      decoderAtEnd_ = true;
      return true;
    case VideoDecoder::Result::Error:
      break;
  }
  Fail("the video '" + url + "' cannot be decoded: " + error);
  return false;
}

void VideoPlayer::ShowHeldPicture() {
  // Converting waits until here, so pictures skipped in Advance cost their decoding but no
  // conversion.
  if (!pictureChanged_ || !texture_) return;
  decoder_->ConvertFrame(texture_->data().data());
  texture_->Apply(false);
  pictureChanged_ = false;
}

void VideoPlayer::Prepare() {
  if (!decoder_) Open();
}

void VideoPlayer::Play() {
  if (state_ == PlayState::Paused) {
    state_ = PlayState::Playing;
    if (stream_)
      if (AudioSource* source = audioTarget()) source->UnPause();
    return;
  }
  if (state_ != PlayState::Stopped) return;
  if (!decoder_ && !Open()) return;
  if (decoderAtEnd_ && !pending_) {  // played to its end before: from the start again
    if (!Open()) return;
  }
  state_ = PlayState::Starting;
}

void VideoPlayer::Pause() {
  if (state_ != PlayState::Playing && state_ != PlayState::Starting) return;
  state_ = PlayState::Paused;
  if (stream_)
    if (AudioSource* source = audioTarget()) source->Pause();
}

void VideoPlayer::Stop() {
  const bool wasStarted = state_ == PlayState::Playing || state_ == PlayState::Paused;
  Close();
  if (wasStarted) notices_.emplace_back(Notice::Ended, std::string());
}

void VideoPlayer::Update() {
  if (state_ == PlayState::Starting) {
    state_ = PlayState::Playing;
    notices_.emplace_back(Notice::Started, std::string());
    AudioSource* source = audioTarget();
    // Sound needs a speed of exactly 1 at this moment, as the stream is created nowhere else; a
    // silent start stays silent until playback starts anew.
    if (audioTrack_ && decoder_->hasAudio() && source && playbackSpeed == 1.0f) {
      stream_ = std::make_shared<AudioStream>();
      source->PlayStream(stream_);
    }
    FeedAudio();
  } else if (state_ == PlayState::Playing) {
    clock_ += Time::deltaTime() * std::clamp(playbackSpeed, 0.0f, 10.0f);
    Advance();
    FeedAudio();
  }
  Raise();
}

void VideoPlayer::Advance() {
  for (;;) {
    // At 60 pictures a second and a step of 0.05 s, three come due: each is held over the one
    // before, and the last reaches the texture. kEpsilon lets a picture due at 0.04 through when
    // the steps have summed to just below it.
    while (decoder_ && pending_ && pendingTime_ <= time() + kEpsilon) {
      decoder_->Hold();
      ++frame_;
      pictureChanged_ = true;
      if (!DecodeNext()) return;
    }
    if (!decoder_ || pending_ || !decoderAtEnd_) break;
    const double passLength = length();
    // The decoder being at its end is not enough: the last picture keeps its full time, and a
    // longer stated length is waited out.
    if (time() + kEpsilon < passLength) break;
    // Needed here because the return below skips the ShowHeldPicture at the end.
    ShowHeldPicture();
    notices_.emplace_back(Notice::LoopPoint, std::string());
    if (!isLooping) {
      state_ = PlayState::Stopped;
      clock_ = passStart_ + passLength;
      if (stream_) {
        if (AudioSource* source = audioTarget()) source->Stop();
        stream_ = nullptr;
      }
      notices_.emplace_back(Notice::Ended, std::string());
      return;
    }
    // The rest of this pass's sound, silence where it is shorter than the picture, then the start again.
    if (stream_) {
      std::vector<float> rest;
      std::string error;
      decoder_->DecodeAudio(passLength + 1, rest, error);
      stream_->Push(rest);
      // Both counts run over all passes: after two passes of 10 s passEnd is 960000 frames, and
      // 959000 pushed leaves 1000 to fill, or 2000 floats in stereo. Without the fill the next
      // pass's sound would start early.
      const int64_t passEnd = std::llround((passStart_ + passLength) * VideoDecoder::kAudioRate);
      if (const int64_t missing = passEnd - stream_->pushedFrames(); missing > 0)
        stream_->Push(std::vector<float>(static_cast<size_t>(missing) * 2, 0.0f));
    }
    std::string error;
    if (!decoder_->Rewind(error)) {
      Fail("the video '" + url + "' cannot loop: " + error);
      return;
    }
    // The clock runs on and the pass start moves, so an overshoot is kept: at 10.02 s with a 10 s
    // pass, time() becomes 0.02 and the loop goes round again for the pictures due by then.
    passStart_ += passLength;
    frame_ = -1;
    decoderAtEnd_ = false;
    lastPictureEnd_ = 0;
    if (!DecodeNext()) return;
  }
  ShowHeldPicture();
}

void VideoPlayer::FeedAudio() {
  if (!stream_ || !decoder_) return;
  std::vector<float> sound;
  std::string error;
  if (!decoder_->DecodeAudio(time() + kAudioLead, sound, error)) {
    Fail("the video '" + url + "' cannot be decoded: " + error);
    return;
  }
  stream_->Push(sound);
}

void VideoPlayer::Raise() {
  // Listeners may Stop or Play again, which queues more: take what happened so far first.
  auto happened = std::exchange(notices_, {});
  for (const auto& [notice, message] : happened) {
    switch (notice) {
      case Notice::Prepared: prepareCompleted.Invoke(); break;
      case Notice::Started: started.Invoke(); break;
      case Notice::LoopPoint: loopPointReached.Invoke(); break;
      case Notice::Ended: ended.Invoke(); break;
      case Notice::Error: {
        // A copy, as a listener may add or remove listeners while this runs.
        auto listeners = errorListeners_;
        for (const auto& [id, listener] : listeners) {
          try {
            listener(message);
          } catch (const std::exception& exception) {
            Log::Error(std::string("VideoPlayer: an error listener failed: ") + exception.what());
          }
        }
        break;
      }
    }
  }
}

}  // namespace Engine
