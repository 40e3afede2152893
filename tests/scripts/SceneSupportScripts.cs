// Script side of the scene support test: turns a camera, fades a blur and pans
// a mover as a game's script would, through the behaviours on scene objects.
using Velmora.Engine;
using Velmora.Support;
using Velmora.Tweening;

namespace SceneSupportScripts {
  public static class Probe {
    public static string Turn(string unused) {
      Moving3D focus = SceneObject.Find("Focus").GetBehaviour<Moving3D>();
      Tween atOnce = focus.DOMoveX(10f, 0f);
      Tween turn = focus.DOMoveY(90f, 1f);
      focus.SetX(5f);
      return (atOnce == null) + " " + turn.IsActive() + " " + focus.GetX();
    }

    public static string Fade(string unused) {
      CameraBlur blur = SceneObject.Find("Camera").GetBehaviour<CameraBlur>();
      blur.SetBlur(64f);
      Tween fade = blur.DOBlur(0f, 0.5f);
      return blur.GetBlur() + " " + blur.zoom + " " + fade.IsActive();
    }

    public static string Pan(string unused) {
      Moving2D mover = SceneObject.Find("Mover").GetBehaviour<Moving2D>();
      mover.Move(3f, -2f, 0f);
      mover.input = false;
      return "" + mover.input;
    }
  }
}
