/*
 * Runs one HTTP or file: transfer through libcurl, from its options to its outcome. Send builds
 * the transfer and hands it to WebService; libcurl then calls Body, Header and Progress, which
 * touch the Transfer and not the request, and leave what arrives in its inbox in order. Deliver
 * later replays those pieces into the request, where onData and the sink get them. Complete turns
 * what went wrong, if anything, into one result, and Finish records it once and calls onDone. A
 * request is sent once.
 */
#include "engine/web/WebRequest.h"

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

#include "engine/assets/ImageDecoder.h"
#include "engine/platform/AsciiCase.h"
#include "engine/platform/Settings.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Log.h"
#include "engine/web/HttpText.h"
#include "engine/web/WebService.h"
#include "engine/web/WebTransfer.h"

namespace Engine {


namespace {

constexpr long kMaxRedirects = 32;
constexpr long kReceiveBufferBytes = 256 * 1024;
// A body is reserved up to this size from its Content-Length; beyond, it grows
// as it arrives, so a lying server cannot make us allocate gigabytes up front.
constexpr uint64_t kMaxReserveBytes = 64u << 20;

}  // namespace

// ---------------------------------------------------------------- callbacks

void WebRequestCallbacks::NoteFailure(WebRequest& request, const char* callback, WebRequestResult result,
                                      const char* what) noexcept {
  WebRequest::Transfer& transfer = *request.transfer_;
  // InProgress here means that no failure is noted yet, so the first one is kept. The result is
  // stored before the text, whose allocation may throw, so Complete sees the failure in either
  // case.
  if (transfer.callbackResult != WebRequestResult::InProgress) return;
  transfer.callbackResult = result;
  try {
    transfer.callbackError = std::string("The ") + callback + " callback failed: " + what;
  } catch (...) {
    transfer.callbackError.clear();  // Complete names the failure without the text
  }
}

// On the network thread: the chunk waits in the inbox; a full inbox pauses the
// transfer (libcurl hands the same chunk again once resumed). libcurl cannot
// pause a file: transfer, and the main thread waits for it anyway.
size_t WebRequestCallbacks::Body(char* data, size_t size, size_t count, void* self) noexcept {
  auto& transfer = *static_cast<WebRequest::Transfer*>(self);
  const size_t length = size * count;
  if (transfer.inbox.bytes >= WebService::kInboxLimit && !transfer.local) {
    transfer.paused = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  try {
    // Asked for when body bytes arrive, as the headers are in by then. It stays -1 while the
    // length is unknown, and is then asked for again with the next chunk.
    if (transfer.inbox.announced < 0) {
      curl_off_t announced = -1;
      curl_easy_getinfo(transfer.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
      transfer.inbox.announced = announced;
    }
    transfer.inbox.pieces.push_back({false, std::string(data, length)});
    transfer.inbox.bytes += length;
    return length;
  } catch (const std::bad_alloc&) {
    // Exceptions must not cross libcurl's C code. A count other than the chunk's length makes
    // libcurl end the transfer, and receiveResult lets Complete name the real reason instead of a
    // write error.
    transfer.receiveResult = WebRequestResult::DataProcessingError;
    transfer.receiveError = "Out of memory while receiving the body";
    return 0;
  }
}

size_t WebRequestCallbacks::Header(char* data, size_t size, size_t count, void* self) noexcept {
  auto& transfer = *static_cast<WebRequest::Transfer*>(self);
  const size_t length = size * count;
  try {
    // Header lines share the queue with the body, so the status line that follows a redirect
    // resets the request before the body that belongs to it. They are not counted in the inbox's
    // bytes.
    transfer.inbox.pieces.push_back({true, std::string(data, length)});
    return length;
  } catch (const std::bad_alloc&) {
    transfer.receiveResult = WebRequestResult::ConnectionError;
    transfer.receiveError = "The header callback failed: out of memory";
    return 0;
  }
}

int WebRequestCallbacks::Progress(void* self, curl_off_t downTotal, curl_off_t, curl_off_t upTotal,
                                  curl_off_t upNow) noexcept {
  auto& inbox = static_cast<WebRequest::Transfer*>(self)->inbox;
  // libcurl gives 0 for a total it does not know; upTotal then keeps its last known value.
  inbox.downTotal = downTotal > 0 ? static_cast<uint64_t>(downTotal) : 0;
  if (upTotal > 0) inbox.upTotal = static_cast<uint64_t>(upTotal);
  inbox.upNow = upNow > 0 ? static_cast<uint64_t>(upNow) : 0;
  return 0;  // a stopped request's transfer is detached by the service
}

// Returns true while the request can go on. False means that it has ended or that a piece could
// not be taken; the pieces after that one are not looked at.
bool WebRequestCallbacks::Deliver(WebRequest& request, WebRequest::Transfer::Inbox& inbox) {
  request.expectedBytes_ = inbox.downTotal;
  // A zero here would wipe the size that SetBody already knows for a plain POST.
  if (inbox.upTotal > 0) request.uploadBytes_ = inbox.upTotal;
  request.uploadedBytes_ = inbox.upNow;
  for (const WebRequest::Transfer::Piece& piece : inbox.pieces) {
    if (request.result_ != WebRequestResult::InProgress) return false;
    if (piece.header) {
      const bool read = Guarded(request, "header", WebRequestResult::ConnectionError, false, [&] {
        ReadHeader(request, piece.bytes);
        return true;
      });
      if (!read) return false;
      continue;
    }
    const std::span<const uint8_t> chunk(reinterpret_cast<const uint8_t*>(piece.bytes.data()), piece.bytes.size());
    const bool stored = Guarded(request, "body", WebRequestResult::DataProcessingError, false, [&] {
      // onData sees the chunk before the sink does, and the sink is skipped when onData throws or
      // ends the request. The chunk counts as downloaded once both have taken it.
      return PassToOnData(request, chunk) && Store(request, chunk, inbox.announced);
    });
    if (!stored) return false;
    request.downloadedBytes_ += chunk.size();
  }
  return request.result_ == WebRequestResult::InProgress;
}

void WebRequestCallbacks::ReadHeader(WebRequest& request, std::string_view raw) {
  const std::string_view line = HttpText::Trimmed(raw);
  if (line.starts_with("HTTP/")) {
    // A new response (after a redirect or a 100 Continue): only the last one counts.
    request.statusLine_ = std::string(line);
    request.responseHeaders_.clear();
    // Known from here on, so onData can tell a 206 from a 200; libcurl's figure replaces it at the end.
    const size_t space = line.find(' ');
    // Takes the three characters after the first space: "HTTP/1.1 206 Partial Content" gives 206.
    // The copy into a std::string gives strtol the terminator that a view lacks.
    request.responseCode_ =
        space == std::string_view::npos ? 0 : std::strtol(std::string(line.substr(space + 1, 3)).c_str(), nullptr, 10);
  } else if (const size_t colon = line.find(':'); colon != std::string_view::npos && colon > 0) {
    const std::string name = AsciiLower(HttpText::Trimmed(line.substr(0, colon)));
    const std::string value(HttpText::Trimmed(line.substr(colon + 1)));
    auto [entry, added] = request.responseHeaders_.try_emplace(name, value);
    // A repeated header is joined in order of arrival: "a" and then "b" reads "a, b".
    if (!added) entry->second += ", " + value;
  }
}

// false when the transfer must stop: onData threw, or ended the request.
bool WebRequestCallbacks::PassToOnData(WebRequest& request, std::span<const uint8_t> chunk) {
  if (!request.onData) return true;
  WebRequest::Transfer& transfer = *request.transfer_;
  // While this is set, Finish leaves onData alone: destroying a function object during its own
  // call would pull its captures away. It is cleared after the catch blocks so that a throw resets
  // it too.
  transfer.inOnData = true;
  try {
    request.onData(chunk);
  } catch (const std::exception& error) {
    transfer.sinkError = std::string("onData failed: ") + error.what();
  } catch (...) {
    transfer.sinkError = "onData failed";
  }
  transfer.inOnData = false;
  if (request.result_ != WebRequestResult::InProgress) {
    request.onData = nullptr;  // Finish could not drop it while it ran
    return false;
  }
  return transfer.sinkError.empty();
}

// The chunk into the download handler's target; false, with the reason, when it cannot take it.
bool WebRequestCallbacks::Store(WebRequest& request, std::span<const uint8_t> chunk, int64_t announced) {
  WebRequest::Transfer& transfer = *request.transfer_;
  if (request.sink_ == WebRequest::Sink::None) return true;
  if (request.sink_ == WebRequest::Sink::File) {
    // fwrite may just fill the stdio buffer, so a full disk can show up as late as the fclose in
    // Complete.
    if (std::fwrite(chunk.data(), 1, chunk.size(), transfer.file) == chunk.size()) return true;
    transfer.sinkError = Format("Cannot write {0}: {1}", request.filePath_.string(), std::strerror(errno));
    return false;
  }
  try {
    if (request.body_.empty() && announced > 0) {
      request.body_.reserve(std::min<uint64_t>(static_cast<uint64_t>(announced), kMaxReserveBytes));
    }
    request.body_.insert(request.body_.end(), chunk.begin(), chunk.end());
    return true;
  } catch (const std::bad_alloc&) {
    transfer.sinkError = Format("Out of memory after {0} bytes of the body", request.body_.size());
    return false;
  }
}

// --------------------------------------------------------------- creation

const char* WebRequestResultName(WebRequestResult result) {
  switch (result) {
    case WebRequestResult::InProgress: return "InProgress";
    case WebRequestResult::Success: return "Success";
    case WebRequestResult::ConnectionError: return "ConnectionError";
    case WebRequestResult::ProtocolError: return "ProtocolError";
    case WebRequestResult::DataProcessingError: return "DataProcessingError";
  }
  return "Unknown";
}

MultipartSection MultipartSection::Field(std::string name, std::string_view value) {
  return MultipartSection{std::move(name), std::vector<uint8_t>(value.begin(), value.end()), {}, {}};
}

MultipartSection MultipartSection::File(std::string name, std::string fileName, std::string contentType,
                                        std::vector<uint8_t> data) {
  return MultipartSection{std::move(name), std::move(data), std::move(fileName), std::move(contentType)};
}

// A plain path becomes a file: URL; an empty one is kept empty, so that Configure can report it.
WebRequest::WebRequest(std::string url, std::string method)
    : url_(url.empty() || HttpText::HasScheme(url) ? std::move(url) : HttpText::FileUrlOf(url)), method_(std::move(method)) {}

// Requests are made in a shared_ptr because Send, Abort and Finish lock weak_from_this to keep the
// request alive through onDone.
std::shared_ptr<WebRequest> WebRequest::Make(std::string url, std::string method) {
  return std::shared_ptr<WebRequest>(new WebRequest(std::move(url), std::move(method)));
}

std::shared_ptr<WebRequest> WebRequest::Get(std::string url) { return Make(std::move(url), "GET"); }

std::shared_ptr<WebRequest> WebRequest::GetTexture(std::string url) {
  auto request = Get(std::move(url));
  request->DownloadAsTexture();
  return request;
}

std::shared_ptr<WebRequest> WebRequest::Post(std::string url, std::vector<uint8_t> body,
                                             std::string contentType) {
  auto request = Make(std::move(url), "POST");
  request->requestBody_ = std::move(body);
  request->SetRequestHeader("Content-Type", contentType.empty() ? "application/octet-stream" : contentType);
  return request;
}

std::shared_ptr<WebRequest> WebRequest::Post(std::string url, std::string_view body, std::string contentType) {
  return Post(std::move(url), std::vector<uint8_t>(body.begin(), body.end()), std::move(contentType));
}

std::shared_ptr<WebRequest> WebRequest::PostForm(std::string url, const FormFields& fields) {
  std::string encoded;
  for (const auto& [name, value] : fields) {
    // The fields q = "a b" and n = "1" give "q=a+b&n=1". The "=" is written even for an empty
    // pair, so a non-empty string is a sure sign that a pair came before.
    if (!encoded.empty()) encoded += '&';
    HttpText::AppendFormEncoded(encoded, name);
    encoded += '=';
    HttpText::AppendFormEncoded(encoded, value);
  }
  return Post(std::move(url), std::string_view(encoded), "application/x-www-form-urlencoded");
}

std::shared_ptr<WebRequest> WebRequest::PostMultipart(std::string url, std::vector<MultipartSection> sections) {
  auto request = Make(std::move(url), "POST");
  request->sections_ = std::move(sections);
  request->multipart_ = true;
  return request;
}

WebRequest::~WebRequest() {
  // The service holds every running request alive through its pump, so this
  // never runs while it works on the request; Stop waits until the network
  // thread has let go of the transfer, which can then go at once.
  WebService::Get().Stop(*this);
}

// ---------------------------------------------------------- configuration

void WebRequest::SetRequestHeader(std::string_view name, std::string_view value) {
  if (!HttpText::IsHeaderName(name)) {
    Log::ErrorFormat("WebRequest: \"{0}\" is not a valid header name; header not set", name);
    return;
  }
  // SetHeaders pastes name and value into one line: a CR or LF would break that line in two, and a
  // NUL would cut it short, as libcurl reads a C string. The explicit length 3 keeps the NUL in
  // the set that is searched for.
  if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) {
    Log::ErrorFormat("WebRequest: the value of header {0} holds a line break; header not set", name);
    return;
  }
  for (auto& [existing, current] : requestHeaders_) {
    if (AsciiEqualIgnoringCase(existing, name)) {
      current = std::string(value);
      return;
    }
  }
  requestHeaders_.emplace_back(std::string(name), std::string(value));
}

std::optional<std::string> WebRequest::GetRequestHeader(std::string_view name) const {
  for (const auto& [existing, value] : requestHeaders_) {
    if (AsciiEqualIgnoringCase(existing, name)) return value;
  }
  return std::nullopt;
}

void WebRequest::DownloadToFile(std::filesystem::path path) {
  sink_ = Sink::File;
  filePath_ = std::move(path);
}

void WebRequest::DownloadAsTexture() { sink_ = Sink::Texture; }
void WebRequest::DiscardBody() { sink_ = Sink::None; }

// ----------------------------------------------------------------- running

void WebRequest::Send() {
  // An aborted request is refused as well, since Abort also finishes a request that was not sent
  // yet.
  if (sent_ || result_ != WebRequestResult::InProgress) {
    Log::ErrorFormat("WebRequest: {0} was already sent or aborted; a request runs once", url_);
    return;
  }
  const auto self = weak_from_this().lock();  // a failure's onDone may drop the owner's reference
  WebService& service = WebService::Get();    // before any libcurl call: it sets libcurl up
  sent_ = true;
  if (Configure()) {
    service.Start(*this);
  } else {
    // Where Configure returns false it has already finished the request, onDone included, so what
    // is left is to free the half-built transfer.
    transfer_.reset();
  }
}

bool WebRequest::Configure() {
  if (url_.empty()) {
    Finish(WebRequestResult::ConnectionError, "The URL is empty");
    return false;
  }
  transfer_ = std::make_unique<Transfer>();
  transfer_->local = url_.starts_with("file:");
  transfer_->easy = curl_easy_init();
  if (!transfer_->easy) {
    Finish(WebRequestResult::ConnectionError, "libcurl could not create a transfer");
    return false;
  }
  SetTransferOptions();
  SetHeaders();
  SetBody();
  // The file comes last, since opening it empties an existing one: a request that fails earlier
  // leaves the old file as it was.
  return SetTrust() && OpenTargetFile();
}

// What every transfer does: the URL, its protocols and redirects, and our callbacks.
void WebRequest::SetTransferOptions() {
  CURL* easy = transfer_->easy;
  curl_easy_setopt(easy, CURLOPT_URL, url_.c_str());
  curl_easy_setopt(easy, CURLOPT_PRIVATE, this);
  // libcurl keeps this pointer and writes to it during the transfer, so the buffer lives in
  // Transfer beside the handle.
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer_->errorText);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https,file");
  // With file left out of this list, a server cannot redirect a request to a local file.
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(easy, CURLOPT_USERAGENT, "VelmoraHost");
  curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &WebRequestCallbacks::Body);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer_.get());
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &WebRequestCallbacks::Header);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, transfer_.get());
  curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &WebRequestCallbacks::Progress);
  curl_easy_setopt(easy, CURLOPT_XFERINFODATA, transfer_.get());
  curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
}

