#pragma once
// The dev update server (`velmora serve`): serves one release folder made by the
// packer (Packer.h) over HTTP, or HTTPS with a given certificate, the way a
// game's update server and CDN would:
//   POST <path of updateURL>      the version query; the answer is remote.json,
//                                 byte for byte, as application/json, with
//                                 "X-Velmora-Signature: <Base64>" when the folder
//                                 holds remote.json.sig
//   GET  <path of downloadRoot>F  the file F of files/ (data and describe files),
//                                 with its exact length (HEAD too)
// The two paths come from remote.json's own updateURL and downloadRoot, so a
// release packed for https://updates.example.com/version and
// https://cdn.example.com/game/ is served at /version and /game/; without them
// (or while remote.json is missing) they are /version and /files/. The host and
// port of those URLs are not checked: point them at this server to use it.
//
// Every request reads the folder anew, so packing into it again takes effect
// without a restart (a pack removes remote.json first and writes it last, so a
// query in between gets 404, never a half-written answer).
//
// Refused (403): a path with a "." or ".." segment or a NUL, and a file that lies
// outside files/ once symbolic links are followed. Anything else that names no
// file (an empty segment, a folder, another path) is 404; another method is 405.
//
// Ranges, as nginx answers them: a GET of a file with "Range: bytes=..." gets
// 206 with the bytes asked for and their Content-Range, several ranges one
// multipart/byteranges answer (in the order asked); a range that starts past the
// end gets 416 with "Content-Range: bytes */SIZE"; a Range of another unit, with
// an If-Range that is neither the file's ETag nor its Last-Modified text, or
// whose ranges add up to more than the file gets the whole file (200). Files
// carry "Accept-Ranges: bytes", a strong ETag (from size and modification time)
// and Last-Modified.
//
// Connections: HTTP/1.1 with keep-alive. A request must arrive whole (head and
// body) within `requestTime` of the connection's start (of the request's first
// byte on a kept-alive connection), and a kept-alive connection that sends
// nothing for `idleTime` is closed, so a slow or silent client holds a worker for
// seconds, not for ever. `workers` threads serve connections; at most `queued`
// more wait, and a connection beyond that is closed at once (and logged). Heads are at most 16 KiB, bodies 1 MiB (a version query is a
// short form); chunked bodies are not taken (411).
//
// One log line per request: method, path, status and body bytes (plus the
// query's ver, ver_persistent, tag and platform), control characters and "\"
// written as \xNN so that a request cannot forge or colour log lines.
//
// Threads: the server runs its own listener and worker threads (it is a tool,
// not the host); the log sink is called from them, one line at a time. Start,
// Stop and the destructor belong to the thread that made the server. Binds to
// 127.0.0.1 unless told otherwise.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Velmora::Tools {

struct DevServerOptions {
  std::filesystem::path release = {}; // the release folder (remote.json, remote.json.sig, files/)
  std::string host = "127.0.0.1";     // the address to listen on
  int port = 0;                       // 0: a free port the system picks
  std::filesystem::path certificate = {};  // PEM certificate (chain) and its private key: HTTPS;
  std::filesystem::path key = {};     // both empty: plain HTTP
  // Receives each request line and notice; empty: printed on stdout, flushed per line.
  std::function<void(const std::string& line)> log = {};
  // How long a request may take to arrive, and a kept-alive connection may sit idle.
  std::chrono::milliseconds requestTime{10'000};
  std::chrono::milliseconds idleTime{1'000};
  int workers = 8;     // connections served at once
  size_t queued = 32;  // connections that wait for a worker; one more is closed at once
};

class DevServer {
 public:
  // Binds and starts serving; nullptr with `error` set when the release folder is
  // missing, only one of certificate and key is given, they cannot be used, or
  // the address cannot be bound.
  [[nodiscard]] static std::unique_ptr<DevServer> Start(DevServerOptions options, std::string& error);
  ~DevServer();  // stops
  DevServer(const DevServer&) = delete;
  DevServer& operator=(const DevServer&) = delete;

  // Stops accepting, cuts every open connection (an answer under way ends early)
  // and joins the threads, without waiting for any client; idempotent.
  void Stop();
  // Writes a line to the log sink, in turn with the request lines.
  void Note(const std::string& line);

  int port() const { return port_; }
  // "http://127.0.0.1:PORT/" (https: with a certificate; an IPv6 host in brackets).
  const std::string& url() const { return url_; }
  // Where the release folder's current remote.json tells devices to ask and to
  // fetch, on this server: url() with the paths above.
  std::string QueryUrl() const;
  std::string DownloadUrl() const;

 private:
  class Connections;
  DevServer() = default;

  DevServerOptions options_;
  std::unique_ptr<Connections> connections_;
  int port_ = 0;
  std::string url_;
  std::mutex logMutex_;  // one line at a time from the worker threads
};

}  // namespace Velmora::Tools
