// The console that standard error shows on.
#include <windows.h>
#include <io.h>

#include <cstdio>

#include "platform/Terminal.h"

namespace kup::platform {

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

}  // namespace kup::platform
