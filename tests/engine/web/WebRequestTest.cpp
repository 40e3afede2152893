// Web requests against a real loopback HTTP server, file: URLs, and the life of
// a request (one outcome, aborting, destroying in flight, routines, world resets).
#include "engine/web/WebRequest.h"

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <fstream>
#include <mutex>

#include "engine/assets/ImageDecoder.h"
#include "engine/platform/FileSystem.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/SceneObject.h"
#include "engine/web/WebService.h"
#include "tests/engine/web/LoopbackServer.h"
#include "tests/engine/web/WebTest.h"

namespace Engine::Testing {
namespace {

using ::testing::HasSubstr;
using Result = WebRequestResult;

constexpr size_t kKiB = 1024;
// 4 * 1024 * 1024 = 4194304 bytes, which the /big routes send in 64 pieces of 64 KiB.
constexpr size_t kBigBytes = 4 * 1024 * kKiB;
constexpr size_t kDropAfterBytes = 64 * kKiB;

// Byte i of the big and streamed bodies.
uint8_t PatternByte(size_t i) { return static_cast<uint8_t>((i * 31 + (i >> 12)) & 0xFF); }

// Taking an offset lets pieces made separately join into one body: Pattern(65536, n) continues
// where Pattern(0, 65536) ends. The `i >> 12` term keeps neighbouring 4 KiB blocks apart, with
// byte 0 being 0 and byte 4096 being 1; without it the bytes would repeat every 256 and a lost or
// doubled block could go unnoticed.
std::vector<uint8_t> Pattern(size_t offset, size_t count) {
  std::vector<uint8_t> bytes(count);
  for (size_t i = 0; i < count; ++i) bytes[i] = PatternByte(offset + i);
  return bytes;
}

std::vector<uint8_t> Sha256(std::span<const uint8_t> bytes) {
  std::vector<uint8_t> digest(32);
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr);
  return digest;
}

// The loop runs to the length EVP_Digest reports, not to the buffer's size, so the same code
// serves MD5 (16 bytes, 32 hex digits) and SHA-256 (32 bytes, 64 digits).
std::string HexDigest(std::span<const uint8_t> bytes, const EVP_MD* kind) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, kind, nullptr);
  std::string hex;
  for (unsigned int at = 0; at < length; ++at) hex += Format("{0:x2}", static_cast<int>(digest[at]));
  return hex;
}

// Any error, a file that doesn't exist yet included, counts as length 0, so a loop can poll a
// download's target before it has been created.
uint64_t FileLength(const std::filesystem::path& path) {
  std::error_code error;
  const uint64_t length = std::filesystem::file_size(path, error);
  return error ? 0 : length;
}

// A port on 127.0.0.1 that nothing listens on.
int ClosedPort() {
  const int socketFd = ::socket(AF_INET, SOCK_STREAM, 0);
  // Zeroed, so the port is 0 and bind picks a free one; getsockname then reads back which. The
  // socket never listens and is closed, so connecting to that port is refused.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  ::bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  ::getsockname(socketFd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(socketFd);
  // The kernel stores the port in network byte order.
  return ntohs(address.sin_port);
}

std::shared_ptr<Texture2D> SmallImage() {
  auto texture = Texture2D::Create(3, 2, TextureFormat::RGBA32);
  std::vector<Color32> pixels;
  // Red climbs 0, 40, up to 200 while green falls from 255 to 55, so no two of the six pixels are
  // alike and a flipped or reordered decode shows.
  for (uint8_t i = 0; i < 6; ++i) pixels.push_back(Color32{uint8_t(40 * i), uint8_t(255 - 40 * i), 7, 255});
  texture->SetPixels32(pixels);
  return texture;
}

