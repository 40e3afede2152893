// The dev update server, run in this process on a free loopback port and asked
// by the engine's own web requests, as the app's update flow asks it.
#include "tools/DevServer.h"

#include <netinet/in.h>
#include <openssl/pem.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <map>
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

// A bare TCP client: sends exactly what it is given and reads what comes back.
class RawClient {
 public:
  explicit RawClient(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~RawClient() { ::close(fd_); }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool connected() const { return connected_; }
  bool Send(const std::string& bytes) { return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size()); }
  // Everything until the server closes the connection (a minute at most, so a fault cannot hang the suite).
  std::string ReadToEnd() {
    std::string all;
    char buffer[4096];
    while (Readable(std::chrono::minutes(1))) {
      const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      all.append(buffer, size_t(got));
    }
    return all;
  }
  // What has arrived (after waiting for something for a minute at most).
  std::string ReadSome() {
    char buffer[4096];
    const ssize_t got = Readable(std::chrono::minutes(1)) ? ::recv(fd_, buffer, sizeof buffer, 0) : 0;
    return std::string(buffer, size_t(std::max<ssize_t>(got, 0)));
  }
  // Whether the server closed the connection, answering nothing, within `time`.
  bool ClosedSilentlyWithin(std::chrono::milliseconds time) {
    char byte;
    return Readable(time) && ::recv(fd_, &byte, 1, 0) <= 0;
  }
  // Whether the server closed the connection (or answered) within `time`.
  bool Readable(std::chrono::milliseconds time) {
    pollfd in{fd_, POLLIN, 0};
    return ::poll(&in, 1, int(time.count())) > 0;
  }

 private:
  int fd_;
  bool connected_ = false;
};

// An answer split into its status, headers (names as sent) and body.
struct RawAnswer {
  int status = 0;
  std::map<std::string, std::string> headers;
  std::string body;

  std::string Header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
  }
};

