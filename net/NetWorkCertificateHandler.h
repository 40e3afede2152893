#pragma once
// The certificate policy of the host's own https requests: the network
// service's, the file downloader's and the update's version query.
//
//   auto request = Engine::WebRequest::Get(url);
//   NetWorkCertificateHandler::Init(*request);   // before Send
//
// Init attaches a fresh handler when the request's URL begins with "https"
// (case-sensitive: "HTTPS://" gets none) and leaves any other request as it is.
//
// What decides. The engine's default checks always run first and are decisive:
// the chain must lead to a trusted root (the system store, or Settings::caBundle),
// every certificate must lie within its validity period, and the server
// certificate must name the host of the URL being connected to (also after a
// redirect). A certificate that fails them ends the request with a connection
// error and never reaches this handler. ValidateCertificate then checks the
// server certificate on top: it must be one well-formed DER certificate, and
// it must be within its validity period now. It never accepts what the default
// checks refused. A refusal ends the request with a connection error that the
// sender reports on its failure path; the policy itself logs nothing and retries
// nothing.
//
// Cost: a request with a handler always opens a fresh connection (the engine
// never lets it ride on a connection verified for someone else).
// Main thread only.

#include <cstdint>
#include <span>

#include "engine/web/CertificateHandler.h"

namespace Engine {
class WebRequest;
}

namespace Velmora {

class NetWorkCertificateHandler : public Engine::CertificateHandler {
 public:
  // Attaches the policy to `www` when its URL begins with "https"; call before Send.
  static void Init(Engine::WebRequest& www);

 protected:
  // The server certificate as DER, after the default checks passed; true accepts.
  bool ValidateCertificate(std::span<const uint8_t> certificateData) override;
};

}  // namespace Velmora
