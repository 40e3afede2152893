#pragma once
// A web request's own verdict on the server certificate of an https: transfer.
//
// The default checks always run first: the chain must lead to a trusted root
// (the system store, or Settings::caBundle), every certificate must be within
// its validity period, and the leaf must name the host of the URL. Only when
// all of them passed is ValidateCertificate called, with the server's leaf
// certificate as DER bytes; its answer then decides. Rejecting fails the request
// with WebRequestResult::ConnectionError and an error() saying the certificate
// was rejected. Without a handler the default checks alone decide. A web
// socket (WebSocket::certificateHandler) is judged the same way; a rejection
// fails its connection (onError, then onClosed 1006).
//
// Typical use is pinning: compare the certificate (or its public key) with one
// shipped in the app. The handler runs on the web service's network thread, in
// the middle of the TLS handshake (WebService.h): make it a quick function of
// the bytes it is given, touching no state the main thread uses while the
// request runs (no engine calls, no logging, no web requests). Calls come one at
// a time; what a handler records is safe to read on the main thread once its
// request is done. An exception thrown from it is logged
// and counts as a rejection, and the request's error() ends with its text.

#include <cstdint>
#include <span>

namespace Engine {

class CertificateHandler {
 public:
  virtual ~CertificateHandler() = default;
  // True accepts the server's leaf certificate (DER), false rejects it.
  virtual bool ValidateCertificate(std::span<const uint8_t> der) = 0;
};

}  // namespace Engine
