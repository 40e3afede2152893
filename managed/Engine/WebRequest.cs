// A web request that a script builds and hands to Network.Send or
// Network.Load(request), which send it as built: nothing is added, neither a
// time-out nor the certificate policy (NetWorkCertificateHandler.Init adds that).
//
//   var request = WebRequest.Post(url, "{\"id\":3}", "application/json");
//   request.SetRequestHeader("X-Session", session);
//   request.timeout = 10;
//   Network.SharedNetwork().Send(request, text => ..., error => ...);
//
// It is a description until it is sent; a request is sent once.
using System;
using System.Collections.Generic;
using System.Text;

namespace Velmora.Engine {
  public sealed class WebRequest {
    WebRequest(string method, string url, byte[] body, string contentType) {
      if (url == null) throw new ArgumentNullException("url");
      this.method = method;
      this.url = url;
      this.body = body;
      this.contentType = contentType;
    }

    // A GET of `url` (http:, https:, file: or a local path).
    public static WebRequest Get(string url) { return new WebRequest("GET", url, null, null); }
    // A POST of the bytes with this Content-Type (null or "": application/octet-stream).
    public static WebRequest Post(string url, byte[] body, string contentType) {
      return new WebRequest("POST", url, body ?? new byte[0], contentType ?? "");
    }
    // A POST of the text as UTF-8.
    public static WebRequest Post(string url, string body, string contentType) {
      return Post(url, new UTF8Encoding(false).GetBytes(body ?? ""), contentType);
    }

    public string method { get; private set; }
    public string url { get; private set; }
    // Seconds from sending to the outcome; 0: no limit.
    public int timeout;
    public bool isSent { get; private set; }

    // Adds or replaces a header (names compare without letter case). The host
    // refuses, with an error line, a name that is not an HTTP token or a value with a line break.
    public void SetRequestHeader(string name, string value) {
      if (name == null) throw new ArgumentNullException("name");
      for (int i = 0; i < headers.Count; i += 2)
        if (string.Equals(headers[i], name, StringComparison.OrdinalIgnoreCase)) {
          headers[i + 1] = value ?? "";
          return;
        }
      headers.Add(name);
      headers.Add(value ?? "");
    }
    // The value set for the header, or null.
    public string GetRequestHeader(string name) {
      for (int i = 0; i < headers.Count; i += 2)
        if (string.Equals(headers[i], name, StringComparison.OrdinalIgnoreCase)) return headers[i + 1];
      return null;
    }

    internal readonly byte[] body;        // null for GET
    internal readonly string contentType;
    internal readonly List<string> headers = new List<string>();  // name, value, name, value ...
    internal bool certificatePolicy;

    // Marks the request sent; a second send is refused.
    internal void Claim() {
      if (isSent) throw new InvalidOperationException("this web request has been sent already");
      isSent = true;
    }
  }
}
