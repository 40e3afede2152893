// The certificate hook of web requests (CertificateHandler.h): for a request
// with a handler, libcurl's TLS context callback names the host to OpenSSL and
// installs a verify callback that hands the leaf certificate to the handler
// once every default check has passed.
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <string>
#include <vector>

#include "engine/web/CertificateHandler.h"
#include "engine/web/WebTransfer.h"

namespace Engine {
namespace {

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

// The request whose handshake `store` verifies, when it has a handler.
WebRequest* RequestOf(X509_STORE_CTX* store) {
  auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
  return ssl ? static_cast<WebRequest*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), RequestIndex())) : nullptr;
}

// The certificate as DER bytes; empty when it cannot be encoded.
std::vector<uint8_t> DerOf(X509* certificate) {
  const int length = certificate ? i2d_X509(certificate, nullptr) : -1;
  if (length <= 0) return {};
  std::vector<uint8_t> der(static_cast<size_t>(length));
  unsigned char* out = der.data();
  i2d_X509(certificate, &out);
  return der;
}

}  // namespace

// Called by libcurl for every new TLS connection of a request with a handler,
// before the handshake.
CURLcode WebRequestCallbacks::SslContext(CURL* easy, void* sslContext, void* self) noexcept {
  auto& request = *static_cast<WebRequest*>(self);
  return Guarded(request, "TLS context", WebRequestResult::ConnectionError, CURLE_SSL_CONNECT_ERROR, [&] {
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
  });
}

int WebRequestCallbacks::Verify(int preverifyOk, X509_STORE_CTX* store) noexcept {
  if (!preverifyOk) return 0;  // a default check failed: that decides
  if (X509_STORE_CTX_get_error_depth(store) != 0) return 1;
  WebRequest* request = RequestOf(store);
  if (!request || !request->transfer_ || !request->transfer_->handler) return 1;
  WebRequest::Transfer& transfer = *request->transfer_;

  const bool accepted = Guarded(*request, "certificate verify", WebRequestResult::ConnectionError, false, [&] {
    const std::vector<uint8_t> der = DerOf(X509_STORE_CTX_get_current_cert(store));
    if (der.empty()) return false;
    try {
      return transfer.handler->ValidateCertificate(der);
    } catch (const std::exception& error) {
      transfer.certificateError = error.what();
    } catch (...) {
      transfer.certificateError = "an exception that is not a std::exception";
    }
    return false;  // logged on the main thread when the request completes
  });
  if (!accepted) {
    transfer.certificateRejected = true;
    X509_STORE_CTX_set_error(store, X509_V_ERR_APPLICATION_VERIFICATION);
    return 0;
  }
  return 1;
}

}  // namespace Engine
