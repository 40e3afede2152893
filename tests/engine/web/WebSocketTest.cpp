// Web sockets against a real loopback server (WebSocketPeer.h): messages both
// ways, closes from either side, failures and time-outs, TLS trust, owners.
#include <gtest/gtest.h>
#include <openssl/pem.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneObject.h"
#include "engine/web/CertificateHandler.h"
#include "engine/web/WebSocket.h"
#include "tests/engine/web/TestCertificates.h"
#include "tests/engine/web/WebSocketPeer.h"
#include "tests/engine/web/WebTest.h"

namespace Engine::Testing {
namespace {

// Everything a socket reported, in order, as text lines.
struct Record {
  std::vector<std::string> lines;
  std::vector<WebSocketMessage> messages;
  int opened = 0, errors = 0, closed = 0;

  // The callbacks capture this Record by address, so it must outlive the socket or at least its
  // last report. The tests declare the Record before the socket for that reason: locals are
  // destroyed in reverse order, so the socket goes first.
  void Watch(WebSocket& socket) {
    socket.onOpen = [this](WebSocket&) {
      ++opened;
      lines.push_back("open");
    };
    socket.onMessage = [this](WebSocket&, const WebSocketMessage& message) {
      messages.push_back(message);
      // A binary message is appended byte for byte, zeros included, so a line may hold unprintable
      // characters and must be compared by its full length.
      lines.push_back(std::string(message.binary ? "bytes " : "text ") + message.Text());
    };
    socket.onError = [this](WebSocket&, const std::string& error) {
      ++errors;
      lines.push_back("error " + error);
    };
    socket.onClosed = [this](WebSocket&, uint16_t code, const std::string& reason) {
      ++closed;
      // An empty reason still leaves the space after the code, which is why tests expect "closed
      // 1006 " with a trailing blank.
      lines.push_back("closed " + std::to_string(code) + " " + reason);
    };
  }
};

// A certificate handler with a fixed answer that also notes whether it was asked, so a test can
// tell a refusal by the handler from one that came before it.
class Verdict : public CertificateHandler {
 public:
  explicit Verdict(bool accept) : accept_(accept) {}
  bool ValidateCertificate(std::span<const uint8_t> der) override {
    // Stays false when the handler is not called or is given an empty certificate.
    seen = !der.empty();
    return accept_;
  }
  bool seen = false;

 private:
  bool accept_;
};

// Writes the private key as PEM text through an in-memory BIO. The null cipher and callback leave
// it unencrypted, so the server can load it without a passphrase.
std::string KeyPem(EVP_PKEY* key) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  const long length = BIO_get_mem_data(bio, &data);
  // BIO_get_mem_data only lends a pointer into the BIO's own buffer, so the text has to be copied
  // before BIO_free.
  std::string pem(data, static_cast<size_t>(length));
  BIO_free(bio);
  return pem;
}

// The fixture shares one server process among its tests. GoogleTest builds a new fixture object
// for each test, so the server and its folder live in static members, made before the first test
// and released after the last.
class WebSocketTest : public WebTest {
 protected:
  static void SetUpTestSuite() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velmora-ws-XXXXXX").string();
    // mkdtemp replaces the X's in place, so the path must be built from the pattern after this
    // call, not before.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    files_ = new std::filesystem::path(pattern);
    TestCertificateAuthority authority;
    const IssuedCertificate server = authority.IssueServer("IP:127.0.0.1");
    // Each ofstream is a temporary that is flushed and closed at the end of its statement. The
    // files are therefore complete before the server process starts and reads them.
    std::ofstream(*files_ / "server.pem") << server.Pem();
    std::ofstream(*files_ / "server.key") << KeyPem(server.key.get());
    std::ofstream(*files_ / "ca.pem") << authority.root().Pem();
    // The constructor blocks until the server has printed its line of ports or closed its output,
    // so the ports are settled before the first test asks for a URL.
    peer_ = new WebSocketPeer((*files_ / "server.pem").string(), (*files_ / "server.key").string());
  }
  static void TearDownTestSuite() {
    // Deleting the peer closes the server's standard input and waits for the process to exit, so
    // the folder is removed only after the server has ended.
    delete peer_;
    std::error_code ignored;
    std::filesystem::remove_all(*files_, ignored);
    delete files_;
  }
  // A fatal failure here keeps the test body from running, so a server that did not start gives
  // this message in place of a string of time-outs.
  void SetUp() override { ASSERT_TRUE(peer_->ok()) << "the python3-websockets server did not start"; }

