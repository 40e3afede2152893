// The host's HTTP service, as a script uses it.
//
//   Network.SharedNetwork().Load(url, bytes => ..., error => Log.Warning(error));
//
// Every request returns at once and reports exactly one outcome on a later
// frame: `success` with the response, or `fail` with the error text (transport
// failures and HTTP error statuses). Callbacks may be null; one that throws is
// logged and does not reach the service. Requests of a Network whose object is
// destroyed are dropped without a report.
using System;
using System.Runtime.CompilerServices;
using Velmora.Engine;

namespace Velmora {
  [NativeClass("Velmora::Network", "net/Network.h")]
  public sealed class Network : Behaviour {
    internal Network() {}

    // The shared service on the scene object "Network", created on first use.
    [MethodImpl(MethodImplOptions.InternalCall)] public static extern Network SharedNetwork();

    // Seconds; the time-out of Post (when it gives none), Load of an "http" URL and Upload.
    public extern int requestTimeout { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

    // The encoder of posts that ask for it; null: posts go out as plain UTF-8.
    // The service keeps a copy of the key table made when this is set: after
    // changing the keys, set it again.
    public NetWorkEncryption encryption {
      get {
        var keys = GetEncryptionKeys();
        return keys == null ? null : new NetWorkEncryption { keys = keys };
      }
      set { SetEncryptionKeys(value == null ? null : (value.keys ?? new int[0][])); }
    }

    // POST of `postData` as application/json (encoded when enableEncryption and an
    // encoder is set), or of an empty form when postData is null; reports the response text.
    // A key table that cannot encode the text throws InvalidOperationException; nothing is sent.
    [MethodImpl(MethodImplOptions.InternalCall)]
    public extern void Post(string uri, string postData, Action<string> success, Action<string> fail,
                            int timeout = 0, bool enableEncryption = false);
    // Sends a request built by the caller as it is; reports the response text.
    // A request already sent throws InvalidOperationException.
    public void Send(WebRequest request, Action<string> success, Action<string> fail) {
      if (request == null) throw new ArgumentNullException("request");
      request.Claim();
      SendBuilt(request.method, request.url, request.body, request.contentType, request.headers.ToArray(),
                request.timeout, request.certificatePolicy, success, fail);
    }
    // As Send, reporting the response bytes.
    public void Load(WebRequest request, Action<byte[]> success, Action<string> fail) {
      if (request == null) throw new ArgumentNullException("request");
      request.Claim();
      LoadBuilt(request.method, request.url, request.body, request.contentType, request.headers.ToArray(),
                request.timeout, request.certificatePolicy, success, fail);
    }
    // GET of a URL or a local path; reports the response bytes.
    [MethodImpl(MethodImplOptions.InternalCall)] public extern void Load(string uri, Action<byte[]> success, Action<string> fail);
    // GET of a PNG or JPEG, decoded into a texture.
    [MethodImpl(MethodImplOptions.InternalCall)] public extern void LoadTexture(string uri, Action<Texture2D> success, Action<string> fail);
    // Multipart POST of the local `file` as the section "file"; reports the response text.
    [MethodImpl(MethodImplOptions.InternalCall)] public extern void Upload(string uri, string file, Action<string> success, Action<string> fail);

    [MethodImpl(MethodImplOptions.InternalCall)]
    extern void SendBuilt(string method, string uri, byte[] body, string contentType, string[] headers, int timeout,
                          bool certificatePolicy, Action<string> success, Action<string> fail);
    [MethodImpl(MethodImplOptions.InternalCall)]
    extern void LoadBuilt(string method, string uri, byte[] body, string contentType, string[] headers, int timeout,
                          bool certificatePolicy, Action<byte[]> success, Action<string> fail);
    [MethodImpl(MethodImplOptions.InternalCall)] extern int[][] GetEncryptionKeys();
    [MethodImpl(MethodImplOptions.InternalCall)] extern void SetEncryptionKeys(int[][] keys);
  }

  // The payload encoding of posts: each ASCII character shifted down by a value
  // of one key-table row, behind a leading digit that names the row. A
  // cooperating server holds the same table and adds the shifts back.
  public sealed class NetWorkEncryption {
    // Rows 0..8, each of at least 10 values (positions 0..9 are used).
    public int[][] keys;

    // The encoded body; null when there are no keys or no text. A table with too
    // few rows or values throws InvalidOperationException.
    public byte[] GetBytes(string input) { return Encode(keys, input); }

    [MethodImpl(MethodImplOptions.InternalCall)] static extern byte[] Encode(int[][] keys, string input);
  }

  // The certificate policy of the host's own https requests, for requests a
  // script builds: the server certificate must pass the default checks and be
  // a well-formed certificate within its validity period.
  public static class NetWorkCertificateHandler {
    // Gives `www` the policy when its URL begins with "https" (case-sensitive); call before sending.
    public static void Init(WebRequest www) {
      if (www == null) throw new ArgumentNullException("www");
      if (www.url.StartsWith("https", StringComparison.Ordinal)) www.certificatePolicy = true;
    }
  }
}
