// Scene support behaviours the script drives: window snapshots, the drag and
// zoom movers and the camera blur. Each lives on a scene object; find it with
// GetComponent-style lookups (view.GetViewComponent<Window>("Preview")).
//
//   preview.Monitoring(level, false);        // show a live picture of `level`
//   var fade = blur.DOBlur(0f, 0.5f);        // fade the blur behind a popup out
//   focus.DOMoveY(30f, 1f);                  // turn the camera to a yaw of 30 degrees
using System.Runtime.CompilerServices;
using Velmora.Engine;
using Velmora.Tweening;

namespace Velmora.Support {
  [NativeClass("Velmora::Support::Window", "support/Window.h")]
  public sealed class Window : Behaviour {
    internal Window() {}

    // Show this target (and own it when `binding`); a set-up window skips one slot first.
    [MethodImpl(MethodImplOptions.InternalCall)] public extern void Monitoring(SceneObject target, bool binding);
    // Draw the target once now.
    [MethodImpl(MethodImplOptions.InternalCall)] public extern void Draw();
    // Show the other window's picture on this window's object.
    [MethodImpl(MethodImplOptions.InternalCall)] public extern void Copy(Window otherWindow);
    // Whether the window has its copies (camera, template, material and target were there).
    public extern bool isSetUp { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    public extern float interval { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    public extern int waitFrames { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    public extern float duration { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    public extern bool stagger { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
  }

  [NativeClass("Velmora::Support::Moving2D", "support/Movers.h")]
  public sealed class Moving2D : Behaviour {
    internal Moving2D() {}

    [MethodImpl(MethodImplOptions.InternalCall)] public extern void ResetPosition();
    [MethodImpl(MethodImplOptions.InternalCall)] public extern void ResetZoom();
    // Pan by (x, y) within the limits, then zoom by z when zooming is on.
    [MethodImpl(MethodImplOptions.InternalCall)] public extern void Move(float x, float y, float z);
    public extern bool input { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
  }

  [NativeClass("Velmora::Support::Moving3D", "support/Movers.h")]
  public sealed class Moving3D : Behaviour {
    internal Moving3D() {}

    [MethodImpl(MethodImplOptions.InternalCall)] public extern float GetX();
    [MethodImpl(MethodImplOptions.InternalCall)] public extern float GetY();
    [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetX(float x);
    [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetY(float y);
    // Turn smoothly to a pitch or yaw within the limits; null when the duration is 0 or less (set at once).
    public Tween DOMoveX(float x, float duration) { int id = DOMove(false, x, duration); return id == 0 ? null : new Tween(id); }
    public Tween DOMoveY(float y, float duration) { int id = DOMove(true, y, duration); return id == 0 ? null : new Tween(id); }
    public extern bool input { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

    [MethodImpl(MethodImplOptions.InternalCall)] extern int DOMove(bool yaw, float angle, float duration);
  }

  [NativeClass("Velmora::Support::MovingLayer", "support/Movers.h")]
  public sealed class MovingLayer : Behaviour {
    internal MovingLayer() {}

    // Follow that object's Moving3D.
    [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetTarget(SceneObject target);
  }

  [NativeClass("Velmora::Support::CameraBlur", "support/CameraEffects.h")]
  public sealed class CameraBlur : Behaviour {
    internal CameraBlur() {}

    [MethodImpl(MethodImplOptions.InternalCall)] public extern float GetBlur();
    [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetBlur(float value);
    // Tween the strength to `blur` over `duration` seconds; 0 bypasses the effect.
    public Tween DOBlur(float blur, float duration) { return new Tween(NewBlurTween(blur, duration)); }
    public extern int zoom { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

    [MethodImpl(MethodImplOptions.InternalCall)] extern int NewBlurTween(float blur, float duration);
  }

  [NativeClass("Velmora::Support::Point2D", "support/CameraEffects.h")]
  public sealed class Point2D : Behaviour {
    internal Point2D() {}

    // Distance in world units from the camera to this object's screen point.
    public extern float DistanceToScreen { [MethodImpl(MethodImplOptions.InternalCall)] get; }
  }
}
