#pragma once
// Several ports, or several simulated devices, updated at once: a kup-flash process for each
// (a member of the gang), so that a failure or a crash on one port touches no other. This
// process shows their progress and ends with a table of their outcomes.
#include "Options.h"

namespace kup::flash {

// More than one port, or more than one simulated device.
bool IsGang(const Options& options);

// Runs the gang to its end: every member's outcome, the table on standard output. Ctrl-C,
// SIGTERM or SIGHUP cancel every member, each with its clean-up. Returns the exit status.
int RunGang(const Options& options);

}  // namespace kup::flash
