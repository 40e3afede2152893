// HTTPS against real loopback servers whose certificates a test authority
// issues at test time: trusted roots, host names and certificate handlers.
#include "engine/web/CertificateHandler.h"

#include <gmock/gmock.h>

#include "engine/platform/FileSystem.h"
#include "engine/web/WebRequest.h"
#include "tests/engine/web/LoopbackServer.h"
#include "tests/engine/web/WebTest.h"

namespace Engine::Testing {
namespace {

using ::testing::HasSubstr;
using Result = WebRequestResult;

// A handler that throws is kept apart from one that returns false: both must end the request as a
// ConnectionError, but only the thrown text has to appear in the error and the log.
enum class Verdict { Accept, Reject, Throw };

// Doubles as a probe: `seen` gets one copy of the certificate per call, so its size tells how
// often a request consulted the handler.
class RecordingHandler : public CertificateHandler {
 public:
  explicit RecordingHandler(Verdict verdict) : verdict_(verdict) {}
  bool ValidateCertificate(std::span<const uint8_t> der) override {
    // Copied before the verdict, because the span is only known to hold during the call and a
    // throwing handler must still count as asked; HandlerThrows expects one entry.
    seen.emplace_back(der.begin(), der.end());
    if (verdict_ == Verdict::Throw) throw std::runtime_error("pin list unreadable");
    return verdict_ == Verdict::Accept;
  }
  std::vector<std::vector<uint8_t>> seen;

 private:
  Verdict verdict_;
};

class HttpsTest : public WebTest {
 protected:
  // Serves "/hello" over HTTPS with a certificate for `subjectAltNames`.
  void Serve(const std::string& subjectAltNames = "IP:127.0.0.1,DNS:localhost",
             size_t keepAliveRequests = 1) {
    identity = authority.IssueServer(subjectAltNames);
    server = std::make_unique<LoopbackServer>(identity);
    // LoopbackServer starts with one request per connection, so only a larger count needs setting.
    // It also brings a two second idle wait, which the other tests avoid.
    if (keepAliveRequests > 1) server->AllowKeepAlive(keepAliveRequests);
    server->server().Get("/hello", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("secure hello", "text/plain");
    });
    server->Start();
  }
  void TrustTheTestAuthority() {
    // Pem() holds the root's certificate without its key, which is all a client needs to check
    // signatures.
    WriteFileAtomically(folder / "ca.pem", authority.root().Pem());
    UseCaBundle(folder / "ca.pem");
  }
  std::shared_ptr<WebRequest> Fetch(const std::string& host = "127.0.0.1",
                                    std::shared_ptr<CertificateHandler> handler = nullptr) {
    // `host` changes only the name in the URL; the server stays bound to 127.0.0.1. That lets a
    // case ask for a name the certificate does or doesn't carry.
    auto request = WebRequest::Get(server->Url("/hello", host));
    request->certificateHandler = std::move(handler);
    request->Send();
    // EXPECT rather than ASSERT, since gtest's fatal assertions return without a value and can't
    // be used in a function that returns one.
    EXPECT_TRUE(WaitUntilDone(*request));
    return request;
  }

