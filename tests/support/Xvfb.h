#pragma once
// A virtual X display for the tests of windows: Xvfb on a free display number,
// started by the fixture and stopped with it. DISPLAY names it meanwhile, so
// SDL (in this process or in a child) opens its windows there.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

namespace Engine::Testing {

class Xvfb {
 public:
  Xvfb() {
    for (int number = 90 + static_cast<int>(::getpid() % 200); number < 400 && pid_ < 0; ++number) {
      const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
      const std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
      if (std::filesystem::exists(socket) || std::filesystem::exists(lock)) continue;
      display_ = ":" + std::to_string(number);
      pid_ = ::fork();
      if (pid_ == 0) {
        ::execlp("Xvfb", "Xvfb", display_.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                 static_cast<char*>(nullptr));
        ::_exit(127);
      }
      // Ready once its socket is there; a display another process took meanwhile makes it exit.
      for (int wait = 0; wait < 200 && !std::filesystem::exists(socket); ++wait) {
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
          pid_ = -1;
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
      }
      if (pid_ > 0 && !std::filesystem::exists(socket)) Stop();
    }
    if (const char* old = std::getenv("DISPLAY")) previous_ = old;
    if (pid_ > 0) ::setenv("DISPLAY", display_.c_str(), 1);
  }
  ~Xvfb() {
    Stop();
    if (previous_) ::setenv("DISPLAY", previous_->c_str(), 1);
    else ::unsetenv("DISPLAY");
  }
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  bool running() const { return pid_ > 0; }
  const std::string& display() const { return display_; }

 private:
  void Stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  pid_t pid_ = -1;
  std::string display_;
  std::optional<std::string> previous_;
};

}  // namespace Engine::Testing
