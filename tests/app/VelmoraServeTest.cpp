// Runs `velmora keygen`, `velmora pack --release` and `velmora serve` as a
// release engineer would: the server is a real child process on a free port,
// asked over real HTTP, and stopped with SIGTERM.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "tests/support/RunVelmora.h"
#include "update/ReleaseSignature.h"
#include "update/UpdateManifest.h"

namespace {

namespace fs = std::filesystem;

using Velmora::Testing::Outcome;
using Velmora::Testing::ReadFile;
using Velmora::Testing::RunVelmora;
using Velmora::Testing::ServeProcess;
using Velmora::Testing::TestFolder;

// What one request came back with, filled by the two callbacks below and by Fetch.
struct Answer {
  // Stays 0 when the transfer itself failed, so a server that cannot be reached never looks like
  // an HTTP answer.
  long status = 0;
  std::string body;
  std::map<std::string, std::string> headers;  // names in lower case
};

// libcurl may hand over a body in several pieces, without a terminating zero, so each piece is
// appended by its length. Returning any other number than the bytes received would make curl abort
// the transfer.
size_t KeepBody(char* data, size_t size, size_t count, void* body) {
  static_cast<std::string*>(body)->append(data, size * count);
  return size * count;
}

// Called by libcurl once per header line. "X-Velmora-Signature: abc\r\n" is stored as
// "x-velmora-signature" -> "abc". The status line and the blank last line have no colon and are
// skipped; a repeated header keeps its last value.
size_t KeepHeader(char* data, size_t size, size_t count, void* headers) {
  std::string line(data, size * count);
  if (auto colon = line.find(':'); colon != std::string::npos) {
    std::string name = line.substr(0, colon), value = line.substr(colon + 1);
    // Header names do not depend on case, so one spelling makes lookups reliable. The cast matters
    // because tolower is undefined for negative char values.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    value.erase(0, value.find_first_not_of(' '));
    // For a value that is nothing but a line end the search gives npos, and npos + 1 wraps to 0,
    // so the whole value is erased.
    value.erase(value.find_last_not_of("\r\n") + 1);
    (*static_cast<std::map<std::string, std::string>*>(headers))[name] = value;
  }
  return size * count;
}

// One blocking libcurl transfer: a GET, or a POST of `form` when given.
Answer Fetch(const std::string& url, const std::string* form = nullptr) {
  Answer answer;
  CURL* curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // Setting this option turns the request into a POST. curl keeps only the pointer, so the form
  // must outlive the transfer.
  if (form) curl_easy_setopt(curl, CURLOPT_POSTFIELDS, form->c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.body);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, KeepBody);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &answer.headers);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, KeepHeader);
  // An HTTP error such as 404 is still CURLE_OK here, so its status is recorded as well.
  if (curl_easy_perform(curl) == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
  curl_easy_cleanup(curl);
  return answer;
}

class VelmoraServeTest : public ::testing::Test {
 protected:
  fs::path folder = TestFolder("serve");

  void SetUp() override {
    // Clears what a test process that died before TearDown may have left behind.
    fs::remove_all(folder);
    fs::create_directories(folder / "content" / "Configs");
    std::ofstream(folder / "content" / "Configs" / "a.json") << R"({"a": 1})";
  }
  void TearDown() override {
    server_.Kill();  // a test that failed half-way leaves its server running
    fs::remove_all(folder);
  }

  // A member and not a local variable, so that TearDown can reach it after an ASSERT has left the
  // test body.
  ServeProcess server_;
};