  static const WebSocketPeer& peer() { return *peer_; }
  static std::filesystem::path CaFile() { return *files_ / "ca.pem"; }

  // A socket watched by `record`, opened.
  static std::shared_ptr<WebSocket> Open(const std::string& url, Record& record) {
    auto socket = WebSocket::Create(url);
    // The callbacks are set before Open so that no report can come ahead of them.
    record.Watch(*socket);
    socket->Open();
    return socket;
  }
  static bool StepUntilClosed(const Record& record) {
    return StepUntil([&] { return record.closed > 0; });
  }

 private:
  static inline WebSocketPeer* peer_ = nullptr;
  static inline std::filesystem::path* files_ = nullptr;
};

TEST_F(WebSocketTest, TextAndBinaryMessagesComeBackAndACloseOfOursEndsIt) {
  Record record;
  auto socket = Open(peer().Url("/echo"), record);
  EXPECT_EQ(socket->state(), WebSocketState::Connecting);
  ASSERT_TRUE(socket->Send("grüße"));  // queued while connecting, sent once open
  const std::vector<uint8_t> bytes = {0, 1, 255, 10};
  // The span overload sends a binary message, the string overload above a text one. The echo must
  // keep that difference as well as the order.
  ASSERT_TRUE(socket->Send(std::span<const uint8_t>(bytes)));
  ASSERT_TRUE(StepUntil([&] { return record.messages.size() == 2; })) << ::testing::PrintToString(record.lines);
  EXPECT_EQ(socket->state(), WebSocketState::Open);
  EXPECT_FALSE(record.messages[0].binary);
  EXPECT_EQ(record.messages[0].Text(), "grüße");
  EXPECT_TRUE(record.messages[1].binary);
  EXPECT_EQ(record.messages[1].data, bytes);

  socket->Close(1000, "done");
  // Close changes the state at once and later sends are refused, but the closed report arrives
  // only through stepped frames.
  EXPECT_EQ(socket->state(), WebSocketState::Closing);
  EXPECT_FALSE(socket->Send("late"));
  ASSERT_TRUE(StepUntilClosed(record));
  EXPECT_EQ(socket->state(), WebSocketState::Closed);
  // The length of 4 is needed because the payload starts with a zero byte; built from a plain C
  // string, it would be empty.
  EXPECT_EQ(record.lines, (std::vector<std::string>{"open", "text grüße", "bytes " + std::string("\0\1\xff\n", 4),
                                                     "closed 1000 done"}));
}

TEST_F(WebSocketTest, ExtraHeadersReachTheServer) {
  Record record;
  auto socket = WebSocket::Create(peer().Url("/headers/X-Token"));
  socket->SetRequestHeader("X-Token", "t0ken");
  socket->SetRequestHeader("Bad Name", "x");  // refused with an error line
  record.Watch(*socket);
  socket->Open();
  ASSERT_TRUE(StepUntil([&] { return !record.messages.empty(); })) << ::testing::PrintToString(record.lines);
  // The server answers on this path with the value of the named header. Getting it also shows that
  // the refused header neither stopped the connection nor displaced the good one.
  EXPECT_EQ(record.messages[0].Text(), "t0ken");
  EXPECT_NE(log.Text().find("\"Bad Name\" is not a valid header name"), std::string::npos) << log.Text();
}

TEST_F(WebSocketTest, AServerCloseReportsItsCodeAndReasonAndNoError) {
  Record record;
  auto socket = Open(peer().Url("/close/4001/room%20closed"), record);
  ASSERT_TRUE(StepUntilClosed(record));
  EXPECT_EQ(record.lines, (std::vector<std::string>{"open", "closed 4001 room closed"}));
  EXPECT_TRUE(socket->error().empty());
}

