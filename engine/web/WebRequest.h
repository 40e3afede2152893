#pragma once
// One web transfer (http:, https: or file:) run by the engine's web service.
//
//   auto request = WebRequest::Get("https://cdn.example.com/version.json");
//   request->timeout = 10;
//   request->Send();
//   co_await request;                      // in a routine, or poll isDone() each frame
//   if (request->result() == WebRequestResult::Success) Use(request->text());
//
// Ownership: whoever creates a request owns it (the factories return a
// shared_ptr, which routines can await). The web service only borrows it while
// it runs; destroying a request in flight stops its transfer cleanly, and it then
// reports nothing.
//
// Life: configure, Send() once; the transfer goes on the wire at once and runs on
// the service's network thread, and what it receives reaches the request at the
// start of the next frames (WebService.h). Nothing blocks the frame on the
// network; a file: request needs no network answer and is done when Send
// returns (sent from inside a callback of the service: in the next frame).
// Every sent or aborted request reports exactly one outcome: result() leaves
// InProgress once and never changes again, and onDone is called once, whether
// the transfer completed, failed, timed out or was aborted.
//
// Outcomes (libcurl's codes are translated here and go no further):
//   Success              the transfer completed and the status is below 400 (file: has 0)
//   ConnectionError      no usable answer: refused, unknown host, TLS failure or a
//                        rejected certificate, dropped mid-body, time-out, Abort(),
//                        a header or TLS step of ours that failed;
//                        error() gives the reason in libcurl's words or ours
//   ProtocolError        the server answered with status >= 400; error() is the
//                        status line ("HTTP/1.1 404 Not Found"); the body is kept
//   DataProcessingError  the body arrived but could not be handled: not an image,
//                        the target file could not be written, onData threw
//
// URLs: http:, https: and file:. A plain path ("data/a.bin", "/tmp/x y.png") is
// turned into the file: URL of its absolute path. HTTP redirects are followed
// (at most 32), and only to http: or https:.
//
// Bodies go to one download handler: memory (the default; bytes(), text()), a
// texture (DownloadAsTexture; decoded after the transfer into texture()), or a
// file (DownloadToFile; written as the bytes arrive, never held whole in memory),
// or none (DiscardBody; only onData sees the bytes).
// onData sees every chunk on its way to the handler, e.g. to hash a download.
//
// Trusted roots are the system store, or the PEM file Settings::caBundle names.
// A CertificateHandler adds its own verdict after the default checks; a request
// with one always opens a fresh connection and never resumes a TLS session, so
// the handler cannot be skipped by a connection verified earlier.
//
// Main thread only. onData and onDone run on the main thread inside
// WebService::Pump (onDone also inside Send or Abort when those end the request). They may send, abort or
// drop any request, their own included: a request the service is working on
// lives until the pump is over. The certificate handler runs mid-handshake on the
// network thread and should only judge (CertificateHandler.h).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/scene/Routine.h"

namespace Engine {

class CertificateHandler;
class Texture2D;

enum class WebRequestResult { InProgress, Success, ConnectionError, ProtocolError, DataProcessingError };

const char* WebRequestResultName(WebRequestResult result);  // "Success", "ConnectionError", ...

// One part of a multipart/form-data body: a text field or a file.
struct MultipartSection {
  std::string name;
  std::vector<uint8_t> data;
  std::string fileName;     // empty: a plain field
  std::string contentType;  // empty: none for a field, application/octet-stream for a file

  static MultipartSection Field(std::string name, std::string_view value);
  static MultipartSection File(std::string name, std::string fileName, std::string contentType,
                               std::vector<uint8_t> data);
};

// Name and value pairs of an URL-encoded form, in order.
using FormFields = std::vector<std::pair<std::string, std::string>>;

class WebRequest : public AsyncOperation, public std::enable_shared_from_this<WebRequest> {
 public:
  // --- Creation (nothing is sent until Send) ---
  static std::shared_ptr<WebRequest> Get(std::string url);
  // Get with DownloadAsTexture.
  static std::shared_ptr<WebRequest> GetTexture(std::string url);
  // POST of raw bytes; `contentType` becomes the Content-Type header
  // ("" = application/octet-stream).
  static std::shared_ptr<WebRequest> Post(std::string url, std::vector<uint8_t> body,
                                          std::string contentType);
  static std::shared_ptr<WebRequest> Post(std::string url, std::string_view body,
                                          std::string contentType);
  // POST of application/x-www-form-urlencoded fields.
  static std::shared_ptr<WebRequest> PostForm(std::string url, const FormFields& fields);
  // POST of multipart/form-data with a generated boundary.
  static std::shared_ptr<WebRequest> PostMultipart(std::string url,
                                                   std::vector<MultipartSection> sections);

  ~WebRequest() override;
  WebRequest(const WebRequest&) = delete;
  WebRequest& operator=(const WebRequest&) = delete;

