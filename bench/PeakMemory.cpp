// Runs a command and reports its own wall time and peak resident memory.
//
//   PeakMemory FD COMMAND [ARGUMENT...]
//
// writes "SECONDS PEAK_KIB\n" to the open file descriptor FD once COMMAND
// (looked up on PATH) has ended, and exits 0 when it exited 0, else 1.
//
// Why a program of its own: Linux folds the peak of the memory a process holds
// at exec into the ru_maxrss its parent reads from wait4, so a child spawned by
// a benchmark that links the whole host shows at least the benchmark's own
// resident size. This program links only the C library: a child forked here
// starts from next to nothing, and its figure is its own (bench/ChildProcess.h).

#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: PeakMemory FD COMMAND [ARGUMENT...]\n");
    return 2;
  }
  const int report = std::atoi(argv[1]);
  timespec start{}, end{};
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  const pid_t child = ::fork();
  if (child < 0) return 1;
  if (child == 0) {
    ::close(report);
    ::execvp(argv[2], argv + 2);
    std::perror(argv[2]);
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  if (::wait4(child, &status, 0, &usage) != child) return 1;
  ::clock_gettime(CLOCK_MONOTONIC, &end);
  const double seconds = static_cast<double>(end.tv_sec - start.tv_sec) + 1e-9 * static_cast<double>(end.tv_nsec - start.tv_nsec);
  if (::dprintf(report, "%.6f %ld\n", seconds, usage.ru_maxrss) < 0) return 1;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