void WebRequest::SetHeaders() {
  Transfer& transfer = *transfer_;
  bool expectGiven = false;
  for (const auto& [name, value] : requestHeaders_) {
    // "Name;" is libcurl's way to send a header with an empty value.
    const std::string line = value.empty() ? name + ";" : name + ": " + value;
    // Each call copies the line and returns the list's head, so the local string may go.
    // CURLOPT_HTTPHEADER does not copy the list, which must live as long as the transfer uses it.
    transfer.headers = curl_slist_append(transfer.headers, line.c_str());
    // A caller's own Expect header wins. Otherwise "Expect:" with nothing after the colon tells
    // libcurl to leave that header out, unlike the "Name;" form, which sends it empty.
    expectGiven = expectGiven || AsciiEqualIgnoringCase(name, "Expect");
  }
  // Bodies go at once: waiting for "100 Continue" only costs a round trip here.
  if (!expectGiven) transfer.headers = curl_slist_append(transfer.headers, "Expect:");
  curl_easy_setopt(transfer.easy, CURLOPT_HTTPHEADER, transfer.headers);
}

void WebRequest::SetBody() {
  Transfer& transfer = *transfer_;
  // libcurl makes the Content-Type with its boundary itself, which is why PostMultipart sets none.
  if (multipart_) {
    transfer.form = curl_mime_init(transfer.easy);
    for (const MultipartSection& section : sections_) {
      curl_mimepart* part = curl_mime_addpart(transfer.form);
      curl_mime_name(part, section.name.c_str());
      // A null pointer would tell libcurl that the part has no data set, so an empty section
      // passes "" instead. The explicit size lets the data hold zero bytes.
      curl_mime_data(part, section.data.empty() ? "" : reinterpret_cast<const char*>(section.data.data()),
                     section.data.size());
      if (!section.fileName.empty()) {
        curl_mime_filename(part, section.fileName.c_str());
        curl_mime_type(part, section.contentType.empty() ? "application/octet-stream"
                                                         : section.contentType.c_str());
      } else if (!section.contentType.empty()) {
        curl_mime_type(part, section.contentType.c_str());
      }
    }
    sections_.clear();  // libcurl holds copies now
    curl_easy_setopt(transfer.easy, CURLOPT_MIMEPOST, transfer.form);
  } else if (method_ == "POST") {
    static const char kEmpty[] = "";
    // POSTFIELDS is not copied, so requestBody_ must stay unchanged until the transfer is over. A
    // null pointer there would send libcurl to its read callback, hence kEmpty, and the explicit
    // size lets the body hold zero bytes.
    curl_easy_setopt(transfer.easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(requestBody_.size()));
    curl_easy_setopt(transfer.easy, CURLOPT_POSTFIELDS,
                     requestBody_.empty() ? kEmpty : reinterpret_cast<const char*>(requestBody_.data()));
    uploadBytes_ = requestBody_.size();
  }
}

