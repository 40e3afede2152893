#include "engine/web/WebRequest.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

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
#include "engine/web/CertificateHandler.h"
#include "engine/web/WebService.h"

namespace Engine {

// The libcurl side of a sent request. Released as soon as the transfer is
// detached, so finished requests that are kept around hold no buffers.
struct WebRequest::Transfer {
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  curl_mime* form = nullptr;
  std::FILE* file = nullptr;
  std::shared_ptr<CertificateHandler> handler;
  std::string sinkError;  // why the body could not be handled
  bool certificateRejected = false;
  bool inOnData = false;
  char errorText[CURL_ERROR_SIZE] = {};

  ~Transfer() {
    if (easy) curl_easy_cleanup(easy);  // before the form and headers it points to
    if (form) curl_mime_free(form);
    if (headers) curl_slist_free_all(headers);
    if (file) std::fclose(file);
  }
};

namespace {

constexpr long kMaxRedirects = 32;
constexpr long kReceiveBufferBytes = 256 * 1024;
// A body is reserved up to this size from its Content-Length; beyond, it grows
// as it arrives, so a lying server cannot make us allocate gigabytes up front.
constexpr uint64_t kMaxReserveBytes = 64u << 20;

bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

void AppendEscaped(std::string& out, unsigned char c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '%';
  out += kHex[c >> 4];
  out += kHex[c & 15];
}

// "name:" at the start, as in "https:", "file:"; a plain path has none.
bool HasScheme(std::string_view url) {
  const size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  const auto isAlpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (!isAlpha(url[0])) return false;
  return std::all_of(url.begin() + 1, url.begin() + colon, [&](char c) {
    return isAlpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
  });
}

std::string FileUrlOf(std::string_view path) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(path), error);
  if (error) absolute = std::filesystem::path(path);
  std::string url = "file://";
  for (unsigned char c : absolute.lexically_normal().string()) {
    if (IsUnreserved(c) || c == '/') {
      url += static_cast<char>(c);
    } else {
      AppendEscaped(url, c);
    }
  }
  return url;
}

void AppendFormEncoded(std::string& out, std::string_view text) {
  for (unsigned char c : text) {
    if (IsUnreserved(c)) {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      AppendEscaped(out, c);
    }
  }
}

bool IsHeaderName(std::string_view name) {
  static constexpr std::string_view kTokenMarks = "!#$%&'*+-.^_`|~";
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           kTokenMarks.find(c) != std::string_view::npos;
  });
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                           text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

// The host part of a URL without IPv6 brackets; "" when it has none.
std::string HostOf(const char* url) {
  std::string host;
  CURLU* parsed = curl_url();
  char* part = nullptr;
  if (parsed && url && curl_url_set(parsed, CURLUPART_URL, url, 0) == CURLUE_OK &&
      curl_url_get(parsed, CURLUPART_HOST, &part, 0) == CURLUE_OK) {
    host = part;
    curl_free(part);
  }
  curl_url_cleanup(parsed);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  return host;
}

// Where a request finds itself from inside OpenSSL's verify callback.
int RequestIndex() {
  static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return index;
}

}  // namespace

struct WebRequestCallbacks {
  static size_t Body(char* data, size_t size, size_t count, void* self) {
    auto& request = *static_cast<WebRequest*>(self);
    WebRequest::Transfer& transfer = *request.transfer_;
    const size_t length = size * count;
    if (request.result_ != WebRequestResult::InProgress) return 0;  // aborted: stop the transfer
    const std::span<const uint8_t> chunk(reinterpret_cast<const uint8_t*>(data), length);

    if (request.onData) {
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
        return 0;
      }
      if (!transfer.sinkError.empty()) return 0;
    }

    if (request.sink_ == WebRequest::Sink::File) {
      if (std::fwrite(data, 1, length, transfer.file) != length) {
        transfer.sinkError =
            Format("Cannot write {0}: {1}", request.filePath_.string(), std::strerror(errno));
        return 0;
      }
    } else {
      try {
        if (request.body_.empty()) {
          curl_off_t announced = -1;
          curl_easy_getinfo(transfer.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
          if (announced > 0) {
            request.body_.reserve(std::min<uint64_t>(static_cast<uint64_t>(announced), kMaxReserveBytes));
          }
        }
        request.body_.insert(request.body_.end(), chunk.begin(), chunk.end());
      } catch (const std::bad_alloc&) {
        transfer.sinkError = Format("Out of memory after {0} bytes of the body", request.body_.size());
        return 0;
      }
    }
    request.downloadedBytes_ += length;
    return length;
  }

  static size_t Header(char* data, size_t size, size_t count, void* self) {
    auto& request = *static_cast<WebRequest*>(self);
    const size_t length = size * count;
    const std::string_view line = Trimmed(std::string_view(data, length));
    if (line.starts_with("HTTP/")) {
      // A new response (after a redirect or a 100 Continue): only the last one counts.
      request.statusLine_ = std::string(line);
      request.responseHeaders_.clear();
    } else if (const size_t colon = line.find(':'); colon != std::string_view::npos && colon > 0) {
      const std::string name = AsciiLower(Trimmed(line.substr(0, colon)));
      const std::string value(Trimmed(line.substr(colon + 1)));
      auto [entry, added] = request.responseHeaders_.try_emplace(name, value);
      if (!added) entry->second += ", " + value;
    }
    return length;
  }

