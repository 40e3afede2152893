// Script side of the media player tests: a script changes the music through an
// audio player and plays and stops a video through the video trigger's static
// operations, as a game's code would.
using Velmora;
using Velmora.Engine;
using Velmora.Support;
using Velmora.Tweening;

namespace MediaPlayerScripts {
  public static class Probe {
    public static string Crossfade(SceneObject music, SceneObject shelf) {
      AudioClip next = shelf.GetBehaviour<AudioSource>().clip;
      var player = music.GetBehaviour<AudioPlayer>();
      player.tweenDuration = 0.25f;
      player.tweenEase = Ease.OutQuad;
      player.Play(next, 0.5f);
      return player.tweenDuration + "|" + player.tweenEase + "|" + player.volume + "|" + player.isFading + "|" +
             (player.clip == next);
    }

    public static string Silence(SceneObject music) {
      var player = music.GetBehaviour<AudioPlayer>();
      player.Stop();
      return player.isFading + "|" + music.GetBehaviour<AudioSource>().isPlaying;
    }

    public static string PlayVideo(string name) {
      VideoTrigger.Play(name, 1f);
      SceneObject video = SceneObject.Find(VideoTrigger.defaultObjectName);
      Trigger trigger = video.GetBehaviour<Trigger>();
      var videoTrigger = trigger as VideoTrigger;
      return VideoTrigger.defaultObjectName + "|" + (videoTrigger != null) + "|" + trigger.type + "|" +
             video.GetBehaviour<VideoPlayer>().enabled;
    }

    public static string StopVideo(string unused) {
      VideoTrigger.Stop();
      var trigger = SceneObject.Find(VideoTrigger.defaultObjectName).GetBehaviour<VideoTrigger>();
      return trigger.isPlaying + "|" + trigger.data;
    }
  }
}