  // --- Before Send (timeout, the handler and the download choice are read by Send) ---
  // Seconds of engine time (the world's clock, frame by frame) from Send to the
  // outcome; 0 = no limit. A stepping clock makes time-outs exact in tests.
  double timeout = 0;
  std::shared_ptr<CertificateHandler> certificateHandler;
  // Called with each chunk of the body as it arrives.
  std::function<void(std::span<const uint8_t> chunk)> onData;
  // Called once with the outcome. Both callbacks are dropped after the outcome,
  // so they may hold the request itself.
  std::function<void(WebRequest& request)> onDone;

  // Adds or replaces a header (names compare without letter case). A name that
  // is not an HTTP token, or a line break in the value, is refused with an error line.
  void SetRequestHeader(std::string_view name, std::string_view value);
  std::optional<std::string> GetRequestHeader(std::string_view name) const;
  // Streams the body into `path` (created or truncated at Send) instead of memory.
  // Whatever arrived stays there whatever the outcome; what to do with a partial
  // file is the owner's call.
  void DownloadToFile(std::filesystem::path path);
  // Keeps nothing of the body: onData is its only reader (a download that
  // writes each chunk to a place of its own choosing).
  void DiscardBody();
  // Keeps the body in memory and, after a successful transfer, decodes it (PNG
  // or JPEG) into a readable RGBA32 texture; bytes that do not decode give a
  // DataProcessingError.
  void DownloadAsTexture();

  // --- Running ---
  // Starts the transfer; a second call is refused with an error line.
  void Send();
  // Ends the request now with ConnectionError "Request aborted" (also before
  // Send, which is then refused). No effect once the request is done.
  void Abort();

  // --- State ---
  const std::string& url() const { return url_; }  // as sent: plain paths already file: URLs
  const std::string& method() const { return method_; }
  bool isSent() const { return sent_; }
  bool isDone() const override;
  float progress() const override { return downloadProgress(); }
  // Body bytes received over the expected length; 0 while the length is
  // unknown, 1 once done.
  float downloadProgress() const;
  uint64_t downloadedBytes() const { return downloadedBytes_; }
  // Request body bytes sent over the body's length; 1 once done.
  float uploadProgress() const;
  uint64_t uploadedBytes() const { return uploadedBytes_; }

  // --- Outcome ---
  WebRequestResult result() const { return result_; }
  // The last HTTP status received, known as soon as its status line is in (so
  // onData sees it); 0 before any, and for file: URLs.
  long responseCode() const { return responseCode_; }
  // Empty on Success.
  const std::string& error() const { return error_; }
  // Headers of the final response (after redirects); repeated headers are
  // joined with ", ". nullopt when absent.
  std::optional<std::string> GetResponseHeader(std::string_view name) const;
  const std::map<std::string, std::string>& responseHeaders() const { return responseHeaders_; }
  // The body, for memory and texture downloads (empty for file downloads).
  std::span<const uint8_t> bytes() const { return body_; }
  std::string_view text() const;
  // The decoded image after a successful DownloadAsTexture request, else nullptr.
  const std::shared_ptr<Texture2D>& texture() const { return texture_; }

 private:
  friend class WebService;
  struct Transfer;  // the libcurl side: easy handle, header list, form, target file
  enum class Sink { Memory, Texture, File, None };

  WebRequest(std::string url, std::string method);
  static std::shared_ptr<WebRequest> Make(std::string url, std::string method);

  // Builds the easy handle, in the steps below; false after finishing with the reason.
  bool Configure();
  void SetTransferOptions();
  void SetHeaders();
  void SetBody();
  bool SetTrust();
  bool OpenTargetFile();
  void Complete(int curlCode);  // the transfer ended; turns libcurl's code into the outcome
  void Finish(WebRequestResult result, std::string error);
  void ReleaseTransfer();  // once detached and outside libcurl's work
  void* easyHandle() const;
  friend struct WebRequestCallbacks;  // libcurl's and OpenSSL's callbacks (WebTransfer.h)

  std::string url_;
  std::string method_;
  std::vector<std::pair<std::string, std::string>> requestHeaders_;
  std::vector<uint8_t> requestBody_;  // raw and form bodies
  std::vector<MultipartSection> sections_;
  bool multipart_ = false;
  Sink sink_ = Sink::Memory;
  std::filesystem::path filePath_;

  bool sent_ = false;
  double elapsed_ = 0;  // engine seconds since Send, advanced by the service each frame
  std::unique_ptr<Transfer> transfer_;

  uint64_t downloadedBytes_ = 0;
  uint64_t expectedBytes_ = 0;  // 0 = unknown
  uint64_t uploadedBytes_ = 0;
  uint64_t uploadBytes_ = 0;

  WebRequestResult result_ = WebRequestResult::InProgress;
  long responseCode_ = 0;
  std::string error_;
  std::string statusLine_;
  std::map<std::string, std::string> responseHeaders_;  // lower-case names
  std::vector<uint8_t> body_;
  std::shared_ptr<Texture2D> texture_;
};

}  // namespace Engine
