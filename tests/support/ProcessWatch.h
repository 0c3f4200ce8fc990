#pragma once
// What a test sees of processes and ports from outside (Linux /proc, POSIX locks): whether a
// port is free for an updater, which children a process has, whether one still runs.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace kup::test {

// Opens the port as an updater does: exclusively, and not in exclusive mode for anyone else.
// Empty when it is free, else what is wrong.
inline std::string PortIsFree(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return std::string("open: ") + std::strerror(errno);
  std::string problem;
  int exclusive = 0;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    problem = std::string("lock: ") + std::strerror(errno);
  } else if (ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0) {
    problem = "left in exclusive mode (TIOCEXCL)";
  }
  close(fd);
  return problem;
}

// The children of a process, with their program names (from /proc).
inline std::map<pid_t, std::string> Children(pid_t parent) {
  std::map<pid_t, std::string> children;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string text;
    std::getline(stat, text);
    const auto close = text.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int ppid = 0;
    if (std::sscanf(text.c_str() + close + 1, " %c %d", &state, &ppid) != 2 || ppid != parent) continue;
    children[std::stoi(name)] = text.substr(text.find('(') + 1, close - text.find('(') - 1);
  }
  return children;
}

// The arguments a process was started with, separated by spaces.
inline std::string CommandLine(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/cmdline");
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  for (char& c : text)
    if (c == '\0') c = ' ';
  return text;
}

// True while pid is a live process (a zombie has ended; who reaps it is not up to us).
inline bool Alive(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return false;
  const auto close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

}  // namespace kup::test
