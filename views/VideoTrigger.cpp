/*
 * Runs a video player and reports its start and end through the inherited trigger event. Awake
 * takes the player and listens to it; StartPlay only asks for playback, and the start listener
 * then sets isPlaying_, which lets LateUpdate watch for the end. The natural end, Stop and errors
 * all meet in OnVideoEnd, which switches the player off before it sends the last event.
 */
#include "views/VideoTrigger.h"

#include "core/Loader.h"
#include "engine/scene/Log.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/TypeRegistry.h"
#include "engine/video/VideoPlayer.h"

namespace Velmora::Support {

namespace {

VideoTrigger* Addressed() {
  // Looked up on each call, so no pointer to the trigger is kept between calls.
  Engine::SceneObject* object = Engine::SceneObject::Find(VideoTrigger::defaultObjectName);
  return object ? object->GetBehaviour<VideoTrigger>() : nullptr;
}

}  // namespace

void VideoTrigger::Bind(Engine::TypeBinder<VideoTrigger>& type) { type.Base<Trigger>(); }

void VideoTrigger::Play(const std::string& name, float speed) {
  if (VideoTrigger* trigger = Addressed()) trigger->StartPlay(Loader::LoadVideoURL(name, ".mp4"), speed);
}

void VideoTrigger::Stop() {
  VideoTrigger* trigger = Addressed();
  if (trigger && trigger->video_ && trigger->video_->enabled()) trigger->OnVideoEnd();
}

Engine::VideoPlayer* VideoTrigger::video() const { return video_.get(); }

void VideoTrigger::Awake() {
  video_ = sceneObject().GetBehaviour<Engine::VideoPlayer>();
  if (!video_) return;
  startedListener_ = video_->started.AddListener([this] { OnVideoStarted(); });
  errorListener_ = video_->AddErrorListener([this](const std::string& message) { OnVideoErrorReceived(message); });
}

void VideoTrigger::OnDestroy() {
  // The player may outlive its trigger.
  if (Engine::VideoPlayer* player = video_.get()) {
    // Both listeners capture this trigger, so a player that lives on must not keep them.
    player->started.RemoveListener(startedListener_);
    player->RemoveErrorListener(errorListener_);
  }
}

void VideoTrigger::StartPlay(const std::string& url, float speed) {
  Engine::Log::Info("[VideoTrigger] url:" + url);
  Engine::VideoPlayer* player = video_.get();
  if (url.empty() || !player) return;
  player->SetEnabled(true);
  player->url = url;
  player->playbackSpeed = speed;
  player->EnableAudioTrack(0, false);
  player->Play();
}

void VideoTrigger::LateUpdate() {
  Engine::VideoPlayer* player = video_.get();
  // isPlaying_ is set by the player's start, not by StartPlay, so frames spent opening a video are
  // not taken for its end.
  if (!isPlaying_ || !player) return;
  // A frame count of 0 is one the video does not know: only the player's stop ends it then.
  if (!player->isPlaying() || (frameCount_ > 0 && player->frame() >= frameCount_)) OnVideoEnd();
}

void VideoTrigger::OnVideoStarted() {
  isPlaying_ = true;
  frameCount_ = video_ ? video_->frameCount() : 0;
  // Replaces whatever data the scene gave the trigger, because OnTrigger sends the member.
  data = "video_started";
  OnTrigger();
}

void VideoTrigger::OnVideoErrorReceived(const std::string& message) {
  Engine::Log::Warning("[VideoTrigger] error:" + message);
  OnVideoEnd();
}

void VideoTrigger::OnVideoEnd() {
  // State and player are settled before the event goes out, so a receiver that starts the next
  // video at once does not have it switched off again here.
  isPlaying_ = false;
  if (Engine::VideoPlayer* player = video_.get()) player->SetEnabled(false);
  data = "video_end";
  OnTrigger();
}

}  // namespace Velmora::Support