TEST_F(WebSocketTest, AServerThatNeverAnswersTimesOutInEngineTime) {
  Record record;
  auto socket = WebSocket::Create(peer().SilentUrl());
  socket->timeout = 5;
  record.Watch(*socket);
  socket->Open();
  int frames = 0;
  // The bound turns a time-out that fails to fire into a wrong frame count of 100 instead of an
  // endless loop.
  while (record.closed == 0 && frames < 100) {
    World::Get().Step();
    ++frames;
  }
  EXPECT_EQ(frames, 40);  // 5 s at 1/8 s a frame
  EXPECT_EQ(record.lines, (std::vector<std::string>{"error Connection timed out after 5 s", "closed 1006 "}));
  EXPECT_EQ(socket->state(), WebSocketState::Closed);
}

TEST_F(WebSocketTest, ClosingWhileConnectingGivesUpAndReportsTheCloseNextFrame) {
  Record record;
  auto socket = WebSocket::Create(peer().SilentUrl());
  socket->timeout = 2;
  record.Watch(*socket);
  socket->Open();
  // Closing before the connection is up must not call back from inside Close. The next frame
  // reports the caller's own code and reason, with no open or error line before it.
  socket->Close(4000, "changed my mind");
  EXPECT_EQ(socket->state(), WebSocketState::Closing);
  EXPECT_TRUE(record.lines.empty());
  Step();
  EXPECT_EQ(record.lines, (std::vector<std::string>{"closed 4000 changed my mind"}));
  // 50 frames at 1/8 s are 6.25 s, while the time-out would have fired after 16, so a time-out
  // left armed would show as a second close.
  Step(50);  // past the 2 s time-out
  EXPECT_EQ(record.closed, 1);
}

TEST_F(WebSocketTest, AConnectionThatCannotBeMadeReportsErrorThenClosed) {
  // The error is only the expected beginning of the line, since a refused connection ends in a
  // reason that the test leaves open. An empty error marks the case in which the connection does
  // open and the server closes it.
  struct Case {
    std::string url;
    std::string error;
  } cases[] = {
      {"ws://127.0.0.1:1/echo", "Cannot connect to ws://127.0.0.1:1/echo: "},
      {"http://127.0.0.1/echo", "Cannot connect to http://127.0.0.1/echo: it is not a ws: or wss: URL"},
      {"ws://127.0.0.1:99999/", "Cannot connect to ws://127.0.0.1:99999/: its port is not a number from 1 to 65535"},
      {peer().Url("/nowhere"), ""},  // accepted, then closed by the server with its own code
  };
  for (const Case& c : cases) {
    Record record;
    auto socket = Open(c.url, record);
    // Even a URL that can be rejected without any network traffic must wait for a frame, so
    // callers are not called back in the middle of Open.
    EXPECT_EQ(record.closed, 0) << "reported inside Open: " << c.url;
    ASSERT_TRUE(StepUntilClosed(record)) << c.url;
    if (c.error.empty()) {
      EXPECT_EQ(record.lines, (std::vector<std::string>{"open", "closed 4404 unknown path"}));
      continue;
    }
    ASSERT_EQ(record.lines.size(), 2u) << c.url << ::testing::PrintToString(record.lines);
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(record.lines[0].rfind("error " + c.error, 0), 0u) << record.lines[0];
    EXPECT_EQ(record.lines[1], "closed 1006 ");
    EXPECT_EQ(record.errors, 1);
  }
}

TEST_F(WebSocketTest, ADroppedConnectionReachesErrorAndClosedOnceEach) {
  Record record;
  auto socket = Open(peer().Url("/drop"), record);
  ASSERT_TRUE(StepUntil([&] { return record.opened == 1; }));
  socket->Send("cut me off");
  ASSERT_TRUE(StepUntilClosed(record));
  // These further frames give a repeated error or close the chance to show up before the lines are
  // compared.
  for (int frame = 0; frame < 20; ++frame) StepFrame();
  EXPECT_EQ(record.lines, (std::vector<std::string>{"open", "error The connection was lost", "closed 1006 "}));
  EXPECT_EQ(socket->error(), "The connection was lost");
}

TEST_F(WebSocketTest, AThousandMessagesArriveInOrder) {
  Record record;
  auto socket = Open(peer().Url("/echo"), record);
  // No frame is stepped between Open and these sends, so they are accepted before the open report
  // and must still keep their order.
  for (int i = 0; i < 1000; ++i) socket->Send("message " + std::to_string(i));
  ASSERT_TRUE(StepUntil([&] { return record.messages.size() == 1000; })) << record.messages.size();
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(record.messages[i].Text(), "message " + std::to_string(i));
  EXPECT_EQ(socket->queuedCount(), 0u);
}

