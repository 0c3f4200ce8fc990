#pragma once
// The ways the system asks a console program to stop, turned into a cancel of its work, so
// that the work's clean-up runs (break cleared, port closed) instead of being skipped.
namespace kup::platform {

// Calls onCancel (inside a signal handler: it may only set an atomic flag) on Ctrl-C, on a
// request to terminate and when the controlling terminal went away (SIGHUP). A reader of our
// output that went away (SIGPIPE) ends nothing: the write fails and the work goes on.
void InstallCancelSignals(void (*onCancel)(int));

}  // namespace kup::platform
