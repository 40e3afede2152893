// The value types that cross between a script and the host by value. Their
// layout matches the engine's (engine/scene/Math.h): plain floats in order.
using System.Runtime.InteropServices;

namespace Velmora.Engine {
  [StructLayout(LayoutKind.Sequential)]
  public struct Vector2 {
    public float x, y;
    public Vector2(float x, float y) { this.x = x; this.y = y; }
    public override string ToString() { return "(" + x + ", " + y + ")"; }
  }

  [StructLayout(LayoutKind.Sequential)]
  public struct Vector3 {
    public float x, y, z;
    public Vector3(float x, float y, float z) { this.x = x; this.y = y; this.z = z; }
    public override string ToString() { return "(" + x + ", " + y + ", " + z + ")"; }
  }

  // A rotation as a unit quaternion; identity is (0, 0, 0, 1).
  [StructLayout(LayoutKind.Sequential)]
  public struct Quaternion {
    public float x, y, z, w;
    public Quaternion(float x, float y, float z, float w) { this.x = x; this.y = y; this.z = z; this.w = w; }
    public static Quaternion identity { get { return new Quaternion(0, 0, 0, 1); } }
    public override string ToString() { return "(" + x + ", " + y + ", " + z + ", " + w + ")"; }
  }

  // Red, green, blue, alpha, each 0..1.
  [StructLayout(LayoutKind.Sequential)]
  public struct Color {
    public float r, g, b, a;
    public Color(float r, float g, float b, float a = 1f) { this.r = r; this.g = g; this.b = b; this.a = a; }
    public override string ToString() { return "RGBA(" + r + ", " + g + ", " + b + ", " + a + ")"; }
  }
}