TEST_F(WebSocketTest, AConnectionThatHoldsTooMuchForTheMainThreadWaitsAndLosesNothing) {
  Record record;
  auto socket = Open(peer().Url("/echo"), record);
  ASSERT_TRUE(StepUntil([&] { return record.opened == 1; }));
  constexpr int kMessages = 24;  // 24 MiB: past the inbox limit, so reading stops until a pump takes them
  // Each message is 1 MiB of a single letter, 'a' for the first up to 'x' for the 24th, so its
  // first byte tells which one it is and exposes a loss or a swap.
  for (int i = 0; i < kMessages; ++i) socket->Send(std::string(1u << 20, static_cast<char>('a' + i)));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the echoes pile up with no frame to take them
  ASSERT_TRUE(StepUntil([&] { return record.messages.size() == kMessages; })) << record.messages.size();
  for (int i = 0; i < kMessages; ++i) {
    ASSERT_EQ(record.messages[i].data.size(), 1u << 20);
    ASSERT_EQ(record.messages[i].data.front(), 'a' + i);
  }
}

TEST_F(WebSocketTest, AMessageOverTheLimitClosesWith1009) {
  Record record;
  auto socket = Open(peer().Url("/echo"), record);
  ASSERT_TRUE(StepUntil([&] { return record.opened == 1; }));
  // The send itself is accepted; the limit under test is the one on incoming messages, met when
  // the echo of 16777217 bytes returns.
  socket->Send(std::string(WebSocket::kMessageLimit + 1, 'x'));  // comes back one byte too big
  ASSERT_TRUE(StepUntilClosed(record));
  EXPECT_EQ(record.lines, (std::vector<std::string>{"open", "error A message of more than 16777216 bytes arrived",
                                                    "closed 1009 message too big"}));
}

TEST_F(WebSocketTest, TlsTrustsTheCaBundleAndTheCertificateHandler) {
  // The server's certificate names 127.0.0.1 alone.
  const std::string byName = "wss://localhost:" + std::to_string(peer().securePort) + "/echo";
  // In the first case the URL names localhost, which reaches the same server under a name its
  // certificate lacks. Its handler would accept, which shows that a handler cannot overrule the
  // name check. An empty url stands for the usual address by number.
  struct Case {
    bool caBundle;
    std::shared_ptr<Verdict> handler;
    bool opens;
    std::string error;
    std::string url;
  } cases[] = {
      {true, std::make_shared<Verdict>(true), false,
       "Cannot connect to " + byName + ": The server certificate does not name localhost", byName},
      {false, nullptr, false,
       "Cannot connect to " + peer().SecureUrl("/echo") +
           ": The server certificate was refused: unable to get local issuer certificate",
       ""},
      {true, nullptr, true, "", ""},
      {true, std::make_shared<Verdict>(true), true, "", ""},
      {true, std::make_shared<Verdict>(false), false,
       "Cannot connect to " + peer().SecureUrl("/echo") +
           ": The server certificate was rejected by the socket's certificate handler",
       ""},
  };
  for (const Case& c : cases) {
    UseCaBundle(c.caBundle ? CaFile() : "");
    Record record;
    auto socket = WebSocket::Create(c.url.empty() ? peer().SecureUrl("/echo") : c.url);
    socket->certificateHandler = c.handler;
    record.Watch(*socket);
    socket->Open();
    if (c.opens) {
      // Waiting for either outcome lets an unexpected refusal fail on the next line with its
      // recorded error, without sitting out the whole wait.
      ASSERT_TRUE(StepUntil([&] { return record.opened + record.closed > 0; }));
      ASSERT_EQ(record.opened, 1) << ::testing::PrintToString(record.lines);
      socket->Send("secret");
      ASSERT_TRUE(StepUntil([&] { return !record.messages.empty(); }));
      EXPECT_EQ(record.messages[0].Text(), "secret");
    } else {
      ASSERT_TRUE(StepUntilClosed(record));
      ASSERT_EQ(record.lines.size(), 2u) << ::testing::PrintToString(record.lines);
      EXPECT_EQ(record.lines[0].rfind("error " + c.error, 0), 0u) << record.lines[0];
      EXPECT_EQ(record.opened, 0);
    }
    if (c.handler) {
      // An empty url means the name matched. Thus the handler must have been asked in the two
      // cases by number that have one, whatever its answer, and not in the localhost case.
      EXPECT_EQ(c.handler->seen, c.url.empty()) << "the handler only sees what passed every default check";
    }
  }
}

