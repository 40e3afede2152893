/*
 * Puts a certificate check on https requests: Init hangs a handler on the request, and
 * ValidateCertificate later parses the bytes handed to it and compares both validity dates with
 * the clock.
 */
#include "net/NetWorkCertificateHandler.h"

#include <openssl/x509.h>

#include <memory>

#include "engine/web/WebRequest.h"

namespace Velmora {

void NetWorkCertificateHandler::Init(Engine::WebRequest& www) {
  if (!www.url().starts_with("https")) return;
  www.certificateHandler = std::make_shared<NetWorkCertificateHandler>();
}

bool NetWorkCertificateHandler::ValidateCertificate(std::span<const uint8_t> certificateData) {
  if (certificateData.empty()) return false;
  // d2i_X509 moves this copy past what it parsed, so comparing it with the end of the data exposes
  // trailing bytes.
  const unsigned char* cursor = certificateData.data();
  std::unique_ptr<X509, decltype(&X509_free)> certificate(
      d2i_X509(nullptr, &cursor, static_cast<long>(certificateData.size())), &X509_free);
  // One certificate and nothing after it.
  if (!certificate || cursor != certificateData.data() + certificateData.size()) return false;
  // X509_cmp_current_time: -1 earlier than now, 1 later, 0 unreadable.
  return X509_cmp_current_time(X509_get0_notBefore(certificate.get())) < 0 &&
         X509_cmp_current_time(X509_get0_notAfter(certificate.get())) > 0;
}

}  // namespace Velmora
