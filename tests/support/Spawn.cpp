/*
 * Starts a child with fork and execv and collects its output through up to two pipes. ReadLine and
 * Wait both drain the pipes through Pump, which appends to out and err and sets a descriptor to -1
 * when its stream ends. Wait reaps the child only after both streams have ended, and pid_ and
 * status_ record whether there is still a process to signal or reap.
 */
#include "Spawn.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <thread>

namespace kup::test {

Spawn::Spawn(const std::string& program, const std::vector<std::string>& args,
             const std::map<std::string, std::string>& env, const std::set<int>& closed, bool ownGroup) {
  int pipes[3][2] = {{-1, -1}, {-1, -1}, {-1, -1}};
  for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
    // Close-on-exec drops the original pipe ends at execv, while the dup2 copies on 1 and 2 stay
    // open. A write end leaked into another spawned program would hold back the end of the stream.
    if (!closed.count(fd) && pipe2(pipes[fd], O_CLOEXEC) != 0) std::abort();
  }
  pid_ = fork();
  if (pid_ == 0) {
    if (ownGroup) setpgid(0, 0);
    if (!closed.count(STDIN_FILENO)) {
      const int null = open("/dev/null", O_RDONLY);
      dup2(null, STDIN_FILENO);
      // When descriptor 0 was free, open returns 0 itself, and closing it would take standard
      // input away again.
      if (null != STDIN_FILENO) close(null);
    }
    for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
      if (!closed.count(fd)) dup2(pipes[fd][1], fd);
    }
    for (int fd : closed) close(fd);
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    // Reached only if execv fails. _exit skips the exit handlers and stdio buffers copied from the
    // test process.
    _exit(127);
  }
  // Here too, so that the group is there before the constructor returns.
  if (ownGroup && pid_ > 0) setpgid(pid_, pid_);
  for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
    // While the parent held a write end, read would never report the end of the stream.
    if (pipes[fd][1] >= 0) close(pipes[fd][1]);
  }
  outFd_ = pipes[STDOUT_FILENO][0];
  errFd_ = pipes[STDERR_FILENO][0];
}

Spawn::~Spawn() {
  // A negative status_ with a valid pid_ means the child is not yet reaped, so its pid cannot have
  // been reused.
  if (pid_ > 0 && status_ < 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (outFd_ >= 0) close(outFd_);
  if (errFd_ >= 0) close(errFd_);
}

// Reads what is there within the bound; false once both pipes have ended.
bool Spawn::Pump(std::chrono::milliseconds bound) {
  // poll skips negative descriptors, so a stream that has ended does no harm here.
  pollfd fds[2] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
  if (outFd_ < 0 && errFd_ < 0) return false;
  const int ready = poll(fds, 2, static_cast<int>(bound.count()));
  // A timeout or an interrupted poll also returns true; callers check their own deadline.
  if (ready <= 0) return true;
  int* fdsOf[2] = {&outFd_, &errFd_};
  std::string* into[2] = {&out, &err};
  for (int i = 0; i < 2; ++i) {
    if (fds[i].fd < 0 || fds[i].revents == 0) continue;
    char chunk[4096];
    const ssize_t n = read(fds[i].fd, chunk, sizeof chunk);
    if (n > 0) {
      into[i]->append(chunk, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      close(*fdsOf[i]);
      *fdsOf[i] = -1;
    }
  }
  return true;
}

std::string Spawn::ReadLine(std::chrono::milliseconds bound, int stream) {
  std::string& text = stream == STDERR_FILENO ? err : out;
  const int& fd = stream == STDERR_FILENO ? errFd_ : outFd_;
  const auto end = std::chrono::steady_clock::now() + bound;
  for (;;) {
    const auto newline = text.find('\n');
    if (newline != std::string::npos) {
      std::string line = text.substr(0, newline);
      text.erase(0, newline + 1);
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    // An unfinished last line yields an empty result but stays in the text.
    if (left.count() <= 0 || fd < 0) return {};
    Pump(left);
  }
}

void Spawn::CloseReader(int stream) {
  int& fd = stream == STDERR_FILENO ? errFd_ : outFd_;
  if (fd >= 0) close(fd);
  fd = -1;
}

void Spawn::Signal(int signal) {
  if (pid_ > 0 && status_ < 0) kill(pid_, signal);
}

void Spawn::SignalGroup(int signal) {
  if (pid_ > 0 && status_ < 0) kill(-pid_, signal);
}

int Spawn::Wait(std::chrono::milliseconds bound) {
  if (status_ >= 0 || pid_ < 0) return status_;  // waited for already
  const auto end = std::chrono::steady_clock::now() + bound;
  for (;;) {
    // Once both pipes have ended (or were never ours) the child's end is all there is to see.
    if (outFd_ < 0 && errFd_ < 0) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        // Exit code 3 gives 3; death by SIGKILL (9) gives 137.
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return status_;
      }
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      status_ = -1;
      pid_ = -1;
      return -1;
    }
    if (outFd_ >= 0 || errFd_ >= 0) {
      Pump(std::min(left, std::chrono::milliseconds(100)));
    } else {
      std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(10)));
    }
  }
}

Ran RunToEnd(const std::string& program, const std::vector<std::string>& args,
             const std::map<std::string, std::string>& env, std::chrono::milliseconds bound) {
  Spawn child(program, args, env);
  // Wait comes before the copies, since it is what fills out and err.
  const int code = child.Wait(bound);
  return {code, child.out, child.err};
}

}  // namespace kup::test
