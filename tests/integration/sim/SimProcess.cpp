/*
 * Spawns the sim with its output on a pipe and its errors in a memory file, then reads the pipe up
 * to the first newline to learn the port. Wait and the destructor share status_: once it is set
 * the child has been reaped, and its pid is not signalled or waited for again.
 */
#include "tests/integration/sim/SimProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

extern char** environ;

namespace kup::sim::test {

SimProcess::SimProcess(const std::vector<std::string>& args) {
  int out[2];
  // Both ends close on exec; the copies dup2 makes in the child do not, so it inherits only its
  // standard streams.
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
  // A memory file for standard error: it never fills up and blocks the sim, as a pipe would.
  stderr_ = memfd_create("kup-sim-stderr", MFD_CLOEXEC);
  if (stderr_ < 0) throw std::runtime_error("memfd_create");

  std::vector<std::string> argv{KUP_SIM_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  for (auto& arg : argv) cargv.push_back(arg.data());
  cargv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, stderr_, STDERR_FILENO);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // An empty mask keeps signals blocked in the test's thread from staying blocked in the child.
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  const int error = posix_spawn(&pid_, cargv[0], &actions, &attributes, cargv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // With the parent's write end closed, a child that dies early gives end of file here, not a wait
  // until the deadline.
  close(out[1]);
  stdout_ = out[0];
  if (error != 0) {
    pid_ = -1;
    throw std::runtime_error("cannot start " + argv[0]);
  }

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::string line;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{stdout_, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char c = 0;
    if (read(stdout_, &c, 1) != 1) break;  // it ended without a line
    if (c == '\n') {
      port_ = line;
      break;
    }
    line += c;
  }
}

SimProcess::~SimProcess() {
  if (pid_ > 0 && !status_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (stdout_ >= 0) close(stdout_);
  if (stderr_ >= 0) close(stderr_);
}

std::optional<int> SimProcess::Wait(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!status_ && pid_ > 0) {
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      // A child killed by SIGKILL (9) gives 128 + 9 = 137.
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    } else if (std::chrono::steady_clock::now() >= deadline) {
      break;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  return status_;
}

void SimProcess::Signal(int signal) {
  if (pid_ > 0 && !status_) kill(pid_, signal);
}

std::string SimProcess::Stderr() const {
  std::string text;
  char buffer[4096];
  for (off_t at = 0;;) {
    // The child shares this descriptor's file offset. pread leaves it alone, where read would move
    // the place of the child's next write.
    const ssize_t n = pread(stderr_, buffer, sizeof buffer, at);
    if (n <= 0) break;
    text.append(buffer, std::size_t(n));
    at += n;
  }
  return text;
}

}  // namespace kup::sim::test