// The trusted roots, and the certificate hook of a request with a handler
// (WebRequestTls.cpp). false after finishing when the hook cannot be installed.
bool WebRequest::SetTrust() {
  Transfer& transfer = *transfer_;
  CURL* easy = transfer.easy;
  const std::string& caBundle = Settings::Current().caBundle;
  if (!caBundle.empty()) {
    curl_easy_setopt(easy, CURLOPT_CAINFO, caBundle.c_str());
    curl_easy_setopt(easy, CURLOPT_CAPATH, static_cast<char*>(nullptr));  // the bundle replaces the system store
  }

  transfer.handler = certificateHandler;
  // Without a handler the limits on reuse below are not set, so connections and TLS sessions can
  // be shared as usual.
  if (!transfer.handler) return true;
  if (curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &WebRequestCallbacks::SslContext) != CURLE_OK) {
    Finish(WebRequestResult::ConnectionError, "Certificate handlers need libcurl built with OpenSSL");
    return false;
  }
  curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, this);
  // Every connection of this request meets the handler: no connection or TLS
  // session verified for someone else is used, and none is left for others.
  curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
  curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_SESSIONID_CACHE, 0L);
  return true;
}

// false after finishing when a file download's target cannot be opened.
bool WebRequest::OpenTargetFile() {
  if (sink_ != Sink::File) return true;
  transfer_->file = std::fopen(filePath_.c_str(), "wb");
  if (transfer_->file) return true;
  Finish(WebRequestResult::DataProcessingError,
         Format("Cannot open {0} for writing: {1}", filePath_.string(), std::strerror(errno)));
  return false;
}

