#pragma once
// The loopback web-socket server of the socket tests (websocket_server.py on
// Debian's python3-websockets), run as a child process for a whole suite.
// It listens on ports of its own choosing and stops when its standard input
// closes, which Stop does (or the end of this process).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace Engine::Testing {

class WebSocketPeer {
 public:
  // Starts the server, with a wss: port too when given a certificate and key
  // (PEM files). ok() is false when it did not come up.
  explicit WebSocketPeer(const std::string& certificate = "", const std::string& key = "") {
    int input[2], output[2];
    if (::pipe2(input, O_CLOEXEC) != 0) return;
    if (::pipe2(output, O_CLOEXEC) != 0) return;
    std::vector<std::string> command = {"/usr/bin/python3", VELMORA_SOURCE_DIR "/tests/engine/web/websocket_server.py"};
    if (!certificate.empty()) command.insert(command.end(), {"--cert", certificate, "--key", key});
    std::vector<char*> argv;
    for (auto& argument : command) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output[1]);
    stdin_ = input[1];
    if (spawned != 0) {
      pid_ = 0;
      ::close(output[0]);
      return;
    }
    std::string line;
    char c = 0;
    while (::read(output[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(output[0]);
    std::istringstream words(line);
    std::string tag;
    words >> tag >> port >> securePort >> silentPort;
  }
  ~WebSocketPeer() { Stop(); }
  WebSocketPeer(const WebSocketPeer&) = delete;
  WebSocketPeer& operator=(const WebSocketPeer&) = delete;

  bool ok() const { return port > 0; }
  std::string Url(const std::string& path) const { return "ws://127.0.0.1:" + std::to_string(port) + path; }
  std::string SecureUrl(const std::string& path) const {
    return "wss://127.0.0.1:" + std::to_string(securePort) + path;
  }
  std::string SilentUrl() const { return "ws://127.0.0.1:" + std::to_string(silentPort) + "/echo"; }

  void Stop() {
    if (stdin_ >= 0) ::close(stdin_);
    stdin_ = -1;
    if (pid_ > 0) {
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    pid_ = 0;
  }

  int port = 0;
  int securePort = 0;
  int silentPort = 0;

 private:
  pid_t pid_ = 0;
  int stdin_ = -1;
};

}  // namespace Engine::Testing