  static int Progress(void* self, curl_off_t downTotal, curl_off_t downNow, curl_off_t upTotal,
                      curl_off_t upNow) {
    auto& request = *static_cast<WebRequest*>(self);
    request.expectedBytes_ = downTotal > 0 ? static_cast<uint64_t>(downTotal) : 0;
    if (upTotal > 0) request.uploadBytes_ = static_cast<uint64_t>(upTotal);
    request.uploadedBytes_ = upNow > 0 ? static_cast<uint64_t>(upNow) : 0;
    return request.result_ == WebRequestResult::InProgress ? 0 : 1;  // non-zero stops an aborted transfer
  }

  // Called by libcurl for every new TLS connection of a request with a handler,
  // before the handshake.
  static CURLcode SslContext(CURL* easy, void* sslContext, void* self) {
    auto* context = static_cast<SSL_CTX*>(sslContext);
    SSL_CTX_set_ex_data(context, RequestIndex(), self);
    // libcurl checks the host name only after the handshake; checking it in the
    // chain verification too means the handler only ever sees a certificate
    // that passed every default check. The effective URL is the one being
    // connected to, also after a redirect.
    char* url = nullptr;
    curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url);
    const std::string host = HostOf(url);
    X509_VERIFY_PARAM* parameters = SSL_CTX_get0_param(context);
    const bool named = !host.empty() &&
                       (X509_VERIFY_PARAM_set1_ip_asc(parameters, host.c_str()) == 1 ||
                        X509_VERIFY_PARAM_set1_host(parameters, host.c_str(), host.size()) == 1);
    if (!named) return CURLE_SSL_CONNECT_ERROR;
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, &Verify);
    return CURLE_OK;
  }

  static int Verify(int preverifyOk, X509_STORE_CTX* store) {
    if (!preverifyOk) return 0;  // a default check failed: that decides
    if (X509_STORE_CTX_get_error_depth(store) != 0) return 1;
    auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    auto* request = ssl ? static_cast<WebRequest*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), RequestIndex()))
                        : nullptr;
    if (!request || !request->transfer_ || !request->transfer_->handler) return 1;
    WebRequest::Transfer& transfer = *request->transfer_;

    bool accepted = false;
    X509* certificate = X509_STORE_CTX_get_current_cert(store);
    const int length = certificate ? i2d_X509(certificate, nullptr) : -1;
    if (length > 0) {
      std::vector<uint8_t> der(static_cast<size_t>(length));
      unsigned char* out = der.data();
      i2d_X509(certificate, &out);
      try {
        accepted = transfer.handler->ValidateCertificate(der);
      } catch (const std::exception& error) {
        Log::ErrorFormat("WebRequest: the certificate handler of {0} threw: {1}", request->url_, error.what());
      } catch (...) {
        Log::ErrorFormat("WebRequest: the certificate handler of {0} threw", request->url_);
      }
    }
    if (!accepted) {
      transfer.certificateRejected = true;
      X509_STORE_CTX_set_error(store, X509_V_ERR_APPLICATION_VERIFICATION);
      return 0;
    }
    return 1;
  }
};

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

WebRequest::WebRequest(std::string url, std::string method)
    : url_(url.empty() || HasScheme(url) ? std::move(url) : FileUrlOf(url)), method_(std::move(method)) {}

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
    if (!encoded.empty()) encoded += '&';
    AppendFormEncoded(encoded, name);
    encoded += '=';
    AppendFormEncoded(encoded, value);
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
  // never runs inside libcurl's work and the transfer can go at once.
  WebService::Get().Stop(*this);
}

// ---------------------------------------------------------- configuration

void WebRequest::SetRequestHeader(std::string_view name, std::string_view value) {
  if (!IsHeaderName(name)) {
    Log::ErrorFormat("WebRequest: \"{0}\" is not a valid header name; header not set", name);
    return;
  }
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

// ----------------------------------------------------------------- running

void WebRequest::Send() {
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
    transfer_.reset();
  }
}

