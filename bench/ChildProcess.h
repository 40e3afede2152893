#pragma once
// Runs a peer command (curl, unzip, another copy of a benchmark) as a child
// process and measures it the way a user would: wall time and peak memory.
//
// The peak is the command's own ru_maxrss. Linux folds the peak of the memory
// a process holds at exec into that figure, and a child spawned straight from
// a benchmark (which links the whole host, and may have held large buffers)
// would show the benchmark's peak, not its own. So the command runs under
// PeakMemory (bench/PeakMemory.cpp, built beside the benchmarks), which links
// only the C library, forks it and reports its time and peak through a pipe;
// SpawnFloorMiB is the least any command can show that way.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace Bench {

struct Run {
  double seconds = 0;
  double peakMiB = 0;
  bool ok = false;
};

// PeakMemory beside the running benchmark program.
inline std::string PeakMemoryProgram() {
  std::error_code error;
  return (std::filesystem::read_symlink("/proc/self/exe", error).parent_path() / "PeakMemory").string();
}

// Runs `arguments` (looked up on PATH) with its output discarded. Not ok when
// the command or PeakMemory cannot be started or the command exits non-zero.
inline Run Spawn(const std::vector<std::string>& arguments) {
  Run run;
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return run;
  constexpr int kReportFd = 3;  // where PeakMemory writes its line
  std::vector<std::string> command = {PeakMemoryProgram(), std::to_string(kReportFd)};
  command.insert(command.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& argument : command) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, report[1], kReportFd);  // dup2 clears close-on-exec
  pid_t child = 0;
  const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(report[1]);
  if (spawned != 0) {
    std::fprintf(stderr, "cannot start %s: build the PeakMemory target\n", argv[0]);
    ::close(report[0]);
    return run;
  }
  std::string line;
  char buffer[128];
  ssize_t count = 0;
  while ((count = ::read(report[0], buffer, sizeof buffer)) > 0) line.append(buffer, static_cast<size_t>(count));
  ::close(report[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  double seconds = 0;
  long peakKiB = 0;
  if (std::sscanf(line.c_str(), "%lf %ld", &seconds, &peakKiB) != 2) return run;
  run.seconds = seconds;
  run.peakMiB = static_cast<double>(peakKiB) / 1024.0;  // ru_maxrss is in KiB
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

// The least peak memory any command shows here: that of `true`, which holds
// next to nothing of its own.
inline double SpawnFloorMiB() { return Spawn({"true"}).peakMiB; }

}  // namespace Bench
