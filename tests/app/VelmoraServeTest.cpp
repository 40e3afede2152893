// Runs `velmora keygen`, `velmora pack --release` and `velmora serve` as a
// release engineer would: the server is a real child process on a free port,
// asked over real HTTP, and stopped with SIGTERM.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/RunVelmora.h"
#include "update/ReleaseSignature.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

using Velmora::Testing::Outcome;
using Velmora::Testing::RunVelmora;

struct Answer {
  long status = 0;
  std::string body;
  std::map<std::string, std::string> headers;  // names in lower case
};

size_t KeepBody(char* data, size_t size, size_t count, void* body) {
  static_cast<std::string*>(body)->append(data, size * count);
  return size * count;
}

size_t KeepHeader(char* data, size_t size, size_t count, void* headers) {
  std::string line(data, size * count);
  if (auto colon = line.find(':'); colon != std::string::npos) {
    std::string name = line.substr(0, colon), value = line.substr(colon + 1);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    value.erase(0, value.find_first_not_of(' '));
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
  if (form) curl_easy_setopt(curl, CURLOPT_POSTFIELDS, form->c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.body);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, KeepBody);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &answer.headers);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, KeepHeader);
  if (curl_easy_perform(curl) == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
  curl_easy_cleanup(curl);
  return answer;
}

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class VelmoraServeTest : public ::testing::Test {
 protected:
  fs::path folder = fs::temp_directory_path() /
                    ("velmora-serve-" + std::to_string(::getpid()) + "-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());

  void SetUp() override {
    fs::remove_all(folder);
    fs::create_directories(folder / "content" / "Configs");
    std::ofstream(folder / "content" / "Configs" / "a.json") << R"({"a": 1})";
  }
  void TearDown() override {
    if (server_ > 0) {  // a test that failed half-way leaves its server running
      ::kill(server_, SIGKILL);
      ::waitpid(server_, nullptr, 0);
    }
    if (output_) std::fclose(output_);
    fs::remove_all(folder);
  }

  // Starts `velmora serve` with `args`; returns the URL it prints, "" if it exits first.
  std::string StartServer(const std::vector<std::string>& args) {
    int pipe[2];
    if (::pipe(pipe) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], 2);
    posix_spawn_file_actions_addclose(&actions, pipe[0]);
    std::vector<std::string> all = {VELMORA_EXE, "serve"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const int spawned = posix_spawn(&server_, VELMORA_EXE, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);
    output_ = ::fdopen(pipe[0], "r");
    if (spawned != 0) return {};
    const std::string marker = "listening on ";
    std::array<char, 1024> line;
    while (std::fgets(line.data(), line.size(), output_)) {
      printed_ += line.data();
      std::string text = line.data();
      if (auto at = text.find(marker); at != std::string::npos) {
        text = text.substr(at + marker.size());
        return text.substr(0, text.find_first_of(" \r\n"));
      }
    }
    return {};
  }

  // SIGTERM, then everything it printed and its exit status.
  Outcome StopServer() {
    ::kill(server_, SIGTERM);
    std::array<char, 4096> buffer;
    while (size_t n = std::fread(buffer.data(), 1, buffer.size(), output_)) printed_.append(buffer.data(), n);
    int status = 0;
    ::waitpid(server_, &status, 0);
    server_ = 0;
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), printed_};
  }

 private:
  pid_t server_ = 0;
  FILE* output_ = nullptr;
  std::string printed_;
};

TEST_F(VelmoraServeTest, ServesASignedReleasePackedForItsPort) {
  auto keys = RunVelmora("keygen --out " + (folder / "keys").string());
  ASSERT_EQ(keys.exitCode, 0) << keys.output;
  EXPECT_EQ(fs::status(folder / "keys" / "release.key").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  auto again = RunVelmora("keygen --out " + (folder / "keys").string());
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_NE(again.output.find("already exists"), std::string::npos) << again.output;

  // The server starts on a free port before the release names that port.
  const fs::path release = folder / "release";
  fs::create_directories(release);
  const std::string url = StartServer({"--release", release.string(), "--port", "0"});
  ASSERT_TRUE(url.starts_with("http://127.0.0.1:")) << url;
  ASSERT_NE(url, "http://127.0.0.1:0/");

  auto pack = RunVelmora("pack --content " + (folder / "content").string() + " --release " + release.string() +
                      " --version 1.0.1 --update-url " + url + "version --download-root " + url + "files/" +
                      " --sign-key " + (folder / "keys" / "release.key").string());
  ASSERT_EQ(pack.exitCode, 0) << pack.output;

  const std::string form = "platform=Android&tag=_&ver=1.0.0&ver_persistent=1.0.0&lang=English";
  Answer query = Fetch(url + "version", &form);
  EXPECT_EQ(query.status, 200);
  EXPECT_EQ(query.body, Read(release / "remote.json"));
  const std::string body = query.body;
  const std::string signature = query.headers["x-velmora-signature"];
  EXPECT_TRUE(App::VerifyReleaseSignature(std::span(reinterpret_cast<const uint8_t*>(body.data()), body.size()),
                                          signature, Read(folder / "keys" / "release.pub")));
  const Answer file = Fetch(url + "files/res.dat");
  EXPECT_EQ(file.status, 200);
  EXPECT_EQ(file.body, Read(release / "files" / "res.dat"));

  const Outcome stopped = StopServer();
  EXPECT_EQ(stopped.exitCode, 0) << stopped.output;
  EXPECT_NE(stopped.output.find("POST /version 200 " + std::to_string(body.size()) + " bytes"), std::string::npos)
      << stopped.output;
  EXPECT_NE(stopped.output.find("GET /files/res.dat 200 " + std::to_string(file.body.size()) + " bytes"),
            std::string::npos)
      << stopped.output;
}

TEST_F(VelmoraServeTest, BadInvocationsExitWithAClearMessage) {
  const std::string release = (folder / "content").string();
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
