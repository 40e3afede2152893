#pragma once
// A video trigger: plays a video on the video player of its scene object
// (engine/video/VideoPlayer.h) and tells the script, as trigger events of its
// view (Trigger.h: the event named after the trigger's `type`, without the
// default sound), when the video has started, with data "video_started", and
// when it has ended, with data "video_end".
//
// The end comes in the first frame after the start in which the player no
// longer plays (its last picture has had its time, it was paused or stopped)
// or its current frame has reached the frame count taken at the start; with
// Stop; or after an error of the player ("[VideoTrigger] error:" and the
// reason, a warning), so a video that cannot be opened still ends with
// "video_end" (without a "video_started" before it). Ending disables the
// player, which is enabled again by the next start.
//
// The static Play and Stop address the trigger on the scene object at
// defaultObjectName ("Main/Video"), so a script need not hold it; both do
// nothing, silently, when that object or its trigger is missing. Stop ends
// the video only while the player is enabled: a second Stop does nothing.
//
// Scene fields: those of Trigger. Main thread only.

#include <cstdint>
#include <string>

#include "engine/scene/Event.h"
#include "engine/scene/Object.h"
#include "views/Trigger.h"

namespace Engine {
class VideoPlayer;
}

namespace Velmora::Support {

class VideoTrigger : public Trigger {
 public:
  static constexpr const char* kTypeName = "Velmora.Support.VideoTrigger";
  static void Bind(Engine::TypeBinder<VideoTrigger>& type);

  // The path of the scene object that Play and Stop address.
  static inline std::string defaultObjectName = "Main/Video";

  // Starts Loader::LoadVideoURL(name, ".mp4") at playback speed `speed` on the addressed trigger.
  static void Play(const std::string& name, float speed);
  // Ends the addressed trigger's video while its player is enabled.
  static void Stop();

  // Logs "[VideoTrigger] url:" and the address; with one, enables the player
  // and starts the address at `speed`, its sound track 0 off.
  void StartPlay(const std::string& url, float speed);

  Engine::VideoPlayer* video() const;  // the player of this object, taken when the trigger was created
  bool isPlaying() const { return isPlaying_; }
  int64_t frameCount() const { return frameCount_; }

 protected:
  void Awake() override;
  void LateUpdate() override;  // after every Update, so it sees the player as this frame left it
  void OnDestroy() override;

 private:
  void OnVideoStarted();
  void OnVideoErrorReceived(const std::string& message);
  void OnVideoEnd();

  Engine::Ref<Engine::VideoPlayer> video_;
  bool isPlaying_ = false;
  int64_t frameCount_ = 0;
  Engine::Event::ListenerId startedListener_ = 0;
  uint32_t errorListener_ = 0;
};

}  // namespace Velmora::Support