RawAnswer Split(const std::string& answer) {
  RawAnswer split;
  const size_t headEnd = answer.find("\r\n\r\n");
  if (headEnd == std::string::npos || answer.size() < 12) return split;
  split.status = std::stoi(answer.substr(9, 3));
  for (size_t at = answer.find("\r\n") + 2; at < headEnd;) {
    const size_t end = answer.find("\r\n", at);
    const std::string line = answer.substr(at, end - at);
    split.headers[line.substr(0, line.find(':'))] = line.substr(line.find(':') + 2);
    at = end + 2;
  }
  split.body = answer.substr(headEnd + 4);
  return split;
}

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

  RawAnswer Ask(const std::string& request) {
    RawClient client(server->port());
    EXPECT_TRUE(client.connected() && client.Send(request));
    return Split(client.ReadToEnd());
  }
  std::string LogText() {
    std::lock_guard lock(linesMutex_);
    std::string text;
    for (const auto& line : lines_) text += line + "\n";
    return text;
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

TEST_F(DevServerTest, RangesAreAnsweredAsNginxAnswersThem) {
  const std::string bytes(data.begin(), data.end());
  const std::string size = std::to_string(data.size());
  const RawAnswer plain = Ask("GET /game%20files/a.dat HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  const std::string etag = plain.Header("ETag"), lastModified = plain.Header("Last-Modified");
  ASSERT_TRUE(etag.starts_with("\"") && etag.ends_with("\"") && etag.size() > 2) << etag;  // strong
  ASSERT_TRUE(lastModified.ends_with(" GMT")) << lastModified;
  struct Case {
    std::string range;  // the Range header; more headers after a "\r\n"
    int status;
    std::string contentRange;  // "" for none
    size_t start, length;      // the body: these bytes of the file (206 and 200)
  } cases[] = {
      {"bytes=0-9", 206, "bytes 0-9/" + size, 0, 10},
      {"bytes=199990-", 206, "bytes 199990-199999/" + size, 199990, 10},
      {"bytes=-5", 206, "bytes 199995-199999/" + size, 199995, 5},
      {"bytes=199995-300000", 206, "bytes 199995-199999/" + size, 199995, 5},  // cut at the end
      {"Bytes= 3 - 4", 206, "bytes 3-4/" + size, 3, 2},
      {"bytes=-300000", 206, "bytes 0-199999/" + size, 0, data.size()},
      {"bytes=200000-", 416, "bytes */" + size, 0, 0},
      {"bytes=5-3", 416, "bytes */" + size, 0, 0},
      {"bytes=abc", 416, "bytes */" + size, 0, 0},
      {"bytes=99999999999999999999-", 416, "bytes */" + size, 0, 0},
      {"items=0-9", 200, "", 0, data.size()},                  // another unit: ignored
      {"bytes=0-199999,0-9", 200, "", 0, data.size()},         // more than the file: ignored
      {"bytes=0-9\r\nIf-Range: \"x\"", 200, "", 0, data.size()},  // no validator matches
      {"bytes=0-9\r\nIf-Range: " + etag, 206, "bytes 0-9/" + size, 0, 10},
      {"bytes=0-9\r\nIf-Range: " + lastModified, 206, "bytes 0-9/" + size, 0, 10},
      {"bytes=0-9\r\nIf-Range: W/" + etag, 200, "", 0, data.size()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.range);
    const RawAnswer answer =
        Ask("GET /game%20files/a.dat HTTP/1.1\r\nHost: x\r\nRange: " + c.range + "\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(answer.Header("Content-Range"), c.contentRange);
    EXPECT_EQ(answer.Header("Content-Length"), std::to_string(answer.body.size()));
    EXPECT_TRUE(c.status == 416 || answer.body == bytes.substr(c.start, c.length)) << answer.body.size() << " bytes";
    EXPECT_EQ(answer.Header("Accept-Ranges"), c.status == 416 ? "" : "bytes");
  }

  // A file written anew is another file: the old ETag no longer gets a range.
  std::filesystem::last_write_time(release / "files" / "a.dat",
                                    std::filesystem::last_write_time(release / "files" / "a.dat") +
                                        std::chrono::seconds(5));
  const RawAnswer changed = Ask("GET /game%20files/a.dat HTTP/1.1\r\nRange: bytes=0-9\r\nIf-Range: " + etag +
                                "\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(changed.status, 200);
  EXPECT_NE(changed.Header("ETag"), etag);

  // Several ranges: one multipart/byteranges answer, the parts in the order asked.
  const RawAnswer multi =
      Ask("GET /game%20files/a.dat HTTP/1.1\r\nRange: bytes=100-102,0-1\r\nConnection: close\r\n\r\n");
  ASSERT_EQ(multi.status, 206);
  const std::string type = multi.Header("Content-Type");
  ASSERT_TRUE(type.starts_with("multipart/byteranges; boundary=")) << type;
  const std::string boundary = type.substr(type.find('=') + 1);
  auto part = [&](size_t first, size_t last) {
    return "\r\n--" + boundary + "\r\nContent-Type: application/octet-stream\r\nContent-Range: bytes " +
           std::to_string(first) + "-" + std::to_string(last) + "/" + size + "\r\n\r\n" +
           bytes.substr(first, last - first + 1);
  };
  EXPECT_TRUE(multi.body == part(100, 102) + part(0, 1) + "\r\n--" + boundary + "--\r\n");
  EXPECT_EQ(multi.Header("Content-Length"), std::to_string(multi.body.size()));

  // A HEAD answers the same head without the body.
  const RawAnswer head = Ask("HEAD /game%20files/a.dat HTTP/1.1\r\nRange: bytes=0-9\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(head.status, 206);
  EXPECT_EQ(head.Header("Content-Length"), "10");
  EXPECT_EQ(head.body, "");
}

TEST_F(DevServerTest, ControlCharactersInRequestsAreEscapedInTheLog) {
  const std::string form = "platform=Android&tag=_&ver=1.0.0%0AGET%20/forged%20200&ver_persistent=%1B%5B31m";
  EXPECT_EQ(Ask("POST /check/version HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                "Content-Length: " + std::to_string(form.size()) + "\r\nConnection: close\r\n\r\n" + form).status,
            200);
  EXPECT_EQ(Ask("GET /game%20files/a%0D%0Ab%1B.dat HTTP/1.1\r\nConnection: close\r\n\r\n").status, 404);
  EXPECT_TRUE(Logged("POST /check/version 200 " + std::to_string(kManifest.size()) +
                     " bytes (ver=1.0.0\\x0AGET /forged 200 ver_persistent=\\x1B[31m tag=_ platform=Android)"))
      << LogText();
  EXPECT_TRUE(Logged("GET /game files/a\\x0D\\x0Ab\\x1B.dat 404 33 bytes")) << LogText();
  EXPECT_EQ(LogText().find('\x1b'), std::string::npos);
}

TEST_F(DevServerTest, AClientThatWaitsFor100ContinueGetsIt) {
  const std::string form = "ver=1.0.0";
  RawClient client(server->port());
  ASSERT_TRUE(client.Send("POST /check/version HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: " +
                          std::to_string(form.size()) + "\r\nConnection: close\r\n\r\n"));
  EXPECT_EQ(client.ReadSome(), "HTTP/1.1 100 Continue\r\n\r\n");
  ASSERT_TRUE(client.Send(form));
  const RawAnswer answer = Split(client.ReadToEnd());
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, kManifest);
}

// Clients that connect and send nothing, or trickle a request byte by byte, are
// cut off after requestTime; meanwhile the others wait their turn and are served.
TEST_F(DevServerTest, SilentAndTricklingClientsAreCutOff) {
  auto slow = Start({.requestTime = std::chrono::milliseconds(300), .workers = 2, .queued = 4});
  ASSERT_TRUE(slow);
  RawClient silent(slow->port()), trickling(slow->port());
  ASSERT_TRUE(silent.connected() && trickling.connected());
  auto trickle = std::async(std::launch::async, [&] {
    // A byte every 20 ms, far within any per-read wait, for a minute at most.
    for (int i = 0; i < 3000; ++i) {
      if (!trickling.Send("X")) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  });
  RawClient asking(slow->port());
  ASSERT_TRUE(asking.Send("GET /game%20files/a.dat.des HTTP/1.1\r\nConnection: close\r\n\r\n"));
  const RawAnswer answer = Split(asking.ReadToEnd());
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, std::string(describe.begin(), describe.end()));
  EXPECT_TRUE(silent.ReadToEnd().empty());  // closed without an answer
  EXPECT_TRUE(trickle.get()) << "the trickling client was never cut off";
}

TEST_F(DevServerTest, ConnectionsPastTheQueueAreClosedAtOnce) {
  auto busy = Start({.requestTime = std::chrono::hours(1), .workers = 1, .queued = 1});
  ASSERT_TRUE(busy);
  std::vector<std::unique_ptr<RawClient>> clients;
  for (int i = 0; i < 6; ++i) clients.push_back(std::make_unique<RawClient>(busy->port()));
  // One is served and one waits (or, while the worker has yet to take the first, only one waits).
  EXPECT_TRUE(Logged("velmora serve: every worker is busy and 1 connections wait; one more was closed")) << LogText();
  int closed = 0;
  for (auto& client : clients)
    closed += client->Readable(std::chrono::milliseconds(200)) && client->ReadToEnd().empty();
  EXPECT_GE(closed, 4);
  EXPECT_LE(closed, 5);
}

TEST_F(DevServerTest, StopDoesNotWaitForClients) {
  auto patient = Start({.requestTime = std::chrono::hours(1), .idleTime = std::chrono::hours(1), .workers = 2});
  ASSERT_TRUE(patient);
  std::vector<std::unique_ptr<RawClient>> clients;
  for (int i = 0; i < 4; ++i) clients.push_back(std::make_unique<RawClient>(patient->port()));  // 2 served, 2 queued
  clients[0]->Send("GET /game%20files/a.dat HTTP/1.1\r\n");  // half a request
  auto stopped = std::async(std::launch::async, [&] { patient->Stop(); });
  ASSERT_EQ(stopped.wait_for(std::chrono::minutes(1)), std::future_status::ready) << "Stop waited for its clients";
  // Served, queued and not yet accepted alike: each is closed, none left waiting.
  for (auto& client : clients) EXPECT_TRUE(client->ClosedSilentlyWithin(std::chrono::seconds(30)));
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
