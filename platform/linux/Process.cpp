#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/ErrnoText.h"
#include "platform/LineSplitter.h"
#include "platform/Process.h"

namespace kup::platform {

struct ChildProcess::State {
  pid_t pid = -1;
  int out = -1;
  int in = -1;  // our end of the child's standard input
  LineSplitter lines;
  int status = -1;
  bool errorsWithOutput = false;
  std::vector<int> shared;  // descriptors the child inherits (ShareData)
};

ChildProcess::ChildProcess() : state_(std::make_unique<State>()) {}

ChildProcess::~ChildProcess() {
  if (state_->pid > 0) {
    Terminate();
    Wait();
  }
  if (state_->out >= 0) close(state_->out);
  CloseInput();
  for (const int fd : state_->shared) close(fd);
}

bool ChildProcess::ShareData(const std::vector<std::uint8_t>& data, std::string& childPath, std::string& error) {
  // A file in memory only: however this process ends, there is nothing to remove.
  const int fd = memfd_create("kup-shared", MFD_CLOEXEC);
  if (fd < 0) {
    error = std::string("memfd_create: ") + ErrnoText(errno);
    return false;
  }
  for (std::size_t done = 0; done < data.size();) {
    const ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = std::string("memfd write: ") + ErrnoText(errno);
      close(fd);
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  state_->shared.push_back(fd);
  // The child inherits it under the same number; opening this name opens the file anew.
  childPath = "/dev/fd/" + std::to_string(fd);
  return true;
}

namespace {

// In the child between fork and exec: only async-signal-safe calls.
[[noreturn]] void RunChild(const char* program, char* const* argv, int in, int out, bool errorsWithOutput,
                           const std::vector<int>& shared, pid_t parent, int report) {
  // Ends with us even when we are killed outright; the parent may have died already.
  if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent) _exit(127);
  // What we ignore (SIGPIPE) is no business of the child's.
  signal(SIGPIPE, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  pthread_sigmask(SIG_SETMASK, &none, nullptr);
  if (out == STDOUT_FILENO ? fcntl(out, F_SETFD, 0) != 0 : dup2(out, STDOUT_FILENO) < 0) _exit(127);
  if (in == STDIN_FILENO ? fcntl(in, F_SETFD, 0) != 0 : dup2(in, STDIN_FILENO) < 0) _exit(127);
  if (errorsWithOutput && dup2(STDOUT_FILENO, STDERR_FILENO) < 0) _exit(127);
  for (const int fd : shared) fcntl(fd, F_SETFD, 0);
  execve(program, argv, environ);
  const int code = errno;
  (void)!write(report, &code, sizeof code);
  _exit(127);
}

}  // namespace

bool ChildProcess::Start(const std::string& program, const std::vector<std::string>& args, std::string& error) {
  // All three close on exec: a sibling started later must not hold our end of this child's
  // input, or its end would never come.
  int pipeFds[2];
  int reportFds[2];
  int inFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) {
    error = ErrnoText(errno);
    return false;
  }
  if (pipe2(reportFds, O_CLOEXEC) != 0) {
    error = ErrnoText(errno);
    close(pipeFds[0]);
    close(pipeFds[1]);
    return false;
  }
  if (pipe2(inFds, O_CLOEXEC) != 0) {
    error = ErrnoText(errno);
    for (const int fd : {pipeFds[0], pipeFds[1], reportFds[0], reportFds[1]}) close(fd);
    return false;
  }
  // execve takes its words as char*: copies of our own, which it may have.
  std::vector<std::string> words{program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0)
    RunChild(program.c_str(), argv.data(), inFds[0], pipeFds[1], state_->errorsWithOutput, state_->shared, parent,
             reportFds[1]);
  const int forkError = errno;
  close(pipeFds[1]);
  close(reportFds[1]);
  close(inFds[0]);
  for (const int fd : state_->shared) close(fd);
  state_->shared.clear();
  if (pid < 0) {
    close(pipeFds[0]);
    close(reportFds[0]);
    close(inFds[1]);
    error = program + ": " + ErrnoText(forkError);
    return false;
  }
  // The report pipe closes on a successful exec; before that, a failed one sends its errno.
  int execError = 0;
  ssize_t n = 0;
  while ((n = read(reportFds[0], &execError, sizeof execError)) < 0 && errno == EINTR) {
  }
  close(reportFds[0]);
  state_->pid = pid;
  state_->out = pipeFds[0];
  state_->in = inFds[1];
  if (n == static_cast<ssize_t>(sizeof execError)) {
    CloseInput();
    Wait();
    close(state_->out);
    state_->out = -1;
    error = program + ": " + ErrnoText(execError);
    return false;
  }
  return true;
}

bool ChildProcess::WriteInput(std::span<const std::uint8_t> data, std::string& error) {
  if (state_->in < 0) {
    error = ErrnoText(EBADF);
    return false;
  }
  for (std::size_t done = 0; done < data.size();) {
    const ssize_t n = write(state_->in, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = ErrnoText(errno);
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

void ChildProcess::ErrorsWithOutput() { state_->errorsWithOutput = true; }

bool ChildProcess::ReadLine(std::string& line) {
  for (;;) {
    if (state_->lines.Next(line)) return true;
    if (state_->out < 0) return state_->lines.Rest(line);
    char chunk[256];
    const ssize_t n = read(state_->out, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      close(state_->out);
      state_->out = -1;
      continue;
    }
    state_->lines.Append(chunk, static_cast<std::size_t>(n));
  }
}

int ChildProcess::Wait() {
  if (state_->pid <= 0) return state_->status;
  int status = 0;
  while (waitpid(state_->pid, &status, 0) < 0 && errno == EINTR) {
  }
  state_->pid = -1;
  state_->status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return state_->status;
}

void ChildProcess::Terminate() {
  if (state_->pid > 0) kill(state_->pid, SIGTERM);
}

void ChildProcess::Kill() {
  if (state_->pid > 0) kill(state_->pid, SIGKILL);
}

void ChildProcess::CloseInput() {
  if (state_->in >= 0) close(state_->in);
  state_->in = -1;
}

}  // namespace kup::platform