void WebRequest::Abort() {
  if (result_ != WebRequestResult::InProgress) return;
  const auto self = weak_from_this().lock();  // onDone may drop the owner's reference
  // While the service hands the request its chunks (an onData call) the transfer is released by the service instead.
  const bool released = WebService::Get().Stop(*this);
  // Stop has come first, so the network thread is done with the transfer before Finish closes its
  // file and onDone runs. The reset comes after, as Finish still reads transfer_.
  Finish(WebRequestResult::ConnectionError, "Request aborted");
  if (released) transfer_.reset();
}

void WebRequest::ReleaseTransfer() { transfer_.reset(); }

void* WebRequest::easyHandle() const { return transfer_ ? transfer_->easy : nullptr; }

// ----------------------------------------------------------------- outcome

void WebRequest::Complete(int curlCode) {
  const auto code = static_cast<CURLcode>(curlCode);
  Transfer& transfer = *transfer_;
  // A file: transfer has no HTTP status and gives 0, which is below the range tested for errors.
  curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &responseCode_);

  if (!transfer.certificateError.empty()) {
    Log::ErrorFormat("WebRequest: the certificate handler of {0} threw: {1}", url_, transfer.certificateError);
  }
  if (!transfer.sinkError.empty()) {
    Finish(WebRequestResult::DataProcessingError, transfer.sinkError);
  } else if (transfer.receiveResult != WebRequestResult::InProgress) {
    Finish(transfer.receiveResult, transfer.receiveError);
  } else if (transfer.callbackResult != WebRequestResult::InProgress) {
    Finish(transfer.callbackResult,
           transfer.callbackError.empty() ? "A libcurl callback failed" : transfer.callbackError);
  } else if (transfer.certificateRejected) {
    std::string error = "The server certificate was rejected by the request's certificate handler";
    if (!transfer.certificateError.empty()) error += ", which threw: " + transfer.certificateError;
    Finish(WebRequestResult::ConnectionError, std::move(error));
  } else if (code != CURLE_OK) {
    // The buffer can be empty even on a failure; the general text for the code is used then.
    Finish(WebRequestResult::ConnectionError,
           transfer.errorText[0] ? std::string(transfer.errorText) : curl_easy_strerror(code));
  } else if (responseCode_ >= 400) {
    Finish(WebRequestResult::ProtocolError,
           statusLine_.empty() ? Format("HTTP error {0}", responseCode_) : statusLine_);
  } else if (sink_ == Sink::File && std::fclose(std::exchange(transfer.file, nullptr)) != 0) {
    // fclose writes out what stdio still buffers, so its result decides whether the file is
    // complete. The pointer is cleared before the call, as Finish would otherwise close the file a
    // second time. When closing succeeds, control goes on to the last branch and its Success.
    Finish(WebRequestResult::DataProcessingError,
           Format("Cannot write {0}: {1}", filePath_.string(), std::strerror(errno)));
  } else if (sink_ == Sink::Texture) {
    std::string why;
    texture_ = DecodeImage(body_, why);
    if (texture_) {
      Finish(WebRequestResult::Success, {});
    } else {
      Finish(WebRequestResult::DataProcessingError, "The body is not an image: " + why);
    }
  } else {
    Finish(WebRequestResult::Success, {});
  }
}

