#pragma once
// Runs the real `velmora` executable, as a user would, and collects what it printed.
#include <array>
#include <cstdio>
#include <string>

#include <sys/wait.h>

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

}  // namespace Velmora::Testing