bool WebRequest::Configure() {
  if (url_.empty()) {
    Finish(WebRequestResult::ConnectionError, "The URL is empty");
    return false;
  }
  transfer_ = std::make_unique<Transfer>();
  Transfer& transfer = *transfer_;
  transfer.easy = curl_easy_init();
  if (!transfer.easy) {
    Finish(WebRequestResult::ConnectionError, "libcurl could not create a transfer");
    return false;
  }
  CURL* easy = transfer.easy;
  curl_easy_setopt(easy, CURLOPT_URL, url_.c_str());
  curl_easy_setopt(easy, CURLOPT_PRIVATE, this);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer.errorText);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https,file");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(easy, CURLOPT_USERAGENT, "VelmoraHost");
  curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &WebRequestCallbacks::Body);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &WebRequestCallbacks::Header);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &WebRequestCallbacks::Progress);
  curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
  curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);

  bool expectGiven = false;
  for (const auto& [name, value] : requestHeaders_) {
    // "Name;" is libcurl's way to send a header with an empty value.
    const std::string line = value.empty() ? name + ";" : name + ": " + value;
    transfer.headers = curl_slist_append(transfer.headers, line.c_str());
    expectGiven = expectGiven || AsciiEqualIgnoringCase(name, "Expect");
  }
  // Bodies go at once: waiting for "100 Continue" only costs a round trip here.
  if (!expectGiven) transfer.headers = curl_slist_append(transfer.headers, "Expect:");
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer.headers);

  if (multipart_) {
    transfer.form = curl_mime_init(easy);
    for (const MultipartSection& section : sections_) {
      curl_mimepart* part = curl_mime_addpart(transfer.form);
      curl_mime_name(part, section.name.c_str());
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
    curl_easy_setopt(easy, CURLOPT_MIMEPOST, transfer.form);
  } else if (method_ == "POST") {
    static const char kEmpty[] = "";
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(requestBody_.size()));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS,
                     requestBody_.empty() ? kEmpty : reinterpret_cast<const char*>(requestBody_.data()));
    uploadBytes_ = requestBody_.size();
  }

  const std::string& caBundle = Settings::Current().caBundle;
  if (!caBundle.empty()) {
    curl_easy_setopt(easy, CURLOPT_CAINFO, caBundle.c_str());
    curl_easy_setopt(easy, CURLOPT_CAPATH, static_cast<char*>(nullptr));  // the bundle replaces the system store
  }

  transfer.handler = certificateHandler;
  if (transfer.handler) {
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
  }

  if (sink_ == Sink::File) {
    transfer.file = std::fopen(filePath_.c_str(), "wb");
    if (!transfer.file) {
      Finish(WebRequestResult::DataProcessingError,
             Format("Cannot open {0} for writing: {1}", filePath_.string(), std::strerror(errno)));
      return false;
    }
  }
  return true;
}

void WebRequest::Abort() {
  if (result_ != WebRequestResult::InProgress) return;
  const auto self = weak_from_this().lock();  // onDone may drop the owner's reference
  // Inside libcurl's work (an onData call) the transfer is released by the service instead.
  const bool released = WebService::Get().Stop(*this);
  Finish(WebRequestResult::ConnectionError, "Request aborted");
  if (released) transfer_.reset();
}

void WebRequest::ReleaseTransfer() { transfer_.reset(); }

void* WebRequest::easyHandle() const { return transfer_ ? transfer_->easy : nullptr; }

// ----------------------------------------------------------------- outcome

void WebRequest::Complete(int curlCode) {
  const auto code = static_cast<CURLcode>(curlCode);
  Transfer& transfer = *transfer_;
  curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &responseCode_);

  if (!transfer.sinkError.empty()) {
    Finish(WebRequestResult::DataProcessingError, transfer.sinkError);
  } else if (transfer.certificateRejected) {
    Finish(WebRequestResult::ConnectionError,
           "The server certificate was rejected by the request's certificate handler");
  } else if (code != CURLE_OK) {
    Finish(WebRequestResult::ConnectionError,
           transfer.errorText[0] ? std::string(transfer.errorText) : curl_easy_strerror(code));
  } else if (responseCode_ >= 400) {
    Finish(WebRequestResult::ProtocolError,
           statusLine_.empty() ? Format("HTTP error {0}", responseCode_) : statusLine_);
  } else if (sink_ == Sink::File && std::fclose(std::exchange(transfer.file, nullptr)) != 0) {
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
  if (result_ != WebRequestResult::InProgress) return;
  if (transfer_ && transfer_->file) std::fclose(std::exchange(transfer_->file, nullptr));
  result_ = result;
  error_ = std::move(error);

  const auto self = weak_from_this().lock();  // onDone may drop the owner's last reference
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
  if (expectedBytes_ == 0) return 0.0f;
  return static_cast<float>(std::min(1.0, static_cast<double>(downloadedBytes_) / expectedBytes_));
}

float WebRequest::uploadProgress() const {
  if (result_ != WebRequestResult::InProgress) return 1.0f;
  if (uploadBytes_ == 0) return 0.0f;
  return static_cast<float>(std::min(1.0, static_cast<double>(uploadedBytes_) / uploadBytes_));
}

std::optional<std::string> WebRequest::GetResponseHeader(std::string_view name) const {
  const auto found = responseHeaders_.find(AsciiLower(name));
  if (found == responseHeaders_.end()) return std::nullopt;
  return found->second;
}

std::string_view WebRequest::text() const {
  return std::string_view(reinterpret_cast<const char*>(body_.data()), body_.size());
}

}  // namespace Engine
