// Hex digests and repeating-key XOR. MD5 names files in manifests: a checksum,
// not a security measure.
using System.Runtime.CompilerServices;

namespace Velmora.Utils {
  public static class HashUtil {
    // 32 lower-case hex digits; null for null (empty bytes give the digest of zero bytes).
    public static string MD5Hash(byte[] bytes) { return bytes == null ? null : MD5HashOfBytes(bytes); }
    // The MD5 of the UTF-8 bytes; null and "" are answered as they are.
    public static string MD5Hash(string s) { return string.IsNullOrEmpty(s) ? s : MD5HashOfText(s); }
    // 64 lower-case hex digits; null for null.
    public static string SHA256Hash(byte[] bytes) { return bytes == null ? null : SHA256HashOfBytes(bytes); }

    // In place: bytes[i] ^= key[i % key.Length]. Nothing happens when either is null or empty.
    [MethodImpl(MethodImplOptions.InternalCall)] public static extern void XOR(byte[] bytes, byte[] key);

    [MethodImpl(MethodImplOptions.InternalCall)] static extern string MD5HashOfBytes(byte[] bytes);
    [MethodImpl(MethodImplOptions.InternalCall)] static extern string MD5HashOfText(string s);
    [MethodImpl(MethodImplOptions.InternalCall)] static extern string SHA256HashOfBytes(byte[] bytes);
  }
}
