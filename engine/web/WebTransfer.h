#pragma once
// Inside the web request (engine/web only): the libcurl side of a sent request,
// and the callbacks libcurl and OpenSSL call for it.
//
// libcurl and OpenSSL are C, so no exception may leave a callback: every
// callback runs its work through Guarded, which turns an exception into the
// request's failure (one outcome, with the exception's text as its error) and
// answers the value that makes libcurl or OpenSSL stop the transfer.

#include <curl/curl.h>
#include <openssl/x509_vfy.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <span>
#include <string>

#include "engine/web/WebRequest.h"

namespace Engine {

// Released as soon as the transfer is detached, so finished requests that are
// kept around hold no buffers.
struct WebRequest::Transfer {
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  curl_mime* form = nullptr;
  std::FILE* file = nullptr;
  std::shared_ptr<CertificateHandler> handler;
  std::string sinkError;  // why the body could not be handled
  std::string certificateError;  // why the handler gave no verdict (it threw)
  bool certificateRejected = false;
  // A callback failed: the request's outcome, whatever libcurl answers after.
  WebRequestResult callbackResult = WebRequestResult::InProgress;
  std::string callbackError;
  bool inOnData = false;
  char errorText[CURL_ERROR_SIZE] = {};

  ~Transfer() {
    if (easy) curl_easy_cleanup(easy);  // before the form and headers it points to
    if (form) curl_mime_free(form);
    if (headers) curl_slist_free_all(headers);
    if (file) std::fclose(file);
  }
};

struct WebRequestCallbacks {
  // libcurl's (WebRequest.cpp).
  static size_t Body(char* data, size_t size, size_t count, void* self) noexcept;
  static bool PassToOnData(WebRequest& request, std::span<const uint8_t> chunk);
  static bool Store(WebRequest& request, std::span<const uint8_t> chunk);
  static size_t Header(char* data, size_t size, size_t count, void* self) noexcept;
  static int Progress(void* self, curl_off_t downTotal, curl_off_t downNow, curl_off_t upTotal,
                      curl_off_t upNow) noexcept;
  // The certificate hook (WebRequestTls.cpp): libcurl's TLS context callback
  // installs OpenSSL's verify callback, which asks the request's handler.
  static CURLcode SslContext(CURL* easy, void* sslContext, void* self) noexcept;
  static int Verify(int preverifyOk, X509_STORE_CTX* store) noexcept;

  // Runs `work`; an exception becomes the request's failure with `result`
  // (the first failure counts), and `stop` is answered instead.
  template <class Answer, class Work>
  static Answer Guarded(WebRequest& request, const char* callback, WebRequestResult result, Answer stop,
                        Work work) noexcept {
    try {
      return work();
    } catch (const std::exception& error) {
      NoteFailure(request, callback, result, error.what());
    } catch (...) {
      NoteFailure(request, callback, result, "an exception that is not a std::exception");
    }
    return stop;
  }
  static void NoteFailure(WebRequest& request, const char* callback, WebRequestResult result,
                          const char* what) noexcept;
};

}  // namespace Engine
