// Sound as a script plays it: an audio source on a scene object plays a clip
// on the engine's mixer (48 kHz stereo).
//
//   var music = sceneObject.GetBehaviour<AudioSource>();
//   music.clip = Loader.LoadAudio("lobby", ".ogg");
//   music.loop = true;
//   music.Play();
//
// Like every behaviour it is held by id: a destroyed source is null.
using System.Runtime.CompilerServices;

namespace Velmora.Engine {
  [NativeClass("Engine::AudioSource", "engine/audio/AudioSource.h")]
  public sealed class AudioSource : Behaviour {
    internal AudioSource() {}

    // Setting it stops the source; null: nothing to play.
    public extern AudioClip clip { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    // 0..1 (clamped).
    public extern float volume { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    // A rate factor, 0..3 (clamped): 2 plays an octave up in half the time.
    public extern float pitch { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    public extern bool loop { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    // A muted source goes on playing, silently.
    public extern bool mute { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    // Plays the clip when the source is first enabled.
    public extern bool playOnAwake { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

    // From the start of the clip (only while the source is enabled on an active object).
    [MethodImpl(MethodImplOptions.InternalCall)] public extern void Play();
    // Holds the clip where it is; UnPause goes on from there.
    [MethodImpl(MethodImplOptions.InternalCall)] public extern void Pause();
    [MethodImpl(MethodImplOptions.InternalCall)] public extern void UnPause();
    // Ends the clip and rewinds it.
    [MethodImpl(MethodImplOptions.InternalCall)] public extern void Stop();
    // Playing and not paused; false again once a clip that does not loop has ended.
    public extern bool isPlaying { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    // Seconds into the clip; setting it moves there (clamped to the clip).
    public extern float time { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    // Sample frames into the clip.
    public extern int timeSamples { [MethodImpl(MethodImplOptions.InternalCall)] get; }
  }
}
