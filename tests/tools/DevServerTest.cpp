// The dev update server, run in this process on a free loopback port and asked
// by the engine's own web requests, as the app's update flow asks it.
#include "tools/DevServer.h"

#include <openssl/pem.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "engine/platform/FileSystem.h"
#include "tests/engine/web/TestCertificates.h"
#include "tests/engine/web/WebTest.h"
#include "tools/ReleaseSigner.h"
#include "update/ReleaseSignature.h"

namespace Velmora::Tools {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using Engine::WebRequest;
using Engine::WebRequestResult;

Bytes Noise(size_t size) {  // every byte value, in an order that repeats rarely
  Bytes bytes(size);
  uint32_t state = 7;
  for (auto& byte : bytes) byte = static_cast<uint8_t>((state = state * 1103515245u + 12345u) >> 16);
  return bytes;
}

const std::string kManifest = R"({
  "version": "1.0.1",
  "list": [{"file": "a.dat", "size": 200000, "ver": "1.0.1", "remote": false}],
  "downloadRoot": "https://cdn.example/game%20files/",
  "updateURL": "https://updates.example/check/version?channel=beta",
  "tag": "_"
}
)";

// The form the update flow posts, field for field.
const Engine::FormFields kVersionQuery = {
    {"platform", "Android"}, {"tag", "_"},     {"ver", "1.0.0"},       {"ver_persistent", "1.0.0"},
    {"lang", "English"},     {"device", ""},   {"device_id", ""},      {"device_name", ""},
    {"time", "1700000000"}};

class DevServerTest : public Engine::Testing::WebTest {
 protected:
  DevServerTest() {
    fs::create_directories(release / "files");
    Engine::WriteFileAtomically(release / "files" / "a.dat", data);
    Engine::WriteFileAtomically(release / "files" / "a.dat.des", describe);
    Engine::WriteFileAtomically(release / "secret.txt", "outside the download root");
    fs::create_symlink(release / "secret.txt", release / "files" / "outside");
    Engine::WriteFileAtomically(release / "remote.json", kManifest);
    Engine::WriteFileAtomically(release / "remote.json.sig", signer.Sign(Bytes(kManifest.begin(), kManifest.end())) + "\n");
    server = Start({});
  }

  std::unique_ptr<DevServer> Start(DevServerOptions options, std::string* error = nullptr) {
    if (options.release.empty()) options.release = release;
    options.log = [this](const std::string& line) {
      std::lock_guard lock(linesMutex_);
      lines_.push_back(line);
    };
    std::string reason;
    auto started = DevServer::Start(std::move(options), reason);
    if (error) *error = reason;
    else EXPECT_TRUE(started) << reason;
    return started;
  }

  std::string At(const std::string& path) const { return server->url().substr(0, server->url().size() - 1) + path; }

  static std::shared_ptr<WebRequest> Run(std::shared_ptr<WebRequest> request) {
    // An idle kept-alive connection would hold up each test's Stop by a second.
    request->SetRequestHeader("Connection", "close");
    request->Send();
    EXPECT_TRUE(WaitUntilDone(*request)) << request->url();
    return request;
  }
  std::shared_ptr<WebRequest> Query(const std::string& path = "/check/version") {
    return Run(WebRequest::PostForm(At(path), kVersionQuery));
  }

  // The server logs a request after answering it, so the line may come a frame later.
  bool Logged(const std::string& line) {
    return StepUntil([&] {
      std::lock_guard lock(linesMutex_);
      return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
    });
  }

  static ReleaseSigner NewSigner() {
    std::string error;
    return *ReleaseSigner::Generate(error);
  }

  const fs::path release = folder / "release";
  const Bytes data = Noise(200000);  // several of the server's chunks
  const Bytes describe = Noise(37);
  const ReleaseSigner signer = NewSigner();
  std::unique_ptr<DevServer> server;

 private:
  std::mutex linesMutex_;
  std::vector<std::string> lines_;
};

TEST_F(DevServerTest, TheVersionQueryAnswersTheSignedManifestByteForByte) {
  // The paths are those of the manifest's own URLs.
  EXPECT_EQ(server->QueryUrl(), At("/check/version"));
  EXPECT_EQ(server->DownloadUrl(), At("/game files/"));

  auto answer = Query("/check/version?channel=beta");
  ASSERT_EQ(answer->result(), WebRequestResult::Success) << answer->error();
  EXPECT_EQ(answer->text(), kManifest);
  EXPECT_EQ(answer->GetResponseHeader("Content-Type"), "application/json");
  const auto signature = answer->GetResponseHeader(App::kReleaseSignatureHeader);
  ASSERT_TRUE(signature);
  EXPECT_TRUE(App::VerifyReleaseSignature(answer->bytes(), *signature, signer.PublicKeyPem()));
  EXPECT_TRUE(Logged("POST /check/version 200 " + std::to_string(kManifest.size()) +
                     " bytes (ver=1.0.0 ver_persistent=1.0.0 tag=_ platform=Android)"));

  fs::remove(release / "remote.json.sig");
  auto unsigned_ = Query();
  ASSERT_EQ(unsigned_->result(), WebRequestResult::Success) << unsigned_->error();
  EXPECT_EQ(unsigned_->text(), kManifest);
  EXPECT_FALSE(unsigned_->GetResponseHeader(App::kReleaseSignatureHeader));
}

