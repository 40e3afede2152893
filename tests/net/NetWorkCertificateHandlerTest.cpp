// The certificate policy: which requests Init equips, what ValidateCertificate
// accepts on top of the default checks, and real HTTPS through the network
// service against loopback servers whose certificates a test authority issues.
#include "net/NetWorkCertificateHandler.h"

#include <gmock/gmock.h>
#include <openssl/x509.h>

#include "engine/platform/FileSystem.h"
#include "engine/web/WebRequest.h"
#include "net/Network.h"
#include "tests/engine/web/LoopbackServer.h"
#include "tests/engine/web/TestCertificates.h"
#include "tests/engine/web/WebTest.h"
#include "tests/net/NetTest.h"

namespace Velmora {
namespace {

using Engine::Testing::IssuedCertificate;
using Engine::Testing::LoopbackServer;
using Engine::Testing::TestCertificateAuthority;
using ::testing::HasSubstr;

// --- Init ---------------------------------------------------------------------

struct InitCase {
  const char* name;
  const char* url;
  // Whether the request must hold a NetWorkCertificateHandler once Init has seen this URL.
  bool attached;
};

class CertificatePolicyInit : public ::testing::TestWithParam<InitCase> {};

TEST_P(CertificatePolicyInit, AttachesOnlyToHttpsUrls) {
  auto request = Engine::WebRequest::Get(GetParam().url);
  NetWorkCertificateHandler::Init(*request);
  // The cast gives null both for a request without a handler and for one holding some other type,
  // so a false row passes in either case. The test only builds the request and does not send it.
  EXPECT_EQ(std::dynamic_pointer_cast<NetWorkCertificateHandler>(request->certificateHandler) != nullptr,
            GetParam().attached);
}

INSTANTIATE_TEST_SUITE_P(Cases, CertificatePolicyInit,
                         ::testing::Values(InitCase{"Https", "https://cdn.example.com/a.json", true},
                                           InitCase{"Http", "http://cdn.example.com/a.json", false},
                                           InitCase{"HttpsInCapitals", "HTTPS://cdn.example.com/a.json", false},
                                           InitCase{"FileUrl", "file:///tmp/a.json", false},
                                           InitCase{"PlainPath", "packaged/a.json", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CertificatePolicyInit, LeavesTheHandlerOfAnHttpRequestAsItWas) {
  auto request = Engine::WebRequest::Get("http://cdn.example.com/a.json");
  auto own = std::make_shared<NetWorkCertificateHandler>();
  request->certificateHandler = own;
  NetWorkCertificateHandler::Init(*request);
  // Compares pointers, not types: a fresh handler put in place of the test's own would fail here.
  EXPECT_EQ(request->certificateHandler, own);
}

// --- ValidateCertificate ------------------------------------------------------

// A self-signed certificate valid from `fromSeconds` to `toSeconds` relative to now.
std::vector<uint8_t> SelfSignedDer(long fromSeconds, long toSeconds) {
  Engine::Testing::KeyPtr key(EVP_EC_gen("P-256"));
  Engine::Testing::X509Ptr certificate(X509_new());
  // The version field counts from zero, so 2 marks an X.509 v3 certificate.
  X509_set_version(certificate.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 7);
  // Both offsets are added to the current time: -3600 and 3600 give a window open for an hour on
  // either side of now, while -7200 and -3600 give one that closed an hour ago.
  X509_gmtime_adj(X509_getm_notBefore(certificate.get()), fromSeconds);
  X509_gmtime_adj(X509_getm_notAfter(certificate.get()), toSeconds);
  X509_set_pubkey(certificate.get(), key.get());
  // This pointer belongs to the certificate and must not be freed. The entry added through it
  // changes the subject in place.
  X509_NAME* name = X509_get_subject_name(certificate.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("validity"), -1, -1,
                             0);
  // Issuer equals subject, as a self-signed certificate needs; the name is copied.
  X509_set_issuer_name(certificate.get(), name);
  // Signing comes last because the signature covers the fields set above; a later change to one of
  // them would invalidate it.
  X509_sign(certificate.get(), key.get(), EVP_sha256());
  IssuedCertificate issued{std::move(certificate), std::move(key)};
  return issued.Der();
}

struct VerdictCase {
  const char* name;
  std::vector<uint8_t> der;
  bool accepted;
};

class CertificatePolicyVerdict : public ::testing::TestWithParam<VerdictCase> {};

TEST_P(CertificatePolicyVerdict, ChecksTheServerCertificateOnTop) {
  NetWorkCertificateHandler handler;
  Engine::CertificateHandler& hook = handler;  // the engine calls it through its base
  EXPECT_EQ(hook.ValidateCertificate(GetParam().der), GetParam().accepted);
}

// Works on its own copy. The certificate in front still parses, so the row using this is refused
// only if the check notices that bytes are left over.
std::vector<uint8_t> WithTrailingByte(std::vector<uint8_t> der) {
  der.push_back(0);
  return der;
}

// The certificates are made when the parameters are registered, before the tests run, so the hour
// of margin must outlast the run. The two accepted rows need no CA bundle: the hook alone does not
// judge the issuer, and the connection tests below cover trust and host name.
INSTANTIATE_TEST_SUITE_P(
    Cases, CertificatePolicyVerdict,
    ::testing::Values(VerdictCase{"ValidNow", SelfSignedDer(-3600, 3600), true},
                      VerdictCase{"IssuedByTheTestAuthority",
                                  TestCertificateAuthority().IssueServer("IP:127.0.0.1").Der(), true},
                      VerdictCase{"Expired", SelfSignedDer(-7200, -3600), false},
                      VerdictCase{"NotYetValid", SelfSignedDer(3600, 7200), false},
                      VerdictCase{"NotACertificate", {0x30, 0x03, 0x02, 0x01, 0x05}, false},
                      VerdictCase{"Empty", {}, false},
                      VerdictCase{"BytesAfterTheCertificate", WithTrailingByte(SelfSignedDer(-3600, 3600)), false}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Over real connections ----------------------------------------------------

class CertificatePolicyHttps : public Engine::Testing::WebTest {
 protected:
  void Serve(const std::string& subjectAltNames) {
    server = std::make_unique<LoopbackServer>(authority.IssueServer(subjectAltNames));
    // The route is registered before Start, so it exists when the first request arrives.
    server->server().Get("/hello", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("secure hello", "text/plain");
    });
    server->Start();
  }
  // Call this before Load. The bundle lives in the fixture's folder, and the WebTest destructor
  // restores the settings and removes that folder.
  void TrustTheTestAuthority() {
    Engine::WriteFileAtomically(folder / "ca.pem", authority.root().Pem());
    UseCaBundle(folder / "ca.pem");
  }
  Testing::Calls Load(const std::string& host = "127.0.0.1") {
    Testing::Calls calls;
    // Both callbacks point at the local record, so the request has to finish before Load returns;
    // the frame loop below also drives it forward.
    Network::SharedNetwork().Load(server->Url("/hello", host), calls.Bytes(), calls.Fail());
    EXPECT_TRUE(Testing::StepUntil([&] { return calls.any(); }));
    return calls;
  }

  TestCertificateAuthority authority;
  // Declared after the authority, so it is destroyed first.
  std::unique_ptr<LoopbackServer> server;
};

TEST_F(CertificatePolicyHttps, ATrustedServerForTheHostIsAccepted) {
  Serve("IP:127.0.0.1,DNS:localhost");
  TrustTheTestAuthority();
  // Each host matches a different entry of the certificate: the address its IP entry, the name its
  // DNS entry.
  for (const char* host : {"127.0.0.1", "localhost"}) {
    const Testing::Calls calls = Load(host);
    ASSERT_EQ(calls.bytes.size(), 1u) << host << ": " << (calls.errors.empty() ? "" : calls.errors[0]);
    EXPECT_EQ(std::string(calls.bytes[0].begin(), calls.bytes[0].end()), "secure hello");
  }
}

TEST_F(CertificatePolicyHttps, AnUntrustedServerIsRefusedOnTheFailurePath) {
  Serve("IP:127.0.0.1");  // the test authority is not in the system store
  const Testing::Calls calls = Load();
  EXPECT_TRUE(calls.bytes.empty());
  ASSERT_EQ(calls.errors.size(), 1u);
  EXPECT_THAT(calls.errors[0], HasSubstr("certificate"));
  // The text given to the failure callback must also appear in exactly one warning, behind this
  // prefix.
  EXPECT_EQ(log.Count(Engine::LogLevel::Warning, "---> Error! " + calls.errors[0]), 1) << log.Text();
}

TEST_F(CertificatePolicyHttps, ACertificateForAnotherHostIsRefused) {
  Serve("DNS:elsewhere.example");
  // With the issuer trusted, the host name is the only thing left to refuse: the certificate names
  // elsewhere.example, but Load connects to 127.0.0.1.
  TrustTheTestAuthority();
  const Testing::Calls calls = Load();
  EXPECT_TRUE(calls.bytes.empty());
  EXPECT_EQ(calls.errors.size(), 1u);
}

}  // namespace
}  // namespace Velmora
