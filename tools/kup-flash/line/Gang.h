#pragma once
// Several ports, or several simulated devices, updated at once: a kup-flash process for each
// (a member of the gang), so that a failure or a crash on one port touches no other. This
// process hands each member the image it checked, shows their progress, writes the report's
// line for every port, and ends with a table of their outcomes.
#include "single/FlashImage.h"
#include "Options.h"

namespace kup::flash {

// More than one port, or more than one simulated device, or a station (a member per port
// whatever their number: a run that crashes must not end the station).
bool IsGang(const Options& options);

// Runs the gang to its end with the image checked: every member's outcome, a report line per
// port (--report), the table on standard output. The process's cancel (Ctrl-C, SIGTERM,
// SIGHUP) is passed on to every member, each with its clean-up; one that came first starts
// none. A station's members report run after run: each is recorded as it ends, and the
// table at the end has every run. Returns the exit status.
int RunGang(const Options& options, const FlashImage& image);

}  // namespace kup::flash