TEST_F(VelmoraServeTest, ServesASignedReleasePackedForItsPort) {
  auto keys = RunVelmora("keygen --out " + (folder / "keys").string());
  ASSERT_EQ(keys.exitCode, 0) << keys.output;
  // The private key must be readable and writable by its owner alone (0600). The mask leaves out
  // the special mode bits.
  EXPECT_EQ(fs::status(folder / "keys" / "release.key").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  // A second keygen must refuse to replace the pair, which is still needed below for signing and
  // checking.
  auto again = RunVelmora("keygen --out " + (folder / "keys").string());
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_NE(again.output.find("already exists"), std::string::npos) << again.output;

  // The server starts on a free port before the release names that port.
  const fs::path release = folder / "release";
  fs::create_directories(release);
  // Port 0 lets the system choose. The returned URL holds the real port and ends in "/", so paths
  // are appended to it directly.
  const std::string url = server_.Start({"--release", release.string(), "--port", "0"});
  ASSERT_TRUE(url.starts_with("http://127.0.0.1:")) << url;
  ASSERT_NE(url, "http://127.0.0.1:0/");

  // Packs into the folder that is already being served: the answers below show that the server
  // picks up files added after its start.
  auto pack = RunVelmora("pack --content " + (folder / "content").string() + " --release " + release.string() +
                      " --version 1.0.1 --update-url " + url + "version --download-root " + url + "files/" +
                      " --sign-key " + (folder / "keys" / "release.key").string() + " --expires-days 30" +
                      " --rollout 0.25");
  ASSERT_EQ(pack.exitCode, 0) << pack.output;
  EXPECT_NE(pack.output.find("signed, out to 25.00% of devices"), std::string::npos) << pack.output;
  // The share too is part of the signed bytes.
  EXPECT_EQ(nlohmann::json::parse(ReadFile(release / "remote.json")).value("rollout", 0.0), 0.25);
  // The expiry is part of the signed bytes, 30 days from now.
  const auto expires = App::UpdateManifest::ReadExpiry(
      nlohmann::json::parse(ReadFile(release / "remote.json")).value("expires", std::string()));
  ASSERT_TRUE(expires) << ReadFile(release / "remote.json");
  // Read after pack has finished, so the expiry cannot lie more than 30 days ahead of it. The
  // upper bound adds one second of slack, and the lower one leaves pack a whole day (86400 s).
  const int64_t now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  EXPECT_GT(*expires, now + 29 * 86400);
  EXPECT_LE(*expires, now + 30 * 86400 + 1);

  const std::string form = "platform=Android&tag=_&ver=1.0.0&ver_persistent=1.0.0&lang=English";
  Answer query = Fetch(url + "version", &form);
  EXPECT_EQ(query.status, 200);
  // Compared byte for byte, because the signature covers the exact bytes and not the JSON's
  // meaning.
  EXPECT_EQ(query.body, ReadFile(release / "remote.json"));
  const std::string body = query.body;
  // The lookup uses lower case because KeepHeader stores names that way.
  const std::string signature = query.headers["x-velmora-signature"];
  EXPECT_TRUE(App::VerifyReleaseSignature(std::span(reinterpret_cast<const uint8_t*>(body.data()), body.size()),
                                          signature, ReadFile(folder / "keys" / "release.pub")));
  const Answer file = Fetch(url + "files/res.dat");
  EXPECT_EQ(file.status, 200);
  EXPECT_EQ(file.body, ReadFile(release / "files" / "res.dat"));

  // Stop also hands back the server's output, so the request log can be checked only from here on.
  const Outcome stopped = server_.Stop();
  EXPECT_EQ(stopped.exitCode, 0) << stopped.output;
  EXPECT_NE(stopped.output.find("POST /version 200 " + std::to_string(body.size()) + " bytes"), std::string::npos)
      << stopped.output;
  EXPECT_NE(stopped.output.find("GET /files/res.dat 200 " + std::to_string(file.body.size()) + " bytes"),
            std::string::npos)
      << stopped.output;
}

TEST_F(VelmoraServeTest, BadInvocationsExitWithAClearMessage) {
  // A folder that exists, so the cases using it fail for their own reason and not for a missing
  // release.
  const std::string release = (folder / "content").string();
  // "8o80" has a letter among its digits, so reading only the leading 8 would wrongly accept it;
  // 65536 is one past the highest port. Malformed arguments give 2, unusable folders or
  // certificates give 1.
  struct Case {
    std::string args;
    int exitCode;
    std::string message;
  } cases[] = {
      {"serve", 2, "--release is required"},
      {"serve --release " + release + " --colour red", 2, "unknown option --colour"},
      {"serve --release " + release + " --port 8o80", 2, "--port must be a number from 0 to 65535"},
      {"serve --release " + release + " --port 65536", 2, "--port must be a number from 0 to 65535"},
      {"serve --release " + (folder / "none").string(), 1, "does not exist or is not a folder"},
      {"serve --release " + release + " --cert " + release, 1, "needs both a certificate"},
      {"keygen", 2, "--out is required"},
  };
  for (const auto& c : cases) {
    auto result = RunVelmora(c.args);
    EXPECT_EQ(result.exitCode, c.exitCode) << c.args << "\n" << result.output;
    EXPECT_NE(result.output.find(c.message), std::string::npos) << c.args << "\n" << result.output;
  }
}

}  // namespace

// curl's own range option against the real server: the bytes asked for, and 416 past the end.
TEST_F(VelmoraServeTest, AnswersCurlRangeRequests) {
  const fs::path release = folder / "release";
  fs::create_directories(release / "files");
  std::string bytes;
  // The cast keeps the low 8 bits. As 7 is odd, the pattern repeats only after 256 bytes, so a
  // range that is off by a few bytes gives different content.
  for (int i = 0; i < 1000; ++i) bytes += static_cast<char>(i * 7);
  std::ofstream(release / "files" / "x.dat", std::ios::binary) << bytes;
  const std::string url = server_.Start({"--release", release.string(), "--port", "0"}) + "files/x.dat";
  auto curl = [](const std::string& args) {
    FILE* pipe = popen(("curl -s " + args).c_str(), "r");
    std::string output;
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    pclose(pipe);
    return output;
  };
  // The end 2000 lies past the last byte, 999, so the answer is cut to the 10 bytes from 990 on.
  // Comparing inside EXPECT_TRUE keeps raw bytes out of a failure message.
  EXPECT_TRUE(curl("-r 990-2000 " + url) == bytes.substr(990));
  // A range without a start means the last 3 bytes, 997 to 999.
  EXPECT_TRUE(curl("-r -3 " + url) == bytes.substr(997));
  // Two ranges in one request. Only the status is compared; the size after the space is cut off.
  EXPECT_EQ(curl("-o /dev/null -w '%{http_code} %{size_download}' -r 5-6,9-9 " + url).substr(0, 4), "206 ");
  // 1000 is the first offset past the end.
  EXPECT_EQ(curl("-o /dev/null -w '%{http_code}' -r 1000- " + url), "416");
  EXPECT_EQ(server_.Stop().exitCode, 0);
}
