// Texture rescaling on the CPU.
using System.Runtime.CompilerServices;
using Velmora.Engine;

namespace Velmora.Utils {
  public static class TextureUtil {
    // A new w x h texture sampled bilinearly from `source`; null (logged) for a
    // null or unreadable source or a size a texture cannot take.
    [MethodImpl(MethodImplOptions.InternalCall)] public static extern Texture2D ScaleTexture(Texture2D source, int w, int h);
  }
}
