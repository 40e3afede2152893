// Music on a scene object: an audio player plays one clip at a time on the
// audio source of its object (views/AudioPlayer.h) and changes clips with a
// fade: the clip playing falls to silence over tweenDuration, then the new one
// rises from silence over tweenDuration, along tweenEase.
//
//   var music = sceneObject.GetBehaviour<AudioPlayer>();
//   music.Play(Loader.LoadAudio("lobby", ".ogg"));
//
// With nothing playing the new clip only rises. At most one fade runs: a Play
// or Stop ends it where it is. Play does nothing while the source is missing,
// disabled or on an inactive object.
using System.Runtime.CompilerServices;
using Velmora.Engine;
using Velmora.Tweening;

namespace Velmora.Support {
  [NativeClass("Velmora::Support::AudioPlayer", "views/AudioPlayer.h")]
  public sealed class AudioPlayer : Behaviour {
    internal AudioPlayer() {}

    // Seconds of each fade, out and in (0.5 by default).
    public extern float tweenDuration { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    public extern Ease tweenEase { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    // The clip to play (next); null: a fade-in plays nothing.
    public extern AudioClip clip { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    // The volume a fade-in reaches: the source's when the player started, or the last given to Play.
    public extern float volume { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    // A fade is in progress.
    public extern bool isFading { [MethodImpl(MethodImplOptions.InternalCall)] get; }

    // Plays `clip` with a fade.
    [MethodImpl(MethodImplOptions.InternalCall)] public extern void Play();
    public void Play(AudioClip newClip) {
      clip = newClip;
      Play();
    }
    // Also sets the volume the fade-in reaches (0..1).
    public void Play(AudioClip newClip, float newVolume) { PlayWith(newClip, newVolume); }
    // Ends any fade and stops the source at once.
    [MethodImpl(MethodImplOptions.InternalCall)] public extern void Stop();

    [MethodImpl(MethodImplOptions.InternalCall)] extern void PlayWith(AudioClip newClip, float newVolume);
  }
}
