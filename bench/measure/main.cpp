// kup-measure --out FILE [--timeout S] -- PROGRAM [ARG...]
// Runs PROGRAM and writes to FILE one line:
//   wall_s=W cpu_s=C maxrss_kb=M status=S
// W from spawn to reaping, C user+sys and M the peak resident set from wait4, S the exit
// status (128+N for signal N). The program is spawned from this small process rather than
// from the script that calls it: a child's ru_maxrss starts at what its parent's memory
// was when it was spawned. After S seconds the program is killed.
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace {

volatile sig_atomic_t timedOut = 0;

extern "C" void OnAlarm(int) { timedOut = 1; }

double Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

int Usage() {
  std::fputs("Usage: kup-measure --out FILE [--timeout S] -- PROGRAM [ARG...]\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const char* out = nullptr;
  unsigned timeout = 0;
  int i = 1;
  for (; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0) {
      ++i;
      break;
    }
    if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
      out = argv[++i];
    } else if (std::strcmp(argv[i], "--timeout") == 0 && i + 1 < argc) {
      timeout = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
    } else {
      return Usage();
    }
  }
  if (out == nullptr || i >= argc) return Usage();

  struct sigaction alarm {};
  alarm.sa_handler = OnAlarm;  // no SA_RESTART: the alarm interrupts wait4
  sigaction(SIGALRM, &alarm, nullptr);

  const double start = Now();
  pid_t child = 0;
  const int spawned = posix_spawn(&child, argv[i], nullptr, nullptr, argv + i, environ);
  if (spawned != 0) {
    std::fprintf(stderr, "kup-measure: %s: %s\n", argv[i], std::strerror(spawned));
    return 3;
  }
  if (timeout > 0) ::alarm(timeout);
  int status = 0;
  rusage usage{};
  while (wait4(child, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      std::perror("kup-measure: wait4");
      return 3;
    }
    if (timedOut) kill(child, SIGKILL);
  }
  const double wall = Now() - start;

  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::FILE* file = std::fopen(out, "w");
  if (file == nullptr) {
    std::perror(out);
    return 3;
  }
  std::fprintf(file, "wall_s=%.6f cpu_s=%.6f maxrss_kb=%ld status=%d timed_out=%d\n", wall,
               Seconds(usage.ru_utime) + Seconds(usage.ru_stime), usage.ru_maxrss, code, int(timedOut));
  return std::fclose(file) == 0 ? 0 : 3;
}
