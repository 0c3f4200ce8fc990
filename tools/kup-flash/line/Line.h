#pragma once
// The production line: several ports, or several simulated devices, or a station, each port
// run by a member process of its own (MemberPool). A gang updates every port once; a station
// updates device after device on every port until the cancel.
#include <cstdio>
#include <optional>

#include "Options.h"
#include "platform/Terminal.h"
#include "single/FlashImage.h"

namespace kup::flash {

// Where a line's parent writes: the table at the end, and the display of the ports' progress
// and messages, with what the display's terminal takes.
struct LineConsole {
  std::FILE* table = stdout;
  std::FILE* display = stderr;
  bool quiet = false;                              // --quiet: a gang shows no progress
  bool cursorMoves = false;                        // the display is a terminal that takes cursor moves
  std::optional<platform::TerminalSize> terminal;  // its size, where it tells
};

// More than one port, or more than one simulated device, or a station (a member per port
// whatever their number: a run that crashes must not end the station).
bool IsLine(const Options& options);

// Runs the gang or the station to its end with the image checked: every member's outcome, a
// report line per run (--report), the table. The process's cancel (Ctrl-C, SIGTERM, SIGHUP)
// is passed on to every member, each with its clean-up; one that came first starts none.
// Returns the exit status.
int RunLine(const Options& options, const FlashImage& image, const LineConsole& console);

}  // namespace kup::flash
