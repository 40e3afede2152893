#pragma once
// Runs the real `velmora` executable, as a user would, and collects what it
// printed; also a `velmora serve` child process, and a test's own folder.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

extern char** environ;

namespace Velmora::Testing {

struct Outcome {
  int exitCode;
  std::string output;  // stdout and stderr together
};

inline Outcome RunVelmora(const std::string& args) {
  std::string command = std::string(VELMORA_EXE) + " " + args + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  std::string output;
  std::array<char, 4096> buffer;
  while (size_t n = fread(buffer.data(), 1, buffer.size(), pipe)) output.append(buffer.data(), n);
  int status = pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

// The exit code of a waited-for child; 128 + the signal when a signal ended it.
inline int ExitCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

// Starts `velmora` with `args`, its input empty (no console to type on), stdout
// and stderr into `log` or, when `outputPipe` is given, into that descriptor.
// The child's id, 0 when it could not start.
inline pid_t SpawnVelmora(const std::vector<std::string>& args, const std::filesystem::path& log,
                          int outputPipe = -1) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (outputPipe >= 0) {
    posix_spawn_file_actions_adddup2(&actions, outputPipe, 1);
    posix_spawn_file_actions_adddup2(&actions, outputPipe, 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  }
  std::vector<std::string> all = {VELMORA_EXE};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& arg : all) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, VELMORA_EXE, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? child : 0;
}

// `velmora serve` as a child process; one still running at the end is killed.
class ServeProcess {
 public:
  ServeProcess() = default;
  ServeProcess(const ServeProcess&) = delete;
  ServeProcess& operator=(const ServeProcess&) = delete;
  ~ServeProcess() { Kill(); }

  // Starts `velmora serve ARGS`; the URL it prints, "" if it exits first.
  std::string Start(const std::vector<std::string>& args) {
    int pipe[2];
    if (::pipe(pipe) != 0) return {};
    std::vector<std::string> all = {"serve"};
    all.insert(all.end(), args.begin(), args.end());
    child_ = SpawnVelmora(all, {}, pipe[1]);
    ::close(pipe[1]);
    output_ = ::fdopen(pipe[0], "r");
    const std::string marker = "listening on ";
    std::array<char, 1024> line;
    while (child_ > 0 && std::fgets(line.data(), line.size(), output_)) {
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
  Outcome Stop() {
    ::kill(child_, SIGTERM);
    std::array<char, 4096> buffer;
    while (size_t n = std::fread(buffer.data(), 1, buffer.size(), output_)) printed_.append(buffer.data(), n);
    int status = 0;
    ::waitpid(child_, &status, 0);
    child_ = 0;
    return {ExitCode(status), printed_};
  }

  // SIGKILL, for a test that failed half-way and left its server running.
  void Kill() {
    if (child_ > 0) {
      ::kill(child_, SIGKILL);
      ::waitpid(child_, nullptr, 0);
      child_ = 0;
    }
    if (output_) std::fclose(output_);
    output_ = nullptr;
  }

 private:
  pid_t child_ = 0;
  FILE* output_ = nullptr;
  std::string printed_;
};

// A folder of the running test's own under the system's temporary folder
// ("velmora-KIND-PID-TEST"); not created.
inline std::filesystem::path TestFolder(const std::string& kind) {
  std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  std::replace(test.begin(), test.end(), '/', '-');  // "Name/param" of a parameterized test: one folder
  return std::filesystem::temp_directory_path() / ("velmora-" + kind + "-" + std::to_string(::getpid()) + "-" + test);
}

// The whole file, "" when it cannot be read.
inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace Velmora::Testing
