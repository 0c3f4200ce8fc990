#include <windows.h>
#include <io.h>

#include <cstdio>
#include <cstring>

#include "platform/PortNames.h"
#include "platform/Process.h"
#include "platform/System.h"

namespace kup::platform {

// A port is a handle, never one of the C runtime's descriptors 0 to 2: a missing standard
// handle cannot send our output to it.
bool EnsureStandardDescriptors() { return true; }

bool StderrIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

// A console before Windows 10 prints escape sequences as they are: then the caller falls back
// to plain lines.
bool StderrTakesCursorMoves() {
  if (!StderrIsTerminal()) return false;
  const HANDLE console = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (!GetConsoleMode(console, &mode)) return false;
  if (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) return true;
  return SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

// The window, not the buffer behind it: a cursor move goes no higher than the window's top.
std::optional<TerminalSize> StderrTerminalSize() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info)) return std::nullopt;
  const int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
  const int columns = info.srWindow.Right - info.srWindow.Left + 1;
  if (rows <= 0 || columns <= 0) return std::nullopt;
  return TerminalSize{rows, columns};
}

// The C runtime keeps strerror's buffer per thread here.
std::string ErrnoText(int code) { return std::strerror(code); }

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

// A COM port that refuses access is held by another program: no user right is missing, and
// the group advice for Linux would only mislead.
bool IsPermissionDenied(std::uint32_t) { return false; }

// Handles are not descriptors; no listing of them here.
std::vector<OpenDescriptor> OpenDescriptors() { return {}; }

std::vector<SerialPortInfo> ListSerialPorts() {
  std::vector<SerialPortInfo> ports;
  char target[1024];
  for (int n = 1; n <= 9; ++n) {
    const std::string name = ComPortName(n);
    if (QueryDosDeviceA(name.c_str(), target, sizeof target) != 0)
      ports.push_back({name, target, name, {}, std::nullopt});
  }
  return ports;
}

}  // namespace kup::platform