// Each test gets its own server, whose route handlers run on the server's threads while the test
// steps frames on its own. What the two sides tell each other goes through the three flags,
// guarded by one mutex and announced on one condition variable.
class WebRequestTest : public WebTest {
 protected:
  WebRequestTest() {
    auto& routes = http.server();
    routes.Get("/hello", [](const httplib::Request&, httplib::Response& response) {
      response.set_header("X-Served-By", "loopback");
      response.set_content("Hello, Velmora", "text/plain");
    });
    routes.Get("/redirect", [](const httplib::Request&, httplib::Response& response) {
      response.set_redirect("/hello");
    });
    routes.Post("/echo", [](const httplib::Request& request, httplib::Response& response) {
      response.set_header("X-Echo-Content-Type", request.get_header_value("Content-Type"));
      response.set_header("X-Echo-Token", request.get_header_value("X-Token"));
      // Reports whether a header named Injected came in at all, so a line break smuggled into
      // another header's value would be visible to the test.
      response.set_header("X-Echo-Injected", request.has_header("Injected") ? "yes" : "no");
      response.set_content(request.body, "application/octet-stream");
    });
    routes.Post("/form", [](const httplib::Request& request, httplib::Response& response) {
      std::string fields;
      for (const auto& [name, value] : request.params) fields += name + "=" + value + "\n";
      response.set_content(fields, "text/plain");
    });
    routes.Post("/multipart", [](const httplib::Request& request, httplib::Response& response) {
      std::string parts;
      for (const auto& [key, part] : request.files) {
        parts += part.name + "|" + part.filename + "|" + part.content_type + "|" + part.content + "\n";
      }
      response.set_content(parts, "text/plain");
    });
    routes.Get(R"(/status/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
      response.status = std::stoi(request.matches[1]);
      response.set_content("status body", "text/plain");
    });
    routes.Get("/stall", [this](const httplib::Request&, httplib::Response& response) {
      std::unique_lock lock(stallMutex_);
      // Holds the answer until the fixture releases it; the 30 second limit keeps a stalled
      // handler from blocking the server's shutdown for good.
      stallReleased_.wait_for(lock, std::chrono::seconds(30), [this] { return released_; });
      response.set_content("late", "text/plain");
    });
    routes.Get("/drop", [](const httplib::Request&, httplib::Response& response) {
      // Announces 1 MiB, sends 64 KiB, then closes the connection.
      response.set_content_provider(1024 * kKiB, "application/octet-stream",
                                    [](size_t offset, size_t, httplib::DataSink& sink) {
                                      // The first call, at offset 0, sends 65536 bytes. The
                                      // second, at offset 65536, returns false, which makes
                                      // httplib give up with 983040 announced bytes still unsent.
                                      if (offset >= kDropAfterBytes) return false;
                                      const auto chunk = Pattern(offset, kDropAfterBytes);
                                      sink.write(reinterpret_cast<const char*>(chunk.data()), chunk.size());
                                      return true;
                                    });
    });
    routes.Get("/big", [](const httplib::Request&, httplib::Response& response) {
      response.set_content_provider(kBigBytes, "application/octet-stream",
                                    [](size_t offset, size_t length, httplib::DataSink& sink) {
                                      // `length` is what remains of the body, so the minimum caps
                                      // a piece at 64 KiB and keeps the last one from running past
                                      // the end.
                                      const auto chunk = Pattern(offset, std::min<size_t>(length, 64 * kKiB));
                                      sink.write(reinterpret_cast<const char*>(chunk.data()), chunk.size());
                                      return true;
                                    });
    });
    routes.Get("/big-watched", [this](const httplib::Request&, httplib::Response& response) {
      // Noted before any body is sent, so the flag says that the request is on the wire, not that
      // an answer has been received.
      Note(arrived_);
      response.set_content_provider(
          kBigBytes, "application/octet-stream",
          [](size_t offset, size_t length, httplib::DataSink& sink) {
            const auto chunk = Pattern(offset, std::min<size_t>(length, 64 * kKiB));
            sink.write(reinterpret_cast<const char*>(chunk.data()), chunk.size());
            return true;
          },
          [this](bool success) {
            // httplib calls this when it is finished with the provider; `success` is false for a
            // transfer that broke off, which must not count as delivered.
            if (success) Note(delivered_);
          });
    });
    routes.Get("/stream", [](const httplib::Request&, httplib::Response& response) {
      // Chunked, so of unknown length, and endless until the client goes away.
      response.set_chunked_content_provider("application/octet-stream",
                                            [](size_t offset, httplib::DataSink& sink) {
                                              const auto chunk = Pattern(offset, 16 * kKiB);
                                              // The write fails once the client is gone, which
                                              // ends the stream. The second condition stops it at
                                              // 256 MiB should a client never leave.
                                              return sink.write(reinterpret_cast<const char*>(chunk.data()),
                                                                chunk.size()) &&
                                                     offset < (256u << 20);
                                            });
    });
    // The PNG is encoded once, when the route is added, and kept in the handler.
    routes.Get("/image.png", [png = EncodeToPNG(*SmallImage())](const httplib::Request&,
                                                               httplib::Response& response) {
      response.set_content(std::string(png.begin(), png.end()), "image/png");
    });
    http.Start();
  }

  ~WebRequestTest() override {
    // Must come before Stop(), which joins the server's thread: a /stall handler still waiting
    // would hold that up for as long as 30 seconds.
    ReleaseStalledAnswers();
    http.Stop();
  }

  void ReleaseStalledAnswers() {
    {
      // The flag changes under the mutex so that a handler between testing it and going to sleep
      // can't miss the wake-up. It is never cleared, so later /stall requests are answered at
      // once.
      std::lock_guard lock(stallMutex_);
      released_ = true;
    }
    stallReleased_.notify_all();
  }

  std::shared_ptr<WebRequest> Sent(std::shared_ptr<WebRequest> request) {
    request->Send();
    return request;
  }

  // Whether the server got a /big-watched request, and sent its whole body, within
  // a generous wait of real time (no frame is stepped meanwhile).
  bool BigRequestArrives() { return Awaits(arrived_); }
  bool BigBodyIsTaken() { return Awaits(delivered_); }

 private:
  void Note(bool& flag) {
    {
      std::lock_guard lock(stallMutex_);
      flag = true;
    }
    // All waiters share this condition variable, so all are woken and each tests its own flag
    // again.
    stallReleased_.notify_all();
  }
  // The flag is passed by reference so that it is read afresh, under the lock, at each wake-up.
  // Returns false after 20 seconds. Flags are never reset, so only the first /big-watched request
  // of a test can be waited for.
  bool Awaits(const bool& flag) {
    std::unique_lock lock(stallMutex_);
    return stallReleased_.wait_for(lock, std::chrono::seconds(20), [&] { return flag; });
  }

  std::mutex stallMutex_;
  std::condition_variable stallReleased_;
  bool released_ = false;
  bool arrived_ = false;
  bool delivered_ = false;

 protected:
  // Declared after the mutex, the condition variable and the flags, so it is destroyed before
  // them; its handlers use them until the server has stopped.
  LoopbackServer http;
};

// ------------------------------------------------------------------ bodies