TEST_F(DevServerTest, FilesDownloadWithTheirExactBytes) {
  for (const auto& [name, bytes] : {std::pair{"a.dat", data}, std::pair{"a.dat.des", describe}}) {
    SCOPED_TRACE(name);
    auto file = Run(WebRequest::Get(At("/game%20files/") + name));
    ASSERT_EQ(file->result(), WebRequestResult::Success) << file->error();
    EXPECT_EQ(Bytes(file->bytes().begin(), file->bytes().end()), bytes);
    EXPECT_EQ(file->GetResponseHeader("Content-Length"), std::to_string(bytes.size()));
    EXPECT_TRUE(Logged("GET /game files/" + std::string(name) + " 200 " + std::to_string(bytes.size()) + " bytes"));
  }
}

TEST_F(DevServerTest, NothingOutsideTheDownloadRootIsServed) {
  struct Case {
    std::string method, path;  // the path as sent, percent-encoded
    long status;
  } cases[] = {
      {"GET", "/game%20files/%2e%2e/remote.json", 403},   // a ".." that only the server decodes
      {"GET", "/game%20files/..%2fsecret.txt", 403},
      {"GET", "/game%20files/%2e/a.dat", 403},
      {"GET", "/game%20files/a.dat%00.txt", 403},
      {"GET", "/game%20files/outside", 403},             // a link out of files/
      {"GET", "/game%20files/missing.dat", 404},
      {"GET", "/game%20files/", 404},
      {"GET", "/game%20files//a.dat", 404},
      {"GET", "/remote.json", 404},
      {"GET", "/files/a.dat", 404},                       // the default root, which the manifest replaces
      {"POST", "/version", 404},                          // likewise the default query path
      {"POST", "/game%20files/a.dat", 404},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + c.path);
    auto request = Run(c.method == "GET" ? WebRequest::Get(At(c.path)) : WebRequest::PostForm(At(c.path), kVersionQuery));
    EXPECT_EQ(request->result(), WebRequestResult::ProtocolError);
    EXPECT_EQ(request->responseCode(), c.status);
    EXPECT_EQ(request->text().find("outside the download root"), std::string_view::npos);
    EXPECT_EQ(request->text().find("\"version\""), std::string_view::npos);
  }
}

TEST_F(DevServerTest, TheFolderIsReadAnewForEveryRequest) {
  // Packed again with another download root: served at once.
  const std::string next = R"({"version": "1.0.2", "list": [], "downloadRoot": "http://127.0.0.1/v2/"})";
  Engine::WriteFileAtomically(release / "remote.json", next);
  auto answer = Query("/version");  // no updateURL: the default path
  ASSERT_EQ(answer->result(), WebRequestResult::Success) << answer->error();
  EXPECT_EQ(answer->text(), next);
  EXPECT_EQ(Run(WebRequest::Get(At("/v2/a.dat")))->responseCode(), 200);

  // Between a pack's removal of remote.json and its new one, the query finds nothing.
  fs::remove(release / "remote.json");
  EXPECT_EQ(Query("/version")->responseCode(), 404);
  EXPECT_EQ(Run(WebRequest::Get(At("/files/a.dat")))->responseCode(), 200);
}

TEST_F(DevServerTest, ServesHttpsWithTheGivenCertificate) {
  Engine::Testing::TestCertificateAuthority authority;
  const auto identity = authority.IssueServer("IP:127.0.0.1");
  Engine::WriteFileAtomically(folder / "server.pem", identity.Pem());
  BIO* bio = BIO_new_file((folder / "server.key").c_str(), "w");
  PEM_write_bio_PrivateKey(bio, identity.key.get(), nullptr, nullptr, 0, nullptr, nullptr);
  BIO_free(bio);
  Engine::WriteFileAtomically(folder / "ca.pem", authority.root().Pem());
  UseCaBundle(folder / "ca.pem");

  auto secure = Start({.certificate = folder / "server.pem", .key = folder / "server.key"});
  ASSERT_TRUE(secure);
  ASSERT_TRUE(secure->url().starts_with("https://127.0.0.1:")) << secure->url();
  auto answer = Run(WebRequest::PostForm(secure->url() + "check/version", kVersionQuery));
  ASSERT_EQ(answer->result(), WebRequestResult::Success) << answer->error();
  EXPECT_EQ(answer->text(), kManifest);
  auto file = Run(WebRequest::Get(secure->url() + "game%20files/a.dat"));
  ASSERT_EQ(file->result(), WebRequestResult::Success) << file->error();
  EXPECT_EQ(file->downloadedBytes(), data.size());
}

TEST_F(DevServerTest, StartFailsWithAReason) {
  Engine::WriteFileAtomically(folder / "junk.pem", "not a certificate");
  struct Case {
    DevServerOptions options;
    std::string reason;
  } cases[] = {
      {{.release = folder / "none"}, "does not exist or is not a folder"},
      {{.certificate = folder / "junk.pem"}, "needs both a certificate (--cert) and its key (--key)"},
      {{.certificate = folder / "junk.pem", .key = folder / "junk.pem"}, "cannot serve HTTPS"},
      {{.certificate = folder / "none.pem", .key = folder / "junk.pem"}, "none.pem\" does not exist"},
      {{.port = server->port()}, "cannot listen on 127.0.0.1 port " + std::to_string(server->port())},
      {{.port = 70000}, "is not from 0 to 65535"},
      {{.host = "203.0.113.7"}, "cannot listen on 203.0.113.7"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.reason);
    std::string error;
    EXPECT_FALSE(Start(c.options, &error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace Velmora::Tools
