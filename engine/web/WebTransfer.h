#pragma once
// Inside the web request (engine/web only): the libcurl side of a sent request,
// and the callbacks libcurl and OpenSSL call for it.
//
// libcurl's callbacks run on the service's network thread (WebService.h). A
// file download's body is written, and every asked-for digest computed, right
// there, outside the service's lock; what the main thread must see (header
// lines, chunks for onData or memory, counts, progress) goes into the inbox
// under the lock. The main thread reads the inbox under the same lock, and the
// network thread's other fields only after the transfer is detached.
//
// libcurl and OpenSSL are C, so no exception may leave a callback: every
// callback runs its work through Guarded, which turns an exception into the
// request's failure (one outcome, with the exception's text as its error) and
// answers the value that makes libcurl or OpenSSL stop the transfer.

#include <curl/curl.h>
#include <openssl/evp.h>
#include <openssl/x509_vfy.h>

#include <unistd.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/web/WebRequest.h"

namespace Engine {

// Released as soon as the transfer is detached, so finished requests that are
// kept around hold no buffers.
struct WebRequest::Transfer {
  // What arrived and the main thread has not taken yet, in order.
  struct Piece {
    bool header;  // a header line, else a body chunk (of a file download: a copy for onData)
    std::string bytes;
  };
  struct Inbox {
    std::vector<Piece> pieces;
    size_t bytes = 0;  // body bytes among them
    uint64_t filed = 0;    // body bytes written to the target file since the last take
    uint64_t refused = 0;  // body bytes that arrived and were refused (too long, not writable)
    // Progress as libcurl last reported it.
    uint64_t downTotal = 0;
    uint64_t upTotal = 0;
    uint64_t upNow = 0;
    int64_t announced = -1;  // Content-Length as known at the first chunk; -1 = unknown
  };

  struct DigestContext {
    BodyDigest kind;
    EVP_MD_CTX* context;
  };

  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  curl_mime* form = nullptr;
  int file = -1;  // a file download's target, written by the network thread
  std::string fileName;  // its path, for error texts
  std::shared_ptr<CertificateHandler> handler;
  std::string sinkError;  // why the body could not be handled
  std::string certificateError;  // why the handler gave no verdict (it threw)
  bool certificateRejected = false;
  // A callback failed: the request's outcome, whatever libcurl answers after.
  WebRequestResult callbackResult = WebRequestResult::InProgress;
  std::string callbackError;
  bool inOnData = false;
  // The network thread's (under the service's lock).
  Inbox inbox;
  WebRequestResult receiveResult = WebRequestResult::InProgress;  // the inbox could not take it
  std::string receiveError;
  bool local = false;   // a file: URL, never paused
  bool paused = false;  // the inbox was full; resumed once taken
  char errorText[CURL_ERROR_SIZE] = {};
  // The network thread's alone while attached (set up by Send, read after).
  bool toFile = false;
  bool copyForOnData = false;  // a file download's chunks also go to onData
  uint64_t maxBodyBytes = 0;   // 0: any length
  uint64_t received = 0;       // body bytes seen, a refused one included
  uint64_t writtenBack = 0;    // bytes of the file whose write-back was started
  std::vector<DigestContext> digests;

  ~Transfer() {
    if (easy) curl_easy_cleanup(easy);  // before the form and headers it points to
    if (form) curl_mime_free(form);
    if (headers) curl_slist_free_all(headers);
    if (file >= 0) ::close(file);
    for (const DigestContext& digest : digests) EVP_MD_CTX_free(digest.context);
  }
};

struct WebRequestCallbacks {
  // libcurl's (WebRequest.cpp), on the network thread: into the inbox.
  static size_t Body(char* data, size_t size, size_t count, void* self) noexcept;
  // Digests, writes and counts one chunk; false (the reason in receiveResult) when it cannot.
  static bool Absorb(WebRequest::Transfer& transfer, const char* data, size_t length);
  static size_t Header(char* data, size_t size, size_t count, void* self) noexcept;
  static int Progress(void* self, curl_off_t downTotal, curl_off_t downNow, curl_off_t upTotal,
                      curl_off_t upNow) noexcept;
  // On the main thread: what an inbox held, through the request. false when
  // the request ended or its transfer must stop (the reason is in the transfer).
  static bool Deliver(WebRequest& request, WebRequest::Transfer::Inbox& inbox);
  static void ReadHeader(WebRequest& request, std::string_view line);
  static bool PassToOnData(WebRequest& request, std::span<const uint8_t> chunk);
  static bool Store(WebRequest& request, std::span<const uint8_t> chunk, int64_t announced);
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
