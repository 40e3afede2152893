// The network service against real loopback servers: the shared instance,
// every operation's success and failure path with its log lines, the bodies
// and headers that reach the server, time-outs in stepped engine time, the
// certificate policy per operation, and callbacks that raise errors.
#include "net/Network.h"

#include <gmock/gmock.h>

#include <chrono>
#include <thread>

#include "engine/assets/ImageDecoder.h"
#include "engine/platform/FileSystem.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/SceneObject.h"
#include "engine/web/WebRequest.h"
#include "engine/web/WebService.h"
#include "net/NetWorkCertificateHandler.h"
#include "tests/engine/web/LoopbackServer.h"
#include "tests/engine/web/TestCertificates.h"
#include "tests/engine/web/WebTest.h"
#include "tests/net/NetTest.h"

namespace Velmora {
namespace {

using Engine::LogLevel;
using Engine::SceneObject;
using Engine::WebRequest;
using Engine::Testing::LoopbackServer;
using Testing::Calls;
using Testing::StepUntil;
using ::testing::HasSubstr;

using Bytes = std::vector<uint8_t>;

// The picture comes from the engine's own encoder, so a test that decodes it knows the size to
// expect. The pixels are never set here and no test looks at them.
Bytes Png(int width, int height) {
  auto texture = Engine::Texture2D::Create(width, height, Engine::TextureFormat::RGBA32);
  return Engine::EncodeToPNG(*texture);
}

std::string TextOf(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A loopback server with the routes every test here uses; what it was sent is in `received`.
class NetworkTest : public Engine::Testing::WebTest {
 protected:
  // Handlers run on the server's threads while the test steps frames on its own, so they touch
  // only `received` and `gate` of the fixture. The routes are all registered before Start().
  NetworkTest() {
    httplib::Server& routes = server.server();
    // Most handlers capture this lambda by value. It is a local of the constructor, so a capture
    // by reference would dangle by the time the first request arrives.
    const auto record = [this](const httplib::Request& request) { received.Add(request); };
    routes.Get("/hello", [record](const httplib::Request& request, httplib::Response& response) {
      record(request);
      response.set_content("hello", "text/plain");
    });
    routes.Get("/empty", [record](const httplib::Request& request, httplib::Response& response) {
      record(request);
      response.set_content("", "text/plain");
    });
    routes.Get("/missing", [record](const httplib::Request& request, httplib::Response& response) {
      record(request);
      response.status = 404;
      response.set_content("no such file", "text/plain");
    });
    // Width and height differ, so a decoder that swapped them would be noticed.
    routes.Get("/image.png", [record](const httplib::Request& request, httplib::Response& response) {
      record(request);
      const Bytes png = Png(3, 2);
      response.set_content(std::string(png.begin(), png.end()), "image/png");
    });
    // The request is recorded before the handler blocks. A test can therefore watch `received` to
    // learn that the server holds the request, then decide when, or whether, to open the gate.
    routes.Get("/hang", [this](const httplib::Request& request, httplib::Response& response) {
      received.Add(request);
      gate.Wait();
      response.set_content("late", "text/plain");
    });
    routes.Post("/echo", [record](const httplib::Request& request, httplib::Response& response) {
      record(request);
      response.set_content("echo:" + request.body, "text/plain");
    });
    // Only the status is set, so a test on this route gets its error text from the 500 itself and
    // not from a body.
    routes.Post("/failing", [record](const httplib::Request& request, httplib::Response& response) {
      record(request);
      response.status = 500;
    });
    routes.Post("/upload", [record](const httplib::Request& request, httplib::Response& response) {
      record(request);
      response.set_content("stored", "text/plain");
    });
    // The same hold for operations that send a POST, which are Post and Upload; the GET route
    // above serves the others.
    routes.Post("/hang", [this](const httplib::Request& request, httplib::Response& response) {
      received.Add(request);
      gate.Wait();
    });
    server.Start();
  }

  std::string Url(std::string_view path) const { return server.Url(path); }
  static Network& Service() { return Network::SharedNetwork(); }
  // Steps frames until either callback has run. A failure ends the wait as well as a success, so a
  // test must still check which one came; many print the error text when the success is absent.
  static bool WaitFor(const Calls& calls) {
    return StepUntil([&] { return calls.any(); });
  }
  // Puts the file into the fixture's folder and returns the full path, which is the form that Load
  // and Upload are given.
  std::string WriteFile(const std::string& name, std::string_view content) {
    const auto path = folder / name;
    Engine::WriteFileAtomically(path, content);
    return path.string();
  }
  // A port on which nothing listens any more.
  static int ClosedPort() {
    // Starting a server and stopping it again yields a port number that was just in use and has
    // been given up, so a connection to it is refused instead of left hanging.
    LoopbackServer closed;
    closed.Start();
    const int port = closed.port();
    closed.Stop();
    return port;
  }

  // Declared before the server and so destroyed after it: handlers may still add entries while the
  // server is shutting down.
  Testing::ReceivedLog received;
  LoopbackServer server;
  Testing::Gate gate;  // after the server: opens before the server stops
};

// --- The shared instance ------------------------------------------------------

TEST_F(NetworkTest, TheSharedInstanceLivesOnOnePersistentObject) {
  Network& first = Network::SharedNetwork();
  EXPECT_EQ(&Network::SharedNetwork(), &first);
  EXPECT_EQ(first.sceneObject().name, "Network");
  EXPECT_TRUE(first.sceneObject().survivesSceneChange());
  EXPECT_EQ(first.requestTimeout, 60);
  EXPECT_EQ(first.encryption, nullptr);

  // The swap waits for the end of the frame, so it is Step() that carries it out. Checking the
  // address before that would prove nothing.
  Engine::World::Get().ReplaceSceneAtEndOfFrame([] { SceneObject::Create("Level"); });
  Step();
  EXPECT_EQ(&Network::SharedNetwork(), &first);
  EXPECT_EQ(Engine::World::Get().roots().size(), 2u);  // "Network" and "Level"
}

TEST_F(NetworkTest, DestroyingItsObjectMakesTheNextCallCreateAFreshOne) {
  Network& first = Network::SharedNetwork();
  // The id is read now because `first` dangles once the object is destroyed. Ids are compared
  // instead of addresses, since a new object may be given the memory of the old one.
  const int32_t firstId = first.GetInstanceID();
  // Both fields are moved off their initial values, so finding 60 and null afterwards shows a new
  // object and not the old one kept alive.
  first.requestTimeout = 5;
  first.encryption = std::make_shared<NetWorkEncryption>();
  Engine::Destroy(first.sceneObject());
  Step();

  Network& second = Network::SharedNetwork();
  EXPECT_NE(second.GetInstanceID(), firstId);
  EXPECT_EQ(second.requestTimeout, 60);
  EXPECT_EQ(second.encryption, nullptr);
}

TEST_F(NetworkTest, ANetworkPlacedInASceneIsNotTheSharedOne) {
  // It has the same object name as the shared one and exists before the shared one is asked for in
  // this test, so a lookup by name or by type would wrongly pick it up.
  Network& placed = SceneObject::Create("Network").AddBehaviour<Network>();
  EXPECT_NE(&Network::SharedNetwork(), &placed);

  Calls calls;  // yet it serves requests of its own
  placed.Load(Url("/hello"), calls.Bytes(), calls.Fail());
  ASSERT_TRUE(WaitFor(calls));
  EXPECT_EQ(calls.bytes.size(), 1u);
}

// --- Load ---------------------------------------------------------------------

TEST_F(NetworkTest, LoadReportsTheBytesOnALaterFrameAndLogsBothEnds) {
  Calls calls;
  Service().Load(Url("/hello"), calls.Bytes(), calls.Fail());
  EXPECT_FALSE(calls.any());  // never inside the call
  ASSERT_TRUE(WaitFor(calls));
  ASSERT_EQ(calls.bytes.size(), 1u);
  EXPECT_EQ(TextOf(calls.bytes[0]), "hello");
  EXPECT_TRUE(calls.errors.empty());

  const std::string url = Url("/hello");
  // The exact count matters as much as the text: one line when the request starts, one when it
  // ends, nothing between. The length 5 is the byte count of "hello".
  ASSERT_EQ(log.lines().size(), 2u) << log.Text();
  EXPECT_EQ(log.lines()[0].level, LogLevel::Info);
  EXPECT_EQ(log.lines()[0].text, "[Network] Load(" + url + ") ...");
  EXPECT_EQ(log.lines()[1].level, LogLevel::Info);
  EXPECT_EQ(log.lines()[1].text, "[Network] Load(" + url + ") ---> Success! DataLength: 5");
}

TEST_F(NetworkTest, AnEmptyBodyIsAnEmptyArrayOfLengthZero) {
  Calls calls;
  Service().Load(Url("/empty"), calls.Bytes(), calls.Fail());
  ASSERT_TRUE(WaitFor(calls));
  // A body without bytes still counts as a success: the success callback runs once with an empty
  // array, and the error callback stays out of it.
  ASSERT_EQ(calls.bytes.size(), 1u);
  EXPECT_TRUE(calls.bytes[0].empty());
  EXPECT_TRUE(log.Contains("---> Success! DataLength: 0")) << log.Text();
}

// The path has no scheme. The service turns it into a file URL before sending, and the log shows
// that URL instead of the path the caller passed.
TEST_F(NetworkTest, LoadOfALocalPathReadsTheFile) {
  const std::string path = WriteFile("packaged.bin", "local bytes");
  Calls calls;
  Service().Load(path, calls.Bytes(), calls.Fail());
  ASSERT_TRUE(WaitFor(calls));
  ASSERT_EQ(calls.bytes.size(), 1u) << (calls.errors.empty() ? "" : calls.errors[0]);
  EXPECT_EQ(TextOf(calls.bytes[0]), "local bytes");
  EXPECT_TRUE(log.Contains("[Network] Load(file://")) << log.Text();  // the URL as sent
}

// One way for Load to fail, with the text its error must contain. The name becomes part of the
// test's name.
struct LoadFailureCase {
  const char* name;
  std::string path;  // on the test server; empty: a port where nothing listens
  const char* errorFragment;
};

class NetworkLoadFailure : public NetworkTest, public ::testing::WithParamInterface<LoadFailureCase> {};

TEST_P(NetworkLoadFailure, ReportsTheErrorTextOnceAndWarns) {
  // The URL is built once and kept, because each call of ClosedPort() may give another port and
  // the log line checked below must name the very URL that was loaded.
  const std::string url = GetParam().path.empty()
                              ? "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/hello"
                              : Url(GetParam().path);
  Calls calls;
  Service().Load(url, calls.Bytes(), calls.Fail());
  ASSERT_TRUE(WaitFor(calls));
  EXPECT_TRUE(calls.bytes.empty());
  ASSERT_EQ(calls.errors.size(), 1u);
  EXPECT_THAT(calls.errors[0], HasSubstr(GetParam().errorFragment));
  // The two counts work together: there is one warning in all, and it is the line with this URL
  // and the same error text that the callback received.
  EXPECT_EQ(log.Count(LogLevel::Warning), 1) << log.Text();
  EXPECT_EQ(log.Count(LogLevel::Warning, "[Network] Load(" + url + ") ---> Error! " + calls.errors[0]), 1)
      << log.Text();
}

INSTANTIATE_TEST_SUITE_P(Cases, NetworkLoadFailure,
                         ::testing::Values(LoadFailureCase{"HttpErrorStatus", "/missing", "404"},
                                           LoadFailureCase{"ConnectionRefused", "", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(NetworkTest, LoadOfACallerBuiltRequestSendsItAsBuilt) {
  auto request = WebRequest::Get(Url("/hello"));
  request->SetRequestHeader("X-Test", "mine");
  Calls calls;
  Service().Load(request, calls.Bytes(), calls.Fail());
  ASSERT_TRUE(WaitFor(calls));
  ASSERT_EQ(calls.bytes.size(), 1u);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received.all()[0].header, "mine");
  // The test still shares the request, so it can look at it after the load. A time-out of 0 and no
  // certificate handler show that the service added neither its own 60 seconds nor its policy.
  EXPECT_EQ(request->timeout, 0);
  EXPECT_EQ(request->certificateHandler, nullptr);
}

TEST_F(NetworkTest, TwoLoadsOfOneFrameBothReport) {
  // Each load has its own record, so an answer delivered to the wrong caller, or a second load
  // that displaced the first, would show. The order in which they finish is left open.
  Calls first, second;
  Service().Load(Url("/hello"), first.Bytes(), first.Fail());
  Service().Load(Url("/empty"), second.Bytes(), second.Fail());
  ASSERT_TRUE(StepUntil([&] { return first.any() && second.any(); }));
  EXPECT_EQ(first.bytes.size(), 1u);
  EXPECT_EQ(second.bytes.size(), 1u);
}

// --- Post and Send ------------------------------------------------------------

struct PostCase {
  // The fields `contentType` and `body` are what the server must see, not what is passed in.
  // Absent data and empty data are separate cases: the first goes out as a form, the second as
  // JSON.
  const char* name;
  std::optional<std::string> postData;
  const char* contentType;
  std::string body;
};

class NetworkPost : public NetworkTest, public ::testing::WithParamInterface<PostCase> {};

TEST_P(NetworkPost, SendsTheBodyAndReportsTheResponseText) {
  Calls calls;
  Service().Post(Url("/echo"), GetParam().postData, calls.Text(), calls.Fail());
  ASSERT_TRUE(WaitFor(calls));
  ASSERT_EQ(calls.texts.size(), 1u) << (calls.errors.empty() ? "" : calls.errors[0]);
  // The prefix is added by the server, so a match shows that the callback got the response text
  // and not the posted data handed back.
  EXPECT_EQ(calls.texts[0], "echo:" + GetParam().body);
  ASSERT_EQ(received.size(), 1u);
  const Testing::Received sent = received.all()[0];
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.contentType, GetParam().contentType);
  EXPECT_EQ(sent.body, GetParam().body);
  EXPECT_EQ(log.lines().size(), 0u) << log.Text();  // the send routine is silent on success
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NetworkPost,
    ::testing::Values(PostCase{"NoDataIsAnEmptyForm", std::nullopt, "application/x-www-form-urlencoded", ""},
                      PostCase{"EmptyDataIsAnEmptyJsonBody", "", "application/json", ""},
                      PostCase{"JsonGoesAsItIs", R"({"level":3})", "application/json", R"({"level":3})"},
                      PostCase{"TextIsUtf8WithoutAByteOrderMark", "\xC3\xA9t\xC3\xA9", "application/json",
                               "\xC3\xA9t\xC3\xA9"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NetworkTest, PostEncodesTheBodyOnlyWhenAskedAndAnEncoderIsSet) {
  Network& network = Service();
  // Each row shifts by 1 everywhere: the body after the digit is known whatever row is drawn.
  network.encryption = std::make_shared<NetWorkEncryption>();
  // Nine rows give a leading digit from 0 to 8. With each shift at 1, b becomes a, c becomes b and
  // d becomes c, so "bcd" travels as, for example, "4abc".
  network.encryption->keys.assign(9, std::vector<int32_t>(10, 1));

  Calls encoded, plain;
  // The 0 is the time-out, which leaves the service's requestTimeout in force; the last argument
  // asks for encoding. Both posts use the same service with the encoder set, so that flag is the
  // only difference between them.
  network.Post(Url("/echo"), "bcd", encoded.Text(), encoded.Fail(), 0, true);
  network.Post(Url("/echo"), "bcd", plain.Text(), plain.Fail(), 0, false);
  ASSERT_TRUE(StepUntil([&] { return encoded.any() && plain.any(); }));
  std::vector<std::string> bodies;
  for (const auto& sent : received.all()) bodies.push_back(sent.body);
  ASSERT_EQ(bodies.size(), 2u);
  std::sort(bodies.begin(), bodies.end());  // the two may arrive in either order
  // A digit sorts before a letter, so after sorting the encoded body comes first whichever request
  // arrived first.
  EXPECT_THAT(bodies[0], ::testing::MatchesRegex("[0-8]abc"));
  EXPECT_EQ(bodies[1], "bcd");
}

TEST_F(NetworkTest, PostAskingForEncodingWithoutAnEncoderSendsPlainTextSilently) {
  Calls calls;
  // No encoder is assigned in this test, so the request for encoding has nothing to act on. The
  // body goes out unchanged and no warning tells the caller so.
  Service().Post(Url("/echo"), "bcd", calls.Text(), calls.Fail(), 0, true);
  ASSERT_TRUE(WaitFor(calls));
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received.all()[0].body, "bcd");
  EXPECT_EQ(log.lines().size(), 0u) << log.Text();
}

TEST_F(NetworkTest, PostWithABrokenKeyTableThrowsAndSendsNothing) {
  Network& network = Service();
  network.encryption = std::make_shared<NetWorkEncryption>();
  // Three rows where the working table above has nine.
  network.encryption->keys.assign(3, std::vector<int32_t>(10, 1));
  Calls calls;
  // The exception leaves Post() itself, on the caller's stack. It is not turned into an error
  // callback, so a caller that only supplies callbacks would not hear of it there.
  EXPECT_THROW(network.Post(Url("/echo"), "bcd", calls.Text(), calls.Fail(), 0, true), std::out_of_range);
  // Ten frames give a request that had been started after all the chance to report. The active
  // count then shows that none was left behind.
  Step(10);
  EXPECT_FALSE(calls.any());
  EXPECT_EQ(Engine::WebService::Get().activeCount(), 0u);
}

TEST_F(NetworkTest, AFailedPostWarnsWithTheSendLine) {
  Calls calls;
  Service().Post(Url("/failing"), "{}", calls.Text(), calls.Fail());
  ASSERT_TRUE(WaitFor(calls));
  EXPECT_TRUE(calls.texts.empty());
  ASSERT_EQ(calls.errors.size(), 1u);
  EXPECT_THAT(calls.errors[0], HasSubstr("500"));
  ASSERT_EQ(log.lines().size(), 1u) << log.Text();
  EXPECT_EQ(log.lines()[0].level, LogLevel::Warning);
  // Post reports through the send routine, so its warning has neither the URL nor the word
  // "Error!" that the lines of Load, LoadTexture and Upload carry. Code that searches the log must
  // allow for both forms.
  EXPECT_EQ(log.lines()[0].text, "[Network] Send() ---> " + calls.errors[0]);
}

TEST_F(NetworkTest, SendSendsTheCallersRequestAsBuilt) {
  // A content type other than the JSON one that Post uses, so a Send that rebuilt or relabelled
  // the request would be caught.
  auto request = WebRequest::Post(Url("/echo"), std::string_view("raw"), "text/plain");
  request->SetRequestHeader("X-Test", "mine");
  Calls calls;
  Service().Send(request, calls.Text(), calls.Fail());
  ASSERT_TRUE(WaitFor(calls));
  ASSERT_EQ(calls.texts.size(), 1u);
  EXPECT_EQ(calls.texts[0], "echo:raw");
  // No size check comes first here, so at() is used: if nothing had arrived it throws, which fails
  // the test, where plain indexing would be undefined.
  const Testing::Received sent = received.all().at(0);
  EXPECT_EQ(sent.contentType, "text/plain");
  EXPECT_EQ(sent.header, "mine");
  EXPECT_EQ(request->timeout, 0);
  EXPECT_EQ(request->certificateHandler, nullptr);
}

TEST_F(NetworkTest, AnEmptyRequestFailsOnALaterFrame) {
  Calls sent, loaded;
  Service().Send(nullptr, sent.Text(), sent.Fail());
  // The pointer is typed to choose the overload that takes a request, since Load also accepts a
  // URL.
  Service().Load(std::shared_ptr<WebRequest>(), loaded.Bytes(), loaded.Fail());
  EXPECT_FALSE(sent.any() || loaded.any());
  // One frame is enough, as there is nothing to wait for on the network. The check before it shows
  // that the error is not raised inside the call, so callers can rely on the same order as with a
  // real request.
  Step();
  EXPECT_EQ(sent.errors.size(), 1u);
  EXPECT_EQ(loaded.errors.size(), 1u);
  EXPECT_EQ(log.Count(LogLevel::Warning), 2) << log.Text();
}

// --- LoadTexture --------------------------------------------------------------

TEST_F(NetworkTest, LoadTextureReportsAReadableTextureOwnedByTheReceiver) {
  Calls calls;
  const std::string url = Url("/image.png");
  Service().LoadTexture(url, calls.Texture(), calls.Fail());
  ASSERT_TRUE(WaitFor(calls));
  ASSERT_EQ(calls.textures.size(), 1u) << (calls.errors.empty() ? "" : calls.errors[0]);
  const std::shared_ptr<Engine::Texture2D> texture = calls.textures[0];
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->width(), 3);
  EXPECT_EQ(texture->height(), 2);
  EXPECT_TRUE(texture->isReadable());
  // At this point the record and the local variable both hold the texture. Dropping the record's
  // copy must leave one owner, which would not be so if the service had kept a reference.
  calls.textures.clear();
  EXPECT_EQ(texture.use_count(), 1);  // the service kept nothing

  ASSERT_EQ(log.lines().size(), 2u) << log.Text();
  EXPECT_EQ(log.lines()[0].text, "[Network] LoadTexture(" + url + ") ...");
  EXPECT_EQ(log.lines()[1].text,
            "[Network] LoadTexture(" + url + ") ---> Success! Texture: " + std::to_string(texture->GetInstanceID()));
}

TEST_F(NetworkTest, LoadTextureOfSomethingElseFails) {
  // Two different failures: "/hello" answers with success but its bytes are no picture, while
  // "/missing" fails with its HTTP status. Both must come out as the same kind of error line.
  for (const char* path : {"/hello", "/missing"}) {
    // Cleared in each round, so the count below covers only the current path.
    log.Clear();
    Calls calls;
    const std::string url = Url(path);
    Service().LoadTexture(url, calls.Texture(), calls.Fail());
    ASSERT_TRUE(WaitFor(calls));
    EXPECT_TRUE(calls.textures.empty()) << path;
    ASSERT_EQ(calls.errors.size(), 1u) << path;
    EXPECT_EQ(log.Count(LogLevel::Warning, "[Network] LoadTexture(" + url + ") ---> Error! " + calls.errors[0]), 1)
        << log.Text();
  }
}

// --- Upload -------------------------------------------------------------------

struct UploadCase {
  const char* fileName;
  const char* contentType;
};

class NetworkUpload : public NetworkTest, public ::testing::WithParamInterface<UploadCase> {};

TEST_P(NetworkUpload, SendsTheFileAsTheOneSectionNamedFile) {
  const std::string path = WriteFile(GetParam().fileName, "file bytes");
  Calls calls;
  Service().Upload(Url("/upload"), path, calls.Text(), calls.Fail());
  ASSERT_TRUE(WaitFor(calls));
  ASSERT_EQ(calls.texts.size(), 1u) << (calls.errors.empty() ? "" : calls.errors[0]);
  EXPECT_EQ(calls.texts[0], "stored");
  ASSERT_EQ(received.size(), 1u);
  const Testing::Received sent = received.all()[0];
  EXPECT_THAT(sent.contentType, HasSubstr("multipart/form-data"));
  // Comparing the whole list, not just looking for "file" in it, also rules out any additional
  // section.
  EXPECT_EQ(sent.fields, std::vector<std::string>{"file"});
  EXPECT_EQ(sent.fileName, GetParam().fileName);  // the bare name, not the path
  EXPECT_EQ(sent.fileContentType, GetParam().contentType);
  EXPECT_EQ(sent.fileContent, "file bytes");
  EXPECT_EQ(log.lines().size(), 0u) << log.Text();
}

// The type follows from the last extension, compared with its case: "save.v2.png" counts as png,
// but "photo.JPG" is not taken for "jpg". "jpeg", an unlisted extension or none at all falls back
// to the general binary type.
INSTANTIATE_TEST_SUITE_P(Cases, NetworkUpload,
                         ::testing::Values(UploadCase{"photo.jpg", "image/jpeg"},
                                           UploadCase{"photo.JPG", "application/octet-stream"},
                                           UploadCase{"photo.jpeg", "application/octet-stream"},
                                           UploadCase{"icon.png", "image/png"},
                                           UploadCase{"save.v2.png", "image/png"},
                                           UploadCase{"notes", "application/octet-stream"},
                                           UploadCase{"replay.bin", "application/octet-stream"}),
                         [](const auto& info) {
                           std::string name = info.param.fileName;
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, and they must be unique. "photo.jpg" becomes "photo_jpg",
                           // which still differs from "photo_JPG".
                           for (char& c : name)
                             if (c == '.') c = '_';
                           return name;
                         });

TEST_F(NetworkTest, AFailedUploadWarnsWithTheCallersUri) {
  const std::string path = WriteFile("photo.png", "png?");
  const std::string uri = Url("/failing");
  Calls calls;
  Service().Upload(uri, path, calls.Text(), calls.Fail());
  ASSERT_TRUE(WaitFor(calls));
  ASSERT_EQ(calls.errors.size(), 1u);
  EXPECT_THAT(calls.errors[0], HasSubstr("500"));
  // Upload has its own wording with the URI in it, unlike a failed Post, whose line only says
  // Send().
  EXPECT_EQ(log.Count(LogLevel::Warning, "[Network] Upload(" + uri + ") ---> Error! " + calls.errors[0]), 1)
      << log.Text();
}

TEST_F(NetworkTest, UploadOfAFileThatCannotBeReadFailsAndSendsNothing) {
  const std::string path = (folder / "absent.png").string();
  const std::string uri = Url("/upload");
  Calls calls;
  Service().Upload(uri, path, calls.Text(), calls.Fail());
  EXPECT_FALSE(calls.any());
  // The file is missing, so the failure needs no network and arrives with the next frame, as for
  // an empty request.
  Step();
  ASSERT_EQ(calls.errors.size(), 1u);
  EXPECT_EQ(calls.errors[0], "Cannot read the file " + path);
  // Matched by its beginning only; the full text with the path was already compared through the
  // callback.
  EXPECT_EQ(log.Count(LogLevel::Warning, "[Network] Upload(" + uri + ") ---> Error! Cannot read the file "), 1)
      << log.Text();
  EXPECT_EQ(received.size(), 0u);
}

// --- Time-outs ----------------------------------------------------------------

enum class Operation { Post, PostWithTimeout, PostWithNegativeTimeout, Load, LoadInCapitals, LoadTexture, Upload, Send,
                       LoadRequest };

struct TimeoutCase {
  const char* name;
  Operation operation;
  // Left empty, the service keeps its initial 60 seconds.
  std::optional<int32_t> requestTimeout;  // set on the service first
  std::optional<double> failsAfter;       // seconds of engine time; nullopt: never
};

class NetworkTimeout : public NetworkTest, public ::testing::WithParamInterface<TimeoutCase> {
 protected:
  // Starts the chosen operation against the route that holds its answer, so only a time-out can
  // end it while the gate is shut. In the Post calls the last argument is the caller's own
  // time-out; 0 and -3 both stand for "use requestTimeout".
  void Start(Network& network, Calls& calls) {
    const std::string hang = Url("/hang");
    switch (GetParam().operation) {
      case Operation::Post: network.Post(hang, "{}", calls.Text(), calls.Fail(), 0); break;
      case Operation::PostWithTimeout: network.Post(hang, "{}", calls.Text(), calls.Fail(), 5); break;
      case Operation::PostWithNegativeTimeout: network.Post(hang, "{}", calls.Text(), calls.Fail(), -3); break;
      case Operation::Load: network.Load(hang, calls.Bytes(), calls.Fail()); break;
      case Operation::LoadInCapitals: network.Load("HTTP" + hang.substr(4), calls.Bytes(), calls.Fail()); break;
      case Operation::LoadTexture: network.LoadTexture(hang, calls.Texture(), calls.Fail()); break;
      case Operation::Upload: network.Upload(hang, WriteFile("a.bin", "a"), calls.Text(), calls.Fail()); break;
      case Operation::Send: network.Send(WebRequest::Get(hang), calls.Text(), calls.Fail()); break;
      case Operation::LoadRequest: network.Load(WebRequest::Get(hang), calls.Bytes(), calls.Fail()); break;
    }
  }
};

TEST_P(NetworkTimeout, EndsTheRequestAfterItsTimeOutInEngineTime) {
  const TimeoutCase& timeout = GetParam();
  Network& network = Service();
  if (timeout.requestTimeout) network.requestTimeout = *timeout.requestTimeout;
  Calls calls;
  Start(network, calls);
  // The network thread puts the request on the wire without frames: wait for
  // the server to hold it in real time, so no engine time runs out meanwhile.
  for (int waited = 0; waited < 20000 && received.size() != 1; ++waited)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(received.size(), 1u);  // the server holds it now
  // Runs the engine clock on to 100 seconds, whatever it shows now. That lies well past the
  // longest expected time-out of 60, so a request that is still open then can be taken to have
  // none.
  Testing::StepSeconds(100 - Engine::Time::time());
  if (!timeout.failsAfter) {
    EXPECT_FALSE(calls.any());
    return;
  }
  ASSERT_EQ(calls.errors.size(), 1u);
  // The clock went on after the failure, for example from 5 to 100 seconds, so this also shows
  // that no second report followed.
  EXPECT_EQ(calls.count(), 1u);
  EXPECT_THAT(calls.errors[0], HasSubstr("timed out"));
  // Engine time moves in whole frames, so the time-out is noticed at a frame boundary; two frames
  // of slack cover that.
  EXPECT_NEAR(calls.time, *timeout.failsAfter, 2 * kFrame);
}

// The rows that expect no time-out still set requestTimeout to 4. If the operation did read that
// field it would fail at 4 seconds, far inside the 100 that are stepped, and the row would catch
// it.
INSTANTIATE_TEST_SUITE_P(
    Cases, NetworkTimeout,
    ::testing::Values(TimeoutCase{"PostUsesRequestTimeout", Operation::Post, std::nullopt, 60.0},
                      TimeoutCase{"PostUsesAChangedRequestTimeout", Operation::Post, 7, 7.0},
                      TimeoutCase{"PostUsesItsOwnTimeout", Operation::PostWithTimeout, std::nullopt, 5.0},
                      TimeoutCase{"PostWithANegativeTimeoutUsesRequestTimeout", Operation::PostWithNegativeTimeout, 9,
                                  9.0},
                      TimeoutCase{"LoadOfHttpUsesRequestTimeout", Operation::Load, 4, 4.0},
                      TimeoutCase{"LoadWithTheSchemeInCapitalsHasNone", Operation::LoadInCapitals, 4, std::nullopt},
                      TimeoutCase{"UploadUsesRequestTimeout", Operation::Upload, 6, 6.0},
                      TimeoutCase{"LoadTextureHasNone", Operation::LoadTexture, 4, std::nullopt},
                      TimeoutCase{"SendAddsNone", Operation::Send, 4, std::nullopt},
                      TimeoutCase{"LoadOfARequestAddsNone", Operation::LoadRequest, 4, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// --- The certificate policy per operation --------------------------------------

// An HTTPS server that keeps connections open, so a request without the policy
// rides on the connection an earlier request left, while one with the policy
// always opens its own (the engine never lets a checked request share one).
struct PolicyCase {
  const char* name;
  Operation operation;
  // Seen from outside as a connection of its own, which is how the test tells the two kinds apart.
  bool carriesPolicy;
};

class NetworkPolicy : public Engine::Testing::WebTest, public ::testing::WithParamInterface<PolicyCase> {
 protected:
  // The certificate is issued for the address that the URLs use, so the ordinary requests of
  // Fetch() pass the host check.
  NetworkPolicy() : server(authority.IssueServer("IP:127.0.0.1")) {
    // A connection closes after its third request, so none is left idle for the
    // server to wait on when it stops.
    server.AllowKeepAlive(3);
    // One handler for both methods, because the operations under test include GET as well as POST.
    const auto record = [this](const httplib::Request& request, httplib::Response& response) {
      received.Add(request);
      response.set_content("ok", "text/plain");
    };
    server.server().Get("/who", record);
    server.server().Post("/who", record);
    server.Start();
    // Requests without a handler of their own are checked against this bundle. Without the test
    // authority's root in it, Fetch() would fail before any connection could be kept.
    Engine::WriteFileAtomically(folder / "ca.pem", authority.root().Pem());
    UseCaBundle(folder / "ca.pem");
  }
  // Port of the client's side of the connection that carried the last request.
  int Fetch() {
    // Built directly, not through the service, so it carries no policy and is free to reuse an
    // idle connection. The client's port identifies the connection: the same port twice means that
    // both requests used the same one.
    auto request = WebRequest::Get(server.Url("/who"));
    request->Send();
    EXPECT_TRUE(WaitUntilDone(*request));
    EXPECT_EQ(request->result(), Engine::WebRequestResult::Success) << request->error();
    return received.all().back().remotePort;
  }

  // Must stay ahead of `server`: members are built in the order of declaration, and the server's
  // certificate is issued by this object. `received` comes before the server too, so that it
  // outlives the handlers.
  Engine::Testing::TestCertificateAuthority authority;
  Testing::ReceivedLog received;
  LoopbackServer server;
};

TEST_P(NetworkPolicy, HttpsRequestsOfTheServiceCarryThePolicy) {
  // The first fetch opens the connection and the second proves that it is reused. That leaves one
  // of its three requests: an operation without the policy uses it up, otherwise the last Fetch()
  // does. One more fetch anywhere in this test would land on a new connection.
  const int pooled = Fetch();
  ASSERT_EQ(Fetch(), pooled) << "the server must keep connections open for this test";

  const std::string url = server.Url("/who");
  const std::string file = (folder / "a.png").string();
  Engine::WriteFileAtomically(file, "a");
  Network& network = Network::SharedNetwork();
  Calls calls;
  switch (GetParam().operation) {
    case Operation::Post: network.Post(url, "{}", calls.Text(), calls.Fail()); break;
    case Operation::Load: network.Load(url, calls.Bytes(), calls.Fail()); break;
    case Operation::LoadInCapitals: network.Load("HTTPS" + url.substr(5), calls.Bytes(), calls.Fail()); break;
    // The server answers "ok", which is no picture, so this one ends in an error. That does not
    // matter here: the wait accepts either callback, and only the connection is examined.
    case Operation::LoadTexture: network.LoadTexture(url, calls.Texture(), calls.Fail()); break;
    case Operation::Upload: network.Upload(url, file, calls.Text(), calls.Fail()); break;
    case Operation::Send: network.Send(WebRequest::Get(url), calls.Text(), calls.Fail()); break;
    case Operation::LoadRequest: network.Load(WebRequest::Get(url), calls.Bytes(), calls.Fail()); break;
    // Reached if a row names an operation without a branch, such as PostWithTimeout. It fails at
    // once instead of waiting for a request that was never started.
    default: FAIL();
  }
  ASSERT_TRUE(StepUntil([&] { return calls.any(); }));
  // The operation's request is the latest one received, since nothing else is sent between the
  // last fetch and this line.
  const bool ownConnection = received.all().back().remotePort != pooled;
  EXPECT_EQ(ownConnection, GetParam().carriesPolicy);
  if (GetParam().carriesPolicy) {
    // ...and it left the pooled connection alone: the next plain request still rides on it.
    EXPECT_EQ(Fetch(), pooled);
  }
}

// The last three rows are the exceptions. Send and the Load that takes a request leave the
// caller's request as built, so a caller who wants the policy there has to set it; the Load in
// capitals misses it because the scheme is compared with its case.
INSTANTIATE_TEST_SUITE_P(Cases, NetworkPolicy,
                         ::testing::Values(PolicyCase{"Post", Operation::Post, true},
                                           PolicyCase{"LoadOfAnHttpsUri", Operation::Load, true},
                                           PolicyCase{"LoadTexture", Operation::LoadTexture, true},
                                           PolicyCase{"Upload", Operation::Upload, true},
                                           PolicyCase{"LoadWithTheSchemeInCapitals", Operation::LoadInCapitals, false},
                                           PolicyCase{"Send", Operation::Send, false},
                                           PolicyCase{"LoadOfARequest", Operation::LoadRequest, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Callbacks that raise errors ----------------------------------------------

TEST_F(NetworkTest, AnErrorInACallbackIsLoggedAndTheRequestStillReleased) {
  // Counts both callbacks together, so the final value of 1 also shows that an exception in the
  // success callback does not lead to a call of the error callback.
  int calls = 0;
  Service().Load(
      Url("/hello"),
      [&](const Bytes&) {
        ++calls;
        throw std::runtime_error("script broke");
      },
      [&](const std::string&) { ++calls; });
  ASSERT_TRUE(StepUntil([&] { return calls > 0; }));
  // Two further frames, in which a second call would show up and the finished request is let go.
  Step(2);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(Engine::WebService::Get().activeCount(), 0u);
  // The log describes the argument by its type and length, here the five bytes of "hello". The
  // exception's own text is checked separately on the next line.
  EXPECT_EQ(log.Count(LogLevel::Error, "Invoke(1) ERROR!\nbyte[5]"), 1) << log.Text();
  EXPECT_EQ(log.Count(LogLevel::Error, "script broke"), 1) << log.Text();

  Calls next;  // the service goes on serving
  Service().Load(Url("/hello"), next.Bytes(), next.Fail());
  ASSERT_TRUE(WaitFor(next));
  EXPECT_EQ(next.bytes.size(), 1u);
}

TEST_F(NetworkTest, EmptyCallbacksAreSimplyNotCalled) {
  Service().Load(Url("/hello"), nullptr, nullptr);
  Service().Load(Url("/missing"), nullptr, nullptr);
  // With no callbacks to wait for, the log tells when both requests are done: one success line and
  // one warning make 2. "Success!" is part of the search because the line written at the start is
  // of level Info too.
  ASSERT_TRUE(StepUntil([&] { return log.Count(LogLevel::Info, "Success!") + log.Count(LogLevel::Warning) == 2; }));
  EXPECT_EQ(log.Count(LogLevel::Error), 0) << log.Text();
}

TEST_F(NetworkTest, ARequestInFlightWhenTheServiceIsDestroyedReportsNothing) {
  Calls calls;
  Network& network = Service();
  network.Load(Url("/hang"), calls.Bytes(), calls.Fail());
  // Destroying the service only after the server holds the request makes sure that it is truly
  // under way, not still waiting to be sent.
  ASSERT_TRUE(StepUntil([&] { return received.size() == 1; }));
  Engine::Destroy(network.sceneObject());
  // The destruction takes effect in this frame, so `network` must not be used from here on.
  Step();
  // The answer is released only now, when there is no service left to receive it. The twenty
  // frames that follow give it time to arrive and be delivered by mistake.
  gate.Open();
  Step(20);
  EXPECT_FALSE(calls.any());
  EXPECT_EQ(Engine::WebService::Get().activeCount(), 0u);
}

}  // namespace
}  // namespace Velmora
