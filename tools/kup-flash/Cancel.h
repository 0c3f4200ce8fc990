#pragma once
// The one cancel of kup-flash: Ctrl-C, SIGTERM, a terminal that hung up, or, for a member of
// a gang, the end of its input. Set once, it stays set; the run, the gang and every wait of
// the report read it.
#include <atomic>

namespace kup::flash {

std::atomic<bool>& CancelRequested();

// Routes the cancel signals to CancelRequested(); first thing in main, once.
void InstallCancel();

}  // namespace kup::flash