TEST_F(WebRequestTest, GetKeepsTheBodyAndTheResponseHeaders) {
  auto request = Sent(WebRequest::Get(http.Url("/hello")));
  ASSERT_TRUE(WaitUntilDone(*request));
  EXPECT_EQ(request->result(), Result::Success) << request->error();
  EXPECT_EQ(request->responseCode(), 200);
  EXPECT_EQ(request->text(), "Hello, Velmora");
  EXPECT_EQ(request->error(), "");
  // "Hello, Velmora" is 14 characters; the response headers aren't counted.
  EXPECT_EQ(request->downloadedBytes(), 14u);
  EXPECT_EQ(request->downloadProgress(), 1.0f);
  // Names are matched without regard to case, as HTTP asks, and a header that didn't come is
  // nullopt, not an empty string.
  EXPECT_EQ(request->GetResponseHeader("x-served-by"), "loopback");
  EXPECT_EQ(request->GetResponseHeader("X-SERVED-BY"), "loopback");
  EXPECT_EQ(request->GetResponseHeader("X-Absent"), std::nullopt);
}

TEST_F(WebRequestTest, RedirectsAreFollowedAndOnlyTheLastResponseCounts) {
  auto request = Sent(WebRequest::Get(http.Url("/redirect")));
  ASSERT_TRUE(WaitUntilDone(*request));
  EXPECT_EQ(request->result(), Result::Success) << request->error();
  EXPECT_EQ(request->responseCode(), 200);
  EXPECT_EQ(request->text(), "Hello, Velmora");
  // Location belonged to the redirect itself, so finding it here would mean headers of an earlier
  // response had leaked into the last one.
  EXPECT_EQ(request->GetResponseHeader("Location"), std::nullopt);
  EXPECT_EQ(request->GetResponseHeader("X-Served-By"), "loopback");
}

TEST_F(WebRequestTest, PostSendsTheRawBodyAndTheHeaders) {
  // The zero bytes, one of them in front, would cut the body short if it were ever handled as a C
  // string; 0xFF is never valid in UTF-8.
  const std::vector<uint8_t> body = {0, 1, 2, 0xFF, 'a', 0, 'z'};
  auto request = WebRequest::Post(http.Url("/echo"), body, "application/x-velmora");
  request->SetRequestHeader("X-Token", "first");
  request->SetRequestHeader("x-token", "secret");  // same header, replaced
  request->Send();
  ASSERT_TRUE(WaitUntilDone(*request));
  EXPECT_EQ(request->result(), Result::Success) << request->error();
  EXPECT_EQ(std::vector<uint8_t>(request->bytes().begin(), request->bytes().end()), body);
  EXPECT_EQ(request->GetResponseHeader("X-Echo-Content-Type"), "application/x-velmora");
  EXPECT_EQ(request->GetResponseHeader("X-Echo-Token"), "secret");
  EXPECT_EQ(request->uploadedBytes(), body.size());
  EXPECT_EQ(request->uploadProgress(), 1.0f);
}

TEST_F(WebRequestTest, HeadersThatWouldBreakTheRequestAreRefused) {
  auto request = WebRequest::Post(http.Url("/echo"), std::string_view("x"), "text/plain");
  // Sent as it stands, the value would end its line and start a header of its own. Both bad
  // headers are dropped whole, each with one logged error, and the request still goes out without
  // them.
  request->SetRequestHeader("X-Token", "a\r\nInjected: 1");
  request->SetRequestHeader("Bad Name", "value");
  EXPECT_EQ(log.Count(LogLevel::Error, "header"), 2) << log.Text();
  request->Send();
  ASSERT_TRUE(WaitUntilDone(*request));
  EXPECT_EQ(request->result(), Result::Success) << request->error();
  EXPECT_EQ(request->GetResponseHeader("X-Echo-Injected"), "no");
  EXPECT_EQ(request->GetResponseHeader("X-Echo-Token"), "");
}

TEST_F(WebRequestTest, PostFormSendsUrlEncodedFields) {
  // The values hold characters that mean something in a form body: left unescaped, "2+3" would
  // arrive as "2 3" and the & would split the query in two.
  auto request = Sent(WebRequest::PostForm(
      http.Url("/form"), {{"name", "Ann Lee"}, {"query", "a=1&b=2+3"}, {"city", "Zürich/%"}}));
  ASSERT_TRUE(WaitUntilDone(*request));
  EXPECT_EQ(request->result(), Result::Success) << request->error();
  EXPECT_EQ(request->text(), "city=Zürich/%\nname=Ann Lee\nquery=a=1&b=2+3\n");  // the server sorts by name
}

TEST_F(WebRequestTest, PostMultipartSendsFieldsAndAFile) {
  // The length is given because the literal contains a zero byte: five bytes up to and including
  // it, then the six of "binary". Without it the string would stop after four.
  const std::string fileBytes("PK\x03\x04\0binary", 11);
  auto request = Sent(WebRequest::PostMultipart(
      http.Url("/multipart"),
      {MultipartSection::Field("player", "Ann"),
       MultipartSection::File("save", "slot1.dat", "application/x-save",
                              std::vector<uint8_t>(fileBytes.begin(), fileBytes.end()))}));
  ASSERT_TRUE(WaitUntilDone(*request));
  EXPECT_EQ(request->result(), Result::Success) << request->error();
  // A plain field has neither file name nor content type, hence the empty places between the bars
  // in "player|||Ann".
  EXPECT_EQ(request->text(), "player|||Ann\nsave|slot1.dat|application/x-save|" + fileBytes + "\n");
}

// --------------------------------------------------------------- failures

struct HttpErrorCase {
  int status;
  // The whole status line, as the request is expected to repeat it in error().
  std::string statusLine;
};

class WebRequestHttpErrorTest : public WebRequestTest,
                                public ::testing::WithParamInterface<HttpErrorCase> {};

