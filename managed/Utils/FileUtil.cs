// Whole-file reads and writes. Save replaces a file atomically (a temporary
// file beside it, renamed over it); file-system errors throw IOException.
using System.Runtime.CompilerServices;

namespace Velmora.Utils {
  public static class FileUtil {
    // Writes `bytes` as the whole file, creating the folders before the last "/" first.
    [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Save(string filename, byte[] bytes);
    // Saves the text as UTF-8 without a byte-order mark.
    [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SaveString(string filename, string s);
    // The whole text of the file (a leading byte-order mark selects the decoding), or null when it does not exist.
    [MethodImpl(MethodImplOptions.InternalCall)] public static extern string ReadString(string filename);
  }
}
