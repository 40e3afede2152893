// A video as events of a view: a video trigger plays a video on the video
// player of its object (views/VideoTrigger.h) and sends its trigger event (the
// name of its `type`) with data "video_started" when the video has started and
// "video_end" when it has ended: after its last picture, after Stop, a pause of
// the player, or an error (a video that cannot be opened ends at once).
//
//   VideoTrigger.Play("intro", 1f);   // Loader.LoadVideoURL("intro", ".mp4") on "Main/Video"
//   // OnEvent(viewKey, [sender, "OnEvent", "video_started"]) ... [..., "video_end"]
using System.Runtime.CompilerServices;
using Velmora.Engine;

namespace Velmora.Support {
  [NativeClass("Velmora::Support::VideoTrigger", "views/VideoTrigger.h")]
  public sealed class VideoTrigger : Trigger {
    internal VideoTrigger() {}

    // The path of the scene object that Play and Stop address ("Main/Video").
    public static extern string defaultObjectName { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

    // Starts the video file `name` + ".mp4" (Loader.LoadVideoURL) at `speed` on the
    // trigger of the addressed object; nothing when that object or its trigger is missing.
    [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Play(string name, float speed);
    // Ends the addressed trigger's video while its player is enabled; else nothing.
    [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Stop();

    // A video has started and not yet ended.
    public extern bool isPlaying { [MethodImpl(MethodImplOptions.InternalCall)] get; }
  }
}