// An HTTP error is still a complete answer: it gets a result of its own, apart from
// ConnectionError, and the body stays readable because servers often explain themselves there.
TEST_P(WebRequestHttpErrorTest, IsAProtocolErrorThatKeepsTheBody) {
  auto request = Sent(WebRequest::Get(http.Url("/status/" + std::to_string(GetParam().status))));
  ASSERT_TRUE(WaitUntilDone(*request));
  EXPECT_EQ(request->result(), Result::ProtocolError);
  EXPECT_EQ(request->responseCode(), GetParam().status);
  EXPECT_EQ(request->error(), GetParam().statusLine);
  EXPECT_EQ(request->text(), "status body");
}

INSTANTIATE_TEST_SUITE_P(Statuses, WebRequestHttpErrorTest,
                         ::testing::Values(HttpErrorCase{404, "HTTP/1.1 404 Not Found"},
                                           HttpErrorCase{500, "HTTP/1.1 500 Internal Server Error"}),
                         [](const auto& info) { return std::to_string(info.param.status); });

TEST_F(WebRequestTest, RefusedConnectionIsAConnectionError) {
  const int port = ClosedPort();
  auto request = Sent(WebRequest::Get("http://127.0.0.1:" + std::to_string(port) + "/hello"));
  ASSERT_TRUE(WaitUntilDone(*request));
  EXPECT_EQ(request->result(), Result::ConnectionError);
  // No response was received, so there is no status; 0 marks that.
  EXPECT_EQ(request->responseCode(), 0);
  EXPECT_THAT(request->error(), HasSubstr("connect"));
  EXPECT_THAT(request->error(), HasSubstr(std::to_string(port)));
}

TEST_F(WebRequestTest, AStallingServerTimesOutAfterTheEngineTimeGiven) {
  auto request = WebRequest::Get(http.Url("/stall"));
  request->timeout = 1.0;  // eight frames of 1/8 s
  request->Send();
  // Seven frames make 0.875 s, still inside the limit. The eighth reaches exactly 1.0 s and must
  // end the request, so the limit itself already counts as too late.
  for (int frame = 0; frame < 7; ++frame) StepFrame();
  EXPECT_FALSE(request->isDone());
  StepFrame();
  ASSERT_TRUE(request->isDone());
  EXPECT_EQ(request->result(), Result::ConnectionError);
  EXPECT_EQ(request->error(), "Request timed out after 1 s (0 bytes received)");
}

struct DropCase {
  const char* name;
  bool toFile;
};

class WebRequestDropTest : public WebRequestTest, public ::testing::WithParamInterface<DropCase> {};

TEST_P(WebRequestDropTest, AConnectionDroppedMidBodyIsAConnectionErrorAndKeepsWhatArrived) {
  auto request = WebRequest::Get(http.Url("/drop"));
  const auto target = folder / "partial.bin";
  if (GetParam().toFile) request->DownloadToFile(target);
  request->Send();
  ASSERT_TRUE(WaitUntilDone(*request));
  EXPECT_EQ(request->result(), Result::ConnectionError);
  EXPECT_THAT(request->error(), HasSubstr("bytes remaining"));
  EXPECT_EQ(request->downloadedBytes(), kDropAfterBytes);
  // A file that is missing or unreadable becomes an empty vector, so it fails the comparison below
  // like any other wrong content.
  const auto kept = GetParam().toFile ? ReadWholeFile(target).value_or(std::vector<uint8_t>{})
                                      : std::vector<uint8_t>(request->bytes().begin(), request->bytes().end());
  // 65536 bytes, the same whether they were kept in memory or written to the target.
  EXPECT_EQ(kept, Pattern(0, kDropAfterBytes));  // the partial file stays, under its own name
}