void WebRequest::Finish(WebRequestResult result, std::string error) {
  // The first outcome wins, and with it onDone runs at most once.
  if (result_ != WebRequestResult::InProgress) return;
  if (transfer_ && transfer_->file) std::fclose(std::exchange(transfer_->file, nullptr));
  // Result and error are set before onDone runs, so inside it isDone is true and Abort does
  // nothing.
  result_ = result;
  error_ = std::move(error);

  const auto self = weak_from_this().lock();  // onDone may drop the owner's last reference
  // Moved out first, so the callback runs from a local that survives whatever it does to the
  // request, and its captures are released when this returns.
  auto done = std::move(onDone);
  onDone = nullptr;
  if (!(transfer_ && transfer_->inOnData)) onData = nullptr;  // else dropped once it returns
  if (done) {
    try {
      done(*this);
    } catch (const std::exception& thrown) {
      Log::ErrorFormat("WebRequest: onDone of {0} threw: {1}", url_, thrown.what());
    } catch (...) {
      Log::ErrorFormat("WebRequest: onDone of {0} threw", url_);
    }
  }
}

// ------------------------------------------------------------------- state

bool WebRequest::isDone() const {
  if (result_ != WebRequestResult::InProgress) return true;
  if (sent_) WebService::Get().EnsureHooked();  // after a World::Reset, hook into the new world
  return false;
}