  TestCertificateAuthority authority;
  IssuedCertificate identity;
  // Declared after `identity`, so it is destroyed first: its thread is joined before the
  // certificate and key it was given by raw pointer are freed.
  std::unique_ptr<LoopbackServer> server;
};

struct TlsCase {
  const char* name;
  const char* subjectAltNames;
  const char* host;
  bool trustAuthority;
  std::optional<Verdict> handler;
  Result expected;
  size_t handlerCalls;
  const char* errorFragment;
};

class HttpsCaseTest : public HttpsTest, public ::testing::WithParamInterface<TlsCase> {};

// With a handler that accepts and no trusted root, the expected outcome is still ConnectionError
// with zero calls: a handler can narrow what the default checks allow, but can't rescue a
// certificate they refused.
TEST_P(HttpsCaseTest, DefaultChecksRunFirstThenTheHandlerDecides) {
  const TlsCase& tls = GetParam();
  Serve(tls.subjectAltNames);
  if (tls.trustAuthority) TrustTheTestAuthority();
  auto handler = tls.handler ? std::make_shared<RecordingHandler>(*tls.handler) : nullptr;

  auto request = Fetch(tls.host, handler);
  EXPECT_EQ(request->result(), tls.expected) << request->error();
  EXPECT_THAT(request->error(), HasSubstr(tls.errorFragment));
  if (tls.expected == Result::Success) {
    EXPECT_EQ(request->text(), "secure hello");
  }
  if (handler) {
    // Fatal, because the lines below index `seen[0]`.
    ASSERT_EQ(handler->seen.size(), tls.handlerCalls);
    if (tls.handlerCalls > 0) {
      EXPECT_EQ(handler->seen[0], identity.Der());  // the leaf, as DER
    }
  }
}

constexpr const char* kBothNames = "IP:127.0.0.1,DNS:localhost";
// Fits both the false and the throwing verdict, as the throwing one only appends ", which threw: "
// and the exception's text.
constexpr const char* kRejected = "rejected by the request's certificate handler";

// The last argument turns each case's name into the test's name, so names must be unique and made
// of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, HttpsCaseTest,
    ::testing::Values(
        TlsCase{"TrustedRoot", kBothNames, "127.0.0.1", true, {}, Result::Success, 0, ""},
        TlsCase{"TrustedRootByHostName", kBothNames, "localhost", true, {}, Result::Success, 0, ""},
        TlsCase{"HandlerAccepts", kBothNames, "127.0.0.1", true, Verdict::Accept, Result::Success, 1, ""},
        TlsCase{"HandlerAcceptsByHostName", kBothNames, "localhost", true, Verdict::Accept,
                Result::Success, 1, ""},
        TlsCase{"HandlerRejects", kBothNames, "127.0.0.1", true, Verdict::Reject,
                Result::ConnectionError, 1, kRejected},
        TlsCase{"HandlerThrows", kBothNames, "127.0.0.1", true, Verdict::Throw,
                Result::ConnectionError, 1, kRejected},
        TlsCase{"UntrustedWithoutCaBundle", kBothNames, "127.0.0.1", false, {},
                Result::ConnectionError, 0, "certificate"},
        TlsCase{"UntrustedIsNeverShownToTheHandler", kBothNames, "127.0.0.1", false, Verdict::Accept,
                Result::ConnectionError, 0, "certificate"},
        TlsCase{"WrongHostName", "DNS:elsewhere.example", "127.0.0.1", true, {},
                Result::ConnectionError, 0, ""},
        TlsCase{"WrongHostNameIsNeverShownToTheHandler", "DNS:elsewhere.example", "127.0.0.1", true,
                Verdict::Accept, Result::ConnectionError, 0, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HttpsTest, AThrowingHandlerIsLoggedAndEndsTheRequestWithItsText) {
  Serve();
  TrustTheTestAuthority();
  auto request = Fetch("127.0.0.1", std::make_shared<RecordingHandler>(Verdict::Throw));
  EXPECT_EQ(request->result(), Result::ConnectionError);
  EXPECT_EQ(request->error(),
            "The server certificate was rejected by the request's certificate handler, which threw: "
            "pin list unreadable");
  EXPECT_EQ(log.Count(LogLevel::Error, "pin list unreadable"), 1) << log.Text();
}

TEST_F(HttpsTest, TheHandlerIsAskedOnEveryConnection) {
  // A request without a handler leaves a verified connection open; a request
  // with one must not ride on it, and must not leave its own for others.
  Serve("IP:127.0.0.1", /*keepAliveRequests=*/2);
  TrustTheTestAuthority();
  auto handler = std::make_shared<RecordingHandler>(Verdict::Accept);
  EXPECT_EQ(Fetch()->result(), Result::Success);
  EXPECT_EQ(Fetch("127.0.0.1", handler)->result(), Result::Success);
  EXPECT_EQ(Fetch("127.0.0.1", handler)->result(), Result::Success);
  // Two requests carried the handler, so two entries. Had the second of them reused an open
  // connection, there would have been no new handshake and the count would stop at 1.
  EXPECT_EQ(handler->seen.size(), 2u);
  EXPECT_EQ(Fetch()->result(), Result::Success);  // the first connection's second request: closes it
}

TEST_F(HttpsTest, ARedirectIsCheckedAgainstItsOwnHost) {
  Serve("IP:127.0.0.1");
  const IssuedCertificate first = authority.IssueServer("DNS:localhost");
  LoopbackServer redirecting(first);
  const std::string target = server->Url("/hello");
  redirecting.server().Get("/go", [&](const httplib::Request&, httplib::Response& response) {
    response.set_redirect(target);
  });
  redirecting.Start();
  TrustTheTestAuthority();

  auto handler = std::make_shared<RecordingHandler>(Verdict::Accept);
  // Url() uses the port that Start() bound, so a server has to be running before its address is
  // built.
  auto request = WebRequest::Get(redirecting.Url("/go", "localhost"));
  request->certificateHandler = handler;
  request->Send();
  ASSERT_TRUE(WaitUntilDone(*request));
  EXPECT_EQ(request->result(), Result::Success) << request->error();
  EXPECT_EQ(request->text(), "secure hello");
  ASSERT_EQ(handler->seen.size(), 2u);
  // Order matters here: the redirecting server's leaf comes first, then the leaf of the server it
  // points to.
  EXPECT_EQ(handler->seen[0], first.Der());
  EXPECT_EQ(handler->seen[1], identity.Der());
}

TEST_F(HttpsTest, AMissingCaBundleFileIsAConnectionError) {
  Serve();
  // Nothing writes this file, so the bundle can't be loaded and the request must fail with some
  // text, not fall back to success.
  UseCaBundle(folder / "absent.pem");
  auto request = Fetch();
  EXPECT_EQ(request->result(), Result::ConnectionError);
  EXPECT_FALSE(request->error().empty());
}

}  // namespace
}  // namespace Engine::Testing