INSTANTIATE_TEST_SUITE_P(Sinks, WebRequestDropTest,
                         ::testing::Values(DropCase{"Memory", false}, DropCase{"File", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ downloads

TEST_F(WebRequestTest, DownloadToFileStreamsTheBodyWithProgressUpToOne) {
  auto request = WebRequest::Get(http.Url("/big"));
  const auto target = folder / "big.bin";
  request->DownloadToFile(target);
  EVP_MD_CTX* digest = EVP_MD_CTX_new();
  EVP_DigestInit_ex(digest, EVP_sha256(), nullptr);
  size_t chunks = 0;
  // The callback sees the body even though it goes to a file. Hashing the chunks as they come
  // shows that they arrive whole and in order, without the test keeping them.
  request->onData = [&](std::span<const uint8_t> chunk) {
    EVP_DigestUpdate(digest, chunk.data(), chunk.size());
    ++chunks;
  };
  request->Send();

  std::vector<float> progress;
  ASSERT_TRUE(StepUntil([&] {
    // Sampled before the test for completion, so the list also holds the value of the frame in
    // which the request ended; the checks below need that last 1.0.
    progress.push_back(request->downloadProgress());
    return request->isDone();
  }));
  EXPECT_EQ(request->result(), Result::Success) << request->error();
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_EQ(progress.back(), 1.0f);
  EXPECT_EQ(request->downloadedBytes(), kBigBytes);
  EXPECT_TRUE(request->bytes().empty());  // never held in memory

  const auto expected = Pattern(0, kBigBytes);
  EXPECT_EQ(ReadWholeFile(target), expected);
  std::vector<uint8_t> seen(32);
  unsigned int length = 0;
  EVP_DigestFinal_ex(digest, seen.data(), &length);
  EVP_MD_CTX_free(digest);
  EXPECT_EQ(seen, Sha256(expected));
  EXPECT_GT(chunks, 1u);
}

TEST_F(WebRequestTest, AFileThatCannotBeOpenedIsADataProcessingError) {
  auto request = WebRequest::Get(http.Url("/hello"));
  request->DownloadToFile(folder / "no such folder" / "x.bin");
  request->Send();
  // Checked right after Send, with no frame stepped: the target is opened up front, so the failure
  // is known at once.
  ASSERT_TRUE(request->isDone());
  EXPECT_EQ(request->result(), Result::DataProcessingError);
  EXPECT_THAT(request->error(), HasSubstr("no such folder"));
}

TEST_F(WebRequestTest, TextureDownloadDecodesTheImage) {
  auto request = Sent(WebRequest::GetTexture(http.Url("/image.png")));
  ASSERT_TRUE(WaitUntilDone(*request));
  ASSERT_EQ(request->result(), Result::Success) << request->error();
  ASSERT_NE(request->texture(), nullptr);
  EXPECT_EQ(request->texture()->width(), 3);
  EXPECT_EQ(request->texture()->height(), 2);
  EXPECT_TRUE(request->texture()->isReadable());
  // Compared with a freshly made picture, pixel by pixel, which also covers row order and colour
  // channels.
  EXPECT_EQ(request->texture()->GetPixels32(), SmallImage()->GetPixels32());
}

TEST_F(WebRequestTest, ATextureDownloadOfSomethingElseIsADataProcessingError) {
  auto request = Sent(WebRequest::GetTexture(http.Url("/hello")));
  ASSERT_TRUE(WaitUntilDone(*request));
  EXPECT_EQ(request->result(), Result::DataProcessingError);
  EXPECT_THAT(request->error(), HasSubstr("not an image"));
  EXPECT_EQ(request->texture(), nullptr);
  // The transfer itself went well and only the decoding failed, so the body is still there to show
  // what the server sent instead.
  EXPECT_EQ(request->text(), "Hello, Velmora");
}

// A failure inside libcurl's body callback ends the request with one outcome
// that names it; the transfer stops there.
struct BodyFailureCase {
  const char* name;
  bool throwingOnData;  // else the body goes to a file that cannot be written
  const char* error;
};

class WebRequestBodyFailureTest : public WebRequestTest, public ::testing::WithParamInterface<BodyFailureCase> {};

TEST_P(WebRequestBodyFailureTest, EndsTheRequestWithOneError) {
  auto request = WebRequest::Get(http.Url("/big"));
  if (GetParam().throwingOnData) {
    request->onData = [](std::span<const uint8_t>) { throw std::runtime_error("digest broke"); };
  } else {
    // On Linux this device opens like a file but fails every write with "no space left on device",
    // so the error comes up in the middle of the body and not at opening.
    request->DownloadToFile("/dev/full");
  }
  int outcomes = 0;
  request->onDone = [&](WebRequest&) { ++outcomes; };
  request->Send();
  ASSERT_TRUE(WaitUntilDone(*request));
  // More frames after the end give a second report the chance to show up in `outcomes`.
  for (int frame = 0; frame < 5; ++frame) StepFrame();
  EXPECT_EQ(outcomes, 1);
  EXPECT_EQ(request->result(), Result::DataProcessingError);
  EXPECT_EQ(request->error(), GetParam().error);
  // Less than the full 4 MiB proves that the failure stopped the transfer instead of merely
  // marking it.
  EXPECT_LT(request->downloadedBytes(), kBigBytes);
  EXPECT_EQ(WebService::Get().activeCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, WebRequestBodyFailureTest,
    ::testing::Values(BodyFailureCase{"OnDataThrows", true, "onData failed: digest broke"},
                      BodyFailureCase{"TargetFileIsFull", false, "Cannot write /dev/full: No space left on device"}),
    [](const auto& info) { return std::string(info.param.name); });

// ----------------------------------------------------------- file: URLs

struct FileUrlCase {
  const char* name;
  // A function, not a string, because the fixture's folder is only known once the test runs.
  std::string (*url)(const std::filesystem::path& file);
};

// Built on WebTest directly, as reading local files needs no server.
class WebRequestFileTest : public WebTest, public ::testing::WithParamInterface<FileUrlCase> {};

TEST_P(WebRequestFileTest, ReadsTheFile) {
  // The space in the name makes the escaped URL differ from the plain path, so both spellings are
  // tried.
  const auto file = folder / "saved game.txt";
  WriteFileAtomically(file, std::string_view("level=7"));
  auto request = WebRequest::Get(GetParam().url(file));
  request->Send();
  ASSERT_TRUE(WaitUntilDone(*request));
  EXPECT_EQ(request->result(), Result::Success) << request->error();
  EXPECT_EQ(request->text(), "level=7");
  // Reading a file involves no HTTP status, so a successful request may well have response code 0;
  // callers have to go by result().
  EXPECT_EQ(request->responseCode(), 0);
  EXPECT_EQ(request->downloadProgress(), 1.0f);
  // Plain paths, absolute or relative, are turned into file: URLs too, so url() need not equal the
  // string passed in.
  EXPECT_THAT(request->url(), ::testing::StartsWith("file://"));
}

INSTANTIATE_TEST_SUITE_P(
    Forms, WebRequestFileTest,
    ::testing::Values(
        FileUrlCase{"FileUrl",
                    [](const std::filesystem::path& file) {
                      std::string path = file.string();
                      return "file://" + path.replace(path.find(' '), 1, "%20");
                    }},
        FileUrlCase{"AbsolutePath", [](const std::filesystem::path& file) { return file.string(); }},
        FileUrlCase{"RelativePath",
                    [](const std::filesystem::path& file) {
                      return std::filesystem::relative(file, std::filesystem::current_path()).string();
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

// The paths are taken by value because the coroutine may outlive the caller's temporaries. `read`
// is a reference, so its vector has to outlive the routine.
Routine ReadBoth(std::filesystem::path first, std::filesystem::path second, std::vector<std::string>& read) {
  for (const auto& path : {first, second}) {
    auto request = WebRequest::Get(path.string());
    request->Send();
    co_await request;
    read.push_back(std::string(request->text()));
  }
}

// The using-declaration makes StartRoutine callable from the test body.
class Reader : public Behaviour {
 public:
  using Behaviour::StartRoutine;
};

TEST_F(WebTest, LocalFilesAreReadWithoutWaitingForAFrame) {
  WriteFileAtomically(folder / "a.txt", std::string_view("first"));
  WriteFileAtomically(folder / "b.txt", std::string_view("second"));
  std::vector<std::string> read;
  auto& reader = SceneObject::Create("Reader").AddBehaviour<Reader>();
  reader.StartRoutine(ReadBoth(folder / "a.txt", folder / "b.txt", read));
  // Both texts are there when StartRoutine returns: Send finished each read on the spot, so
  // neither co_await had to wait for a frame.
  EXPECT_EQ(read, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(Time::frameCount(), 0);

  // Also one larger than what a network transfer may hold for the main thread.
  const size_t large = WebService::kInboxLimit * 2 + 5;
  const auto bytes = Pattern(0, large);
  WriteFileAtomically(folder / "large.bin", std::string_view(reinterpret_cast<const char*>(bytes.data()), large));
  auto request = WebRequest::Get((folder / "large.bin").string());
  request->Send();
  ASSERT_TRUE(request->isDone());
  EXPECT_EQ(request->result(), Result::Success) << request->error();
  EXPECT_EQ(Sha256(request->bytes()), Sha256(bytes));
}

TEST_F(WebTest, AMissingFileIsAConnectionError) {
  auto request = WebRequest::Get((folder / "missing.txt").string());
  request->Send();
  ASSERT_TRUE(WaitUntilDone(*request));
  // A source that can't be read counts as a connection failure, whereas a target that can't be
  // opened is a DataProcessingError.
  EXPECT_EQ(request->result(), Result::ConnectionError);
  EXPECT_THAT(request->error(), HasSubstr("missing.txt"));
}

// ------------------------------------------------------ one outcome each

struct EndingCase {
  const char* name;
  const char* path;  // on the loopback server; nullptr: a closed port
  // Engine seconds; 0 sets no limit, as the cases that use it end in other ways.
  double timeout;
  bool abortInFlight;
  Result expected;
};

class WebRequestEndingTest : public WebRequestTest, public ::testing::WithParamInterface<EndingCase> {};

TEST_P(WebRequestEndingTest, EveryEndingReportsExactlyOneOutcome) {
  const EndingCase& ending = GetParam();
  const std::string url = ending.path ? http.Url(ending.path)
                                      : "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/";
  auto request = WebRequest::Get(url);
  request->timeout = ending.timeout;
  int outcomes = 0;
  // Starts at a value that no case expects, so an onDone that never ran is noticed here as well.
  Result reported = Result::InProgress;
  request->onDone = [&](WebRequest& done) {
    ++outcomes;
    // The result has to be final by the time onDone runs, because callers read it from there.
    reported = done.result();
  };
  request->Send();
  if (ending.abortInFlight) {
    // One frame first, so that Abort meets a request under way and not one just handed over.
    StepFrame();
    request->Abort();
  }
  ASSERT_TRUE(WaitUntilDone(*request));
  const std::string error = request->error();

  // Whatever comes late (the stalled answer, more frames, another Abort) changes nothing.
  ReleaseStalledAnswers();
  // Twenty frames of 1/8 s are 2.5 s of engine time, well past the 0.5 s limit of the TimedOut
  // case, so a second timeout would have come by now.
  for (int frame = 0; frame < 20; ++frame) StepFrame();
  request->Abort();
  // A finished request can't be started again; sending it once more must leave its outcome and
  // error as they were.
  request->Send();

  EXPECT_EQ(outcomes, 1);
  EXPECT_EQ(reported, ending.expected);
  EXPECT_EQ(request->result(), ending.expected);
  EXPECT_EQ(request->error(), error);
  EXPECT_EQ(WebService::Get().activeCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Endings, WebRequestEndingTest,
    ::testing::Values(EndingCase{"Success", "/hello", 0, false, Result::Success},
                      EndingCase{"HttpError", "/status/404", 0, false, Result::ProtocolError},
                      EndingCase{"Refused", nullptr, 0, false, Result::ConnectionError},
                      EndingCase{"TimedOut", "/stall", 0.5, false, Result::ConnectionError},
                      EndingCase{"Aborted", "/stall", 0, true, Result::ConnectionError}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WebRequestTest, AbortEndsTheRequestAtOnce) {
  auto request = Sent(WebRequest::Get(http.Url("/stall")));
  StepFrame();
  request->Abort();
  // True straight after Abort, with no frame in between; callers may rely on the request being
  // over when the call returns.
  EXPECT_TRUE(request->isDone());
  EXPECT_EQ(request->result(), Result::ConnectionError);
  EXPECT_EQ(request->error(), "Request aborted");
  EXPECT_EQ(WebService::Get().activeCount(), 0u);
}

TEST_F(WebRequestTest, ARequestAbortedBeforeSendIsNeverSent) {
  auto request = WebRequest::Get(http.Url("/hello"));
  request->Abort();
  request->Send();
  // Abort already used up the request's single run, so Send refuses with a logged error and
  // isSent() stays false.
  EXPECT_EQ(log.Count(LogLevel::Error, "runs once"), 1) << log.Text();
  EXPECT_EQ(request->result(), Result::ConnectionError);
  EXPECT_FALSE(request->isSent());
}

TEST_F(WebRequestTest, AbortFromOnDataStopsTheTransfer) {
  // /stream doesn't end by itself within the test's wait, so only the Abort can finish this
  // request.
  auto request = WebRequest::Get(http.Url("/stream"));
  request->onData = [&](std::span<const uint8_t>) { request->Abort(); };
  request->Send();
  ASSERT_TRUE(WaitUntilDone(*request));
  EXPECT_EQ(request->error(), "Request aborted");
  EXPECT_EQ(request->downloadedBytes(), 0u);  // the chunk that saw Abort is not kept
}

// ----------------------------------------------------------- lifetimes

TEST_F(WebRequestTest, DestroyingARequestInFlightStopsItCleanly) {
  auto request = Sent(WebRequest::Get(http.Url("/stream")));
  // Waits for the first bytes, so that the pointer is dropped in the middle of a body and not
  // before the connection is made.
  ASSERT_TRUE(StepUntil([&] { return request->downloadedBytes() > 0; }));
  EXPECT_EQ(request->downloadProgress(), 0.0f);  // chunked: the length is unknown until the end
  // Dropping the pointer has to take the request off the service at once: the count is checked
  // before another frame runs.
  request.reset();
  EXPECT_EQ(WebService::Get().activeCount(), 0u);
  for (int frame = 0; frame < 5; ++frame) StepFrame();

  auto next = Sent(WebRequest::Get(http.Url("/hello")));  // the service goes on
  ASSERT_TRUE(WaitUntilDone(*next));
  EXPECT_EQ(next->result(), Result::Success) << next->error();
}

TEST_F(WebRequestTest, RequestsMayBeDroppedFromCallbacks) {
  auto streaming = Sent(WebRequest::Get(http.Url("/stream")));
  auto selfDropping = WebRequest::Get(http.Url("/big"));
  // The callback drops the very request it belongs to, so the code calling it has to keep request
  // and callback alive until it returns.
  selfDropping->onData = [&](std::span<const uint8_t>) { selfDropping.reset(); };
  selfDropping->Send();
  auto quick = WebRequest::Get(http.Url("/hello"));
  quick->onDone = [&](WebRequest&) {
    // Removes a different active request while the service is busy reporting this one, so its list
    // of requests may shrink in the middle of a pass.
    streaming.reset();  // another request, in flight
    quick.reset();      // the one being reported
  };
  quick->Send();
  ASSERT_TRUE(StepUntil([&] { return !quick && !selfDropping; }));
  EXPECT_EQ(streaming, nullptr);
  EXPECT_EQ(WebService::Get().activeCount(), 0u);
}

TEST_F(WebRequestTest, ARequestDroppedByOnDoneDuringAbortIsNotTouchedAgain) {
  auto request = Sent(WebRequest::Get(http.Url("/stall")));
  request->onDone = [&](WebRequest&) { request.reset(); };
  // onDone empties `request` while Abort is still running, so the object is named through a
  // reference taken beforehand. The reference must not be used after the call.
  WebRequest& alias = *request;
  alias.Abort();
  EXPECT_EQ(request, nullptr);
  EXPECT_EQ(WebService::Get().activeCount(), 0u);
}

TEST_F(WebRequestTest, PumpAloneMovesTransfersButNotTime) {
  auto request = WebRequest::Get(http.Url("/hello"));
  // If Pump advanced the request's clock by even one frame, the limit would be reached and the
  // result would be a timeout.
  request->timeout = 0.125;  // a single frame
  request->Send();
  for (int pump = 0; pump < kMaxFrames && request->result() == Result::InProgress; ++pump) {
    WebService::Get().Pump();
    // Gives the transfer real time to move between pumps; kMaxFrames bounds the number of tries,
    // so a stuck request fails instead of hanging.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(request->result(), Result::Success) << request->error();
  EXPECT_EQ(Time::frameCount(), 0);
}

TEST_F(WebRequestTest, ATransferRunsBetweenFramesAndIsReportedInTheNextFrames) {
  auto request = WebRequest::Get(http.Url("/big-watched"));
  uint64_t chunks = 0;
  request->onData = [&](std::span<const uint8_t>) { ++chunks; };
  request->Send();
  // On the wire without a frame, and the whole body (larger than the socket
  // buffers) taken from the connection without one either.
  ASSERT_TRUE(BigRequestArrives());
  ASSERT_TRUE(BigBodyIsTaken());
  EXPECT_EQ(Time::frameCount(), 0);
  // Still zero although the server has handed over all 4 MiB, so what arrived is waiting to be
  // delivered by a later frame.
  EXPECT_EQ(chunks, 0u);  // callbacks only run inside the frame
  EXPECT_FALSE(request->isDone());

  ASSERT_TRUE(WaitUntilDone(*request));
  EXPECT_EQ(request->result(), Result::Success) << request->error();
  EXPECT_EQ(Sha256(request->bytes()), Sha256(Pattern(0, kBigBytes)));
}

TEST_F(WebRequestTest, AFileDownloadIsWrittenAndDigestedBetweenFrames) {
  auto request = WebRequest::Get(http.Url("/big-watched"));
  const auto target = folder / "big.bin";
  request->DownloadToFile(target);
  // Two digests over one body, asked for before Send so that they cover it from the first byte.
  request->DigestBody(BodyDigest::SHA256);
  request->DigestBody(BodyDigest::MD5);
  request->Send();
  ASSERT_TRUE(BigRequestArrives());
  ASSERT_TRUE(BigBodyIsTaken());
  // The whole body reaches the file in real time, without a frame.
  for (int wait = 0; wait < kMaxFrames && FileLength(target) < kBigBytes; ++wait)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(Time::frameCount(), 0);
  // The file is complete before any frame has run, while downloadedBytes() still says 0: the two
  // are brought up to date at different times, and callers can't infer one from the other.
  EXPECT_EQ(ReadWholeFile(target), Pattern(0, kBigBytes));
  EXPECT_EQ(request->downloadedBytes(), 0u);  // counted on the main thread, in the next frame

  ASSERT_TRUE(WaitUntilDone(*request));
  EXPECT_EQ(request->result(), Result::Success) << request->error();
  EXPECT_EQ(request->downloadedBytes(), kBigBytes);
  EXPECT_TRUE(request->bytes().empty());
  const auto expected = Pattern(0, kBigBytes);
  EXPECT_EQ(request->bodyDigest(BodyDigest::SHA256), HexDigest(expected, EVP_sha256()));
  EXPECT_EQ(request->bodyDigest(BodyDigest::MD5), HexDigest(expected, EVP_md5()));
}

struct BodyLimitCase {
  const char* name;
  bool toFile;
};

class WebRequestBodyLimitTest : public WebRequestTest, public ::testing::WithParamInterface<BodyLimitCase> {};

TEST_P(WebRequestBodyLimitTest, ABodyLongerThanTheLimitIsCutOffUnstored) {
  auto request = WebRequest::Get(http.Url("/big"));
  const auto target = folder / "cut.bin";
  if (GetParam().toFile) request->DownloadToFile(target);
  // 100 * 1024 = 102400, the number the error text repeats.
  request->maxBodyBytes = 100 * kKiB;
  request->DigestBody(BodyDigest::SHA256);
  request->Send();
  ASSERT_TRUE(WaitUntilDone(*request));
  EXPECT_EQ(request->result(), Result::DataProcessingError);
  EXPECT_EQ(request->error(), "The body is longer than 102400 bytes");
  EXPECT_GT(request->downloadedBytes(), 100 * kKiB);  // the chunk that passed it counts as received
  EXPECT_LT(request->downloadedBytes(), kBigBytes);
  // The exact amount depends on how the body was split into chunks, so it is read back rather than
  // assumed.
  const uint64_t stored = GetParam().toFile ? FileLength(target) : request->bytes().size();
  EXPECT_LE(stored, 100 * kKiB);
  const auto kept = Pattern(0, stored);
  // Digest and stored bytes must cover the same prefix. The chunk that went over the limit counts
  // in downloadedBytes() but may not slip into the digest unless it was stored as well.
  EXPECT_EQ(request->bodyDigest(BodyDigest::SHA256), HexDigest(kept, EVP_sha256()));  // of what was taken
}

INSTANTIATE_TEST_SUITE_P(Sinks, WebRequestBodyLimitTest,
                         ::testing::Values(BodyLimitCase{"Memory", false}, BodyLimitCase{"File", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WebRequestTest, ARequestSentFromACallbackRuns) {
  std::shared_ptr<WebRequest> second;
  auto first = WebRequest::Get(http.Url("/hello"));
  first->onData = [&](std::span<const uint8_t>) {
    // onData may run several times for one body, and the guard keeps it to a single second
    // request. That request joins the service while it is still delivering the first one's data.
    if (!second) second = Sent(WebRequest::Get(http.Url("/redirect")));
  };
  first->Send();
  ASSERT_TRUE(StepUntil([&] { return first->isDone() && second && second->isDone(); }));
  EXPECT_EQ(first->result(), Result::Success) << first->error();
  EXPECT_EQ(second->result(), Result::Success) << second->error();
  EXPECT_EQ(second->text(), "Hello, Velmora");
}

class Fetcher : public Behaviour {
 public:
  using Behaviour::StartRoutine;
};

// `url` is taken by value so that it lives in the coroutine's frame; `trace` is a reference and
// must outlive the routine.
Routine Fetch(std::string url, std::vector<std::string>& trace) {
  auto request = WebRequest::Get(std::move(url));
  request->Send();
  trace.push_back("sent");
  co_await request;
  trace.push_back(std::string(request->text()));
}

TEST_F(WebRequestTest, ARoutineCanAwaitARequest) {
  std::vector<std::string> trace;
  auto& fetcher = SceneObject::Create("Fetcher").AddBehaviour<Fetcher>();
  fetcher.StartRoutine(Fetch(http.Url("/hello"), trace));
  // Only "sent" so far: the routine ran up to its co_await inside StartRoutine and stopped there,
  // as a network answer needs later frames.
  EXPECT_EQ(trace, std::vector<std::string>{"sent"});
  ASSERT_TRUE(StepUntil([&] { return trace.size() == 2; }));
  EXPECT_EQ(trace.back(), "Hello, Velmora");
}

TEST_F(WebRequestTest, ARequestKeepsRunningAcrossAWorldReset) {
  auto request = Sent(WebRequest::Get(http.Url("/hello")));
  // The world and its clock are replaced while the transfer is under way; the request must carry
  // on under the new clock, which has the same step.
  World::Reset(std::make_unique<SteppingClock>(kFrame));
  ASSERT_TRUE(WaitUntilDone(*request));
  EXPECT_EQ(request->result(), Result::Success) << request->error();

  // A request sent into the new world runs even when nobody polls it.
  World::Reset(std::make_unique<SteppingClock>(kFrame));
  auto after = Sent(WebRequest::Get(http.Url("/hello")));
  // Looks only at result() and gives up after kMaxFrames frames, so the request has to be driven
  // by the frames themselves.
  for (int frame = 0; frame < kMaxFrames && after->result() == Result::InProgress; ++frame) StepFrame();
  EXPECT_EQ(after->result(), Result::Success) << after->error();
}

}  // namespace
}  // namespace Engine::Testing
