// A video player on a scene object: it decodes a video file into its
// `texture` (shown by the raw image on the same object, or `targetImage`),
// paced by engine time, and plays the sound track on the audio source of the
// same object.
//
//   var player = sceneObject.GetBehaviour<VideoPlayer>();
//   player.url = Loader.LoadVideoURL("intro", ".mp4");
//   player.ended += () => Log.Info("intro over");
//   player.errorReceived += message => Log.Warning(message);
//   player.Play();
//
// Events come from the player's frame, in the order they happened. Listeners
// belong to the player (like a button's): they stay until removed or until
// the player is destroyed.
using System;
using System.Runtime.CompilerServices;
using Velmora.Engine.UI;

namespace Velmora.Engine {
  [NativeClass("Engine::VideoPlayer", "engine/video/VideoPlayer.h")]
  public sealed class VideoPlayer : Behaviour {
    internal VideoPlayer() {}

    // A file path or an address; a change is used by the next Prepare or Play.
    public extern string url { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    public extern bool playOnAwake { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    public extern bool isLooping { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    // 0..10; the sound plays at speed 1 only.
    public extern float playbackSpeed { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    // The raw image that shows the texture (by default one on the same object).
    public extern RawImage targetImage { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    // The pictures; null until the first video is prepared.
    public extern Texture2D texture { [MethodImpl(MethodImplOptions.InternalCall)] get; }

    // Opens the video and decodes its first picture (prepareCompleted follows).
    [MethodImpl(MethodImplOptions.InternalCall)] public extern void Prepare();
    // Prepares if needed and starts (started follows); after Pause, goes on.
    [MethodImpl(MethodImplOptions.InternalCall)] public extern void Play();
    [MethodImpl(MethodImplOptions.InternalCall)] public extern void Pause();
    // Closes the video: time 0, frame -1, not prepared (ended follows if it had started).
    [MethodImpl(MethodImplOptions.InternalCall)] public extern void Stop();
    public extern bool isPrepared { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    public extern bool isPlaying { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    public extern bool isPaused { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    // Seconds into the video.
    public extern double time { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    // The picture in the texture, from 0; -1 before the first.
    public extern long frame { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    public extern long frameCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    // Seconds; 0 until prepared.
    public extern double length { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    public extern int width { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    public extern int height { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    public extern double frameRate { [MethodImpl(MethodImplOptions.InternalCall)] get; }

    // Only track 0, the first sound track, is played.
    [MethodImpl(MethodImplOptions.InternalCall)] public extern void EnableAudioTrack(int trackIndex, bool enabled);
    [MethodImpl(MethodImplOptions.InternalCall)] public extern bool IsAudioTrackEnabled(int trackIndex);
    // The source that plays track 0 (null: the one on the same object).
    [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetTargetAudioSource(int trackIndex, AudioSource source);

    // The video opened and its first picture is in the texture.
    public event Action prepareCompleted { add { Add(Prepared, value); } remove { Remove(Prepared, value); } }
    // Playback started (time 0).
    public event Action started { add { Add(Started, value); } remove { Remove(Started, value); } }
    // The last picture has had its time, whether the video loops or not.
    public event Action loopPointReached { add { Add(LoopPoint, value); } remove { Remove(LoopPoint, value); } }
    // Playback of a started video ended: at the end of a video that does not loop, or by Stop.
    public event Action ended { add { Add(Ended, value); } remove { Remove(Ended, value); } }
    // The video cannot be opened or decoded; the player is stopped.
    public event Action<string> errorReceived { add { Add(Error, value); } remove { Remove(Error, value); } }

    const int Prepared = 0, Started = 1, LoopPoint = 2, Ended = 3, Error = 4;

    void Add(int kind, Delegate call) {
      if (call != null) AddVideoListener(this, kind, call);
    }
    void Remove(int kind, Delegate call) {
      object[] current = VideoListeners(this, kind);
      for (int i = current.Length - 1; i >= 0; --i)
        if ((Delegate)current[i] == call) {
          RemoveVideoListenerAt(this, kind, i);
          return;
        }
    }

    [MethodImpl(MethodImplOptions.InternalCall)] static extern void AddVideoListener(VideoPlayer player, int kind, Delegate call);
    [MethodImpl(MethodImplOptions.InternalCall)] static extern object[] VideoListeners(VideoPlayer player, int kind);
    [MethodImpl(MethodImplOptions.InternalCall)] static extern void RemoveVideoListenerAt(VideoPlayer player, int kind, int index);
  }
}