TEST_F(WebSocketTest, ACaBundleThatCannotBeReadFailsTheConnectionClearly) {
  // Nothing creates this file. The failure must name the bundle's path and not pass for an
  // ordinary refusal of the certificate.
  UseCaBundle(folder / "missing.pem");
  Record record;
  auto socket = Open(peer().SecureUrl("/echo"), record);
  ASSERT_TRUE(StepUntilClosed(record));
  EXPECT_EQ(record.lines, (std::vector<std::string>{"error Cannot connect to " + peer().SecureUrl("/echo") +
                                                        ": the CA bundle " + (folder / "missing.pem").string() +
                                                        " cannot be read",
                                                    "closed 1006 "}));
}

TEST_F(WebSocketTest, AnIdleConnectionIsKeptAliveByPings) {
  Record record;
  auto socket = WebSocket::Create(peer().Url("/pings"));
  socket->pingInterval = 1;  // the library counts it in whole seconds of the wall clock
  record.Watch(*socket);
  socket->Open();
  ASSERT_TRUE(StepUntil([&] { return record.opened == 1; }));
  // Quiet spells of some 1500 frames (a millisecond's sleep each), then ask
  // the server how many pings it got; traffic would make pings unneeded.
  bool pinged = false;
  // One quiet spell lasts about 1.5 s against a ping interval of 1 s. Up to three rounds are
  // allowed, and the first count other than "0" ends the loop.
  for (int round = 0; round < 3 && !pinged; ++round) {
    for (int frame = 0; frame < 1500; ++frame) StepFrame();
    // Earlier answers stay in the record, so the wait is for one more than there were; otherwise a
    // later round would read the old count.
    const size_t before = record.messages.size();
    socket->Send("?");
    ASSERT_TRUE(StepUntil([&] { return record.messages.size() > before; }));
    pinged = record.messages.back().Text() != "0";
  }
  EXPECT_TRUE(pinged) << ::testing::PrintToString(record.lines);
  EXPECT_EQ(socket->state(), WebSocketState::Open);
}

TEST_F(WebSocketTest, ASocketClosesItselfWhenItsOwnerOrItsSceneGoes) {
  SceneManager::Register("Lobby", R"({"objects": []})");
  // The first round destroys the owner and leaves the scene alone; the second has no owner and
  // replaces the scene. The reason in the close line tells the two apart.
  for (const bool owned : {true, false}) {
    Record record;
    SceneObject& holder = SceneObject::Create("Chat");
    auto socket = WebSocket::Create(peer().Url("/echo"));
    if (owned) socket->owner = &holder;
    record.Watch(*socket);
    socket->Open();
    ASSERT_TRUE(StepUntil([&] { return record.opened == 1; }));
    if (owned) {
      Destroy(holder);
    } else {
      ASSERT_TRUE(SceneManager::LoadSceneNow("Lobby"));
    }
    // One frame has to be enough for the close to be reported and the state to become Closed.
    Step();
    EXPECT_EQ(record.lines, (std::vector<std::string>{
                                "open", owned ? "closed 1001 owner destroyed" : "closed 1001 scene unloaded"}));
    EXPECT_EQ(socket->state(), WebSocketState::Closed);
    for (int frame = 0; frame < 20; ++frame) StepFrame();
    EXPECT_EQ(record.closed, 1);
  }
  SceneManager::Clear();
}

TEST_F(WebSocketTest, DroppingAnOpenSocketNeitherWaitsNorReports) {
  Record record;
  auto socket = Open(peer().Url("/echo"), record);
  ASSERT_TRUE(StepUntil([&] { return record.opened == 1; }));
  socket->Send("bye");
  // The Record is still alive here, so a callback after the release would add a line. Neither a
  // close nor the echo of "bye" may appear in the 50 frames that follow.
  socket.reset();  // the close goes out on the network thread; nothing waits for it
  for (int frame = 0; frame < 50; ++frame) StepFrame();
  EXPECT_EQ(record.lines, (std::vector<std::string>{"open"}));
}

}  // namespace
}  // namespace Engine::Testing
