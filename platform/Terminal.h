#pragma once
// The terminal that standard error shows on: whether there is one, whether it takes cursor
// moves, and its size.
#include <optional>

namespace kup::platform {

bool StderrIsTerminal();
// Whether the terminal on standard error takes ANSI cursor moves (a gang redraws a line per
// port in place); a Windows console is asked to take them first.
bool StderrTakesCursorMoves();
// POSIX: whether a terminal of this TERM takes them; not when TERM is unset, empty or "dumb",
// as in an editor's shell buffer, which prints the escapes as they are.
bool TermTakesCursorMoves(const char* term);

struct TerminalSize {
  int rows;
  int columns;
};
// The size of the terminal (the console window) that standard error shows on; nothing where
// it is no terminal or does not tell.
std::optional<TerminalSize> StderrTerminalSize();

}  // namespace kup::platform
