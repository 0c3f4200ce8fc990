// The terminal on standard error as any POSIX system tells of it.
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/Terminal.h"

namespace kup::platform {

bool StderrIsTerminal() { return isatty(STDERR_FILENO) == 1; }

bool StderrTakesCursorMoves() { return StderrIsTerminal() && TermTakesCursorMoves(std::getenv("TERM")); }

bool TermTakesCursorMoves(const char* term) {
  return term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
}

std::optional<TerminalSize> StderrTerminalSize() {
  winsize size{};
  // A serial console or a terminal that was never told its size says 0 by 0.
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return std::nullopt;
  return TerminalSize{size.ws_row, size.ws_col};
}

}  // namespace kup::platform