float WebRequest::downloadProgress() const {
  if (result_ != WebRequestResult::InProgress) return 1.0f;
  // Zero stands for an unknown length. 512 of 2048 bytes give 0.25; bytes still waiting in the
  // inbox are not counted, and more bytes than announced stay at 1.
  if (expectedBytes_ == 0) return 0.0f;
  return static_cast<float>(std::min(1.0, static_cast<double>(downloadedBytes_) / expectedBytes_));
}

float WebRequest::uploadProgress() const {
  if (result_ != WebRequestResult::InProgress) return 1.0f;
  if (uploadBytes_ == 0) return 0.0f;
  return static_cast<float>(std::min(1.0, static_cast<double>(uploadedBytes_) / uploadBytes_));
}

std::optional<std::string> WebRequest::GetResponseHeader(std::string_view name) const {
  // ReadHeader stores names in lower case, so lowering the asked name makes the lookup ignore
  // letter case.
  const auto found = responseHeaders_.find(AsciiLower(name));
  if (found == responseHeaders_.end()) return std::nullopt;
  return found->second;
}

std::string_view WebRequest::text() const {
  // A view of body_ without any conversion, valid while the request lives and its body is
  // unchanged. It is empty for the File and None sinks, which do not fill body_.
  return std::string_view(reinterpret_cast<const char*>(body_.data()), body_.size());
}

}  // namespace Engine
