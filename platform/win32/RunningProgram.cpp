#include <windows.h>

#include <string>

#include "platform/RunningProgram.h"

namespace kup::platform {

std::string ExecutableDir() {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  if (length == 0 || length == MAX_PATH) return {};
  std::string text(path, length);
  const auto slash = text.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : text.substr(0, slash);
}

std::string ExecutablePath() {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  if (length == 0 || length == MAX_PATH) return {};
  return std::string(path, length);
}

std::string RunningProgram() { return ExecutablePath(); }

// The process list names a program by its file, and a member's file is the program's own.
void SetProcessName(const std::string&) {}

}  // namespace kup::platform
