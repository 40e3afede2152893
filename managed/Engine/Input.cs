// The input state of the current frame as a script reads it: touches, the
// mouse, the pointer axes, keys and the gyroscope. The host updates it at the
// start of every frame, before any Update, so it reads the same all frame.
//
//   if (Input.touchCount > 0 && Input.GetTouch(0).phase == TouchPhase.Began) ...
//   if (Input.GetKeyDown(KeyCode.Escape)) Back();
//
// Screen positions are pixels from the lower-left corner of the screen.
using System;
using System.Runtime.CompilerServices;

namespace Velmora.Engine {
  public enum TouchPhase { Began = 0, Moved = 1, Stationary = 2, Ended = 3, Canceled = 4 }

  public struct Touch {
    public int fingerId;
    public Vector2 position;
    public Vector2 deltaPosition;  // since the previous frame
    public TouchPhase phase;
  }

  // The engine's key codes; the Android back button is Escape.
  public enum KeyCode {
    None = 0,
    Backspace = 8,
    Tab = 9,
    Return = 13,
    Pause = 19,
    Escape = 27,
    Space = 32,
    Alpha0 = 48,
    Alpha1 = 49,
    Alpha2 = 50,
    Alpha3 = 51,
    Alpha4 = 52,
    Alpha5 = 53,
    Alpha6 = 54,
    Alpha7 = 55,
    Alpha8 = 56,
    Alpha9 = 57,
    A = 97,
    B = 98,
    C = 99,
    D = 100,
    E = 101,
    F = 102,
    G = 103,
    H = 104,
    I = 105,
    J = 106,
    K = 107,
    L = 108,
    M = 109,
    N = 110,
    O = 111,
    P = 112,
    Q = 113,
    R = 114,
    S = 115,
    T = 116,
    U = 117,
    V = 118,
    W = 119,
    X = 120,
    Y = 121,
    Z = 122,
    Delete = 127,
    UpArrow = 273,
    DownArrow = 274,
    RightArrow = 275,
    LeftArrow = 276,
    Insert = 277,
    Home = 278,
    End = 279,
    PageUp = 280,
    PageDown = 281,
    F1 = 282,
    F2 = 283,
    F3 = 284,
    F4 = 285,
    F5 = 286,
    F6 = 287,
    F7 = 288,
    F8 = 289,
    F9 = 290,
    F10 = 291,
    F11 = 292,
    F12 = 293,
    RightShift = 303,
    LeftShift = 304,
    RightControl = 305,
    LeftControl = 306,
    RightAlt = 307,
    LeftAlt = 308,
    Menu = 319,
    Mouse0 = 323,
    Mouse1 = 324,
    Mouse2 = 325
  }

  public static class Input {
    public static extern int touchCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    // Raises ArgumentOutOfRangeException for an index not below touchCount.
    public static Touch GetTouch(int index) {
      Touch touch = new Touch();
      int phase;
      if (!TouchAt(index, out touch.fingerId, out touch.position, out touch.deltaPosition, out phase))
        throw new ArgumentOutOfRangeException("index");
      touch.phase = (TouchPhase)phase;
      return touch;
    }
    public static Touch[] touches {
      get {
        var all = new Touch[touchCount];
        for (int i = 0; i < all.Length; ++i) all[i] = GetTouch(i);
        return all;
      }
    }

    // The mouse is there once it did anything.
    public static extern bool mousePresent { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    public static Vector2 mousePosition { get { Vector2 v; GetMousePosition(out v); return v; } }
    // Wheel lines of this frame, y up.
    public static Vector2 mouseScrollDelta { get { Vector2 v; GetMouseScrollDelta(out v); return v; } }
    // 0 left, 1 right, 2 middle: held, went down in this frame, went up in this frame.
    [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool GetMouseButton(int button);
    [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool GetMouseButtonDown(int button);
    [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool GetMouseButtonUp(int button);

    // "Mouse X" or "Mouse Y": this frame's pointer movement times the setting mouseAxisSensitivity.
    // Any other name is logged once and reads 0.
    [MethodImpl(MethodImplOptions.InternalCall)] public static extern float GetAxis(string axisName);

    [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool GetKey(KeyCode key);
    [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool GetKeyDown(KeyCode key);
    [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool GetKeyUp(KeyCode key);
    public static extern bool anyKey { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    public static extern bool anyKeyDown { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    // The text typed in this frame.
    public static extern string inputString { [MethodImpl(MethodImplOptions.InternalCall)] get; }

    public static readonly Gyroscope gyro = new Gyroscope();

    [MethodImpl(MethodImplOptions.InternalCall)]
    static extern bool TouchAt(int index, out int fingerId, out Vector2 position, out Vector2 delta, out int phase);
    [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetMousePosition(out Vector2 value);
    [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetMouseScrollDelta(out Vector2 value);
  }

  // The device's gyroscope (Input.gyro).
  public sealed class Gyroscope {
    internal Gyroscope() {}
    public bool enabled { get { return GetEnabled(); } set { SetEnabled(value); } }
    // The device's orientation in space.
    public Quaternion attitude { get { Quaternion q; GetAttitude(out q); return q; } }
    // Radians per second around each axis.
    public Vector3 rotationRate { get { Vector3 v; GetRotationRate(out v); return v; } }

    [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetEnabled();
    [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetEnabled(bool value);
    [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetAttitude(out Quaternion value);
    [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetRotationRate(out Vector3 value);
  }
}
