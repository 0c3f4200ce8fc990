/*
 * Runs a child program through posix_spawn and hands back its standard output line by line. Start
 * stores the pid and the read end of a pipe, ReadLine drains that pipe through a buffer, and Wait
 * reaps the child and keeps its status. A pid or descriptor of -1 tells the methods that there is
 * nothing to signal, wait for or close.
 */
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/Process.h"

extern char** environ;

namespace kup::platform {

struct ChildProcess::State {
  pid_t pid = -1;
  int out = -1;
  std::string buffer;
  int status = -1;
};

ChildProcess::ChildProcess() : state_(std::make_unique<State>()) {}

ChildProcess::~ChildProcess() {
  if (state_->pid > 0) {
    Terminate();
    Wait();
  }
  if (state_->out >= 0) close(state_->out);
}

bool ChildProcess::Start(const std::string& program, const std::vector<std::string>& args, std::string& error) {
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) {
    error = std::strerror(errno);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copy on standard output survives exec; both original pipe ends carry O_CLOEXEC and close
  // there.
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  // Returns its error number instead of setting errno, and takes the path as it is, without
  // searching PATH.
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // If we kept this write end open, ReadLine would never see the output end.
  close(pipeFds[1]);
  if (rc != 0) {
    close(pipeFds[0]);
    error = program + ": " + std::strerror(rc);
    return false;
  }
  state_->pid = pid;
  state_->out = pipeFds[0];
  return true;
}

bool ChildProcess::ReadLine(std::string& line) {
  for (;;) {
    const auto end = state_->buffer.find('\n');
    if (end != std::string::npos) {
      line = state_->buffer.substr(0, end);
      state_->buffer.erase(0, end + 1);
      return true;
    }
    if (state_->out < 0) return false;
    char chunk[256];
    const ssize_t n = read(state_->out, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      close(state_->out);
      state_->out = -1;
      if (state_->buffer.empty()) return false;
      // The output ended without a newline: the remainder counts as a last line, and the next call
      // returns false.
      line.swap(state_->buffer);
      state_->buffer.clear();
      return true;
    }
    state_->buffer.append(chunk, static_cast<std::size_t>(n));
  }
}

int ChildProcess::Wait() {
  // Already reaped: the kept status again, or -1 if nothing was ever started.
  if (state_->pid <= 0) return state_->status;
  int status = 0;
  while (waitpid(state_->pid, &status, 0) < 0 && errno == EINTR) {
  }
  state_->pid = -1;
  // A child ended by SIGTERM (15) gives 143.
  state_->status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return state_->status;
}

void ChildProcess::Terminate() {
  if (state_->pid > 0) kill(state_->pid, SIGTERM);
}

}  // namespace kup::platform
