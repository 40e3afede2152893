// Script side of the media tests: a script plays a clip on an audio source and
// a video on a video player, as a game's code would, and keeps what the
// player's events told it.
using System;
using Velmora;
using Velmora.Engine;
using Velmora.Engine.UI;

namespace MediaScripts {
  public static class Probe {
    static string heard = "";
    static Action onStarted;

    public static string PlayHalfLoud(SceneObject speaker) {
      var source = speaker.GetBehaviour<AudioSource>();
      source.volume = 0.5f;
      source.loop = true;
      source.Play();
      AudioClip clip = source.clip;
      return clip.length + "|" + clip.frequency + "|" + clip.channels + "|" + source.isPlaying + "|" + source.volume +
             "|" + source.loop;
    }

    public static string Pause(SceneObject speaker) {
      var source = speaker.GetBehaviour<AudioSource>();
      source.Pause();
      return source.isPlaying + "|" + source.time;
    }

    public static string PlayVideo(SceneObject screen, string url) {
      var player = screen.GetBehaviour<VideoPlayer>();
      heard = "";
      player.url = url;
      player.prepareCompleted += () => heard += "prepared " + player.frame + ";";
      onStarted = () => heard += "started;";
      player.started += onStarted;
      player.started += () => heard += "started again;";
      player.started -= onStarted;  // the last one added equal to it goes
      player.loopPointReached += () => heard += "loop point " + player.frame + ";";
      player.ended += () => heard += "ended " + player.isPlaying + ";";
      player.errorReceived += message => heard += "error " + message + ";";
      player.Play();
      return player.isPrepared + "|" + player.frameCount + "|" + player.width + "x" + player.height + "|" +
             (player.texture == screen.GetBehaviour<RawImage>().texture) + "|" + (player.targetImage != null);
    }

    public static string Heard(string unused) { return heard; }
  }
}
