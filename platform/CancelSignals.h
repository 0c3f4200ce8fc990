#pragma once
// The ways the system asks a console program to stop, turned into a cancel of its work, so
// that the work's clean-up runs (break cleared, port closed) instead of being skipped.
#include <memory>

namespace kup::platform {

// Calls onCancel (inside a signal handler: it may only set an atomic flag) on Ctrl-C, on a
// request to terminate and when the controlling terminal went away (SIGHUP). A reader of our
// output that went away (SIGPIPE) ends nothing, nor a file at the size limit (SIGXFSZ): the
// write fails and the work goes on.
void InstallCancelSignals(void (*onCancel)(int));

// While one lives, the threads that this thread starts keep the cancel signals blocked, so that
// they always reach the thread that started them, which is waiting with a time-out. A signal
// handled by any thread would do as well, but ThreadSanitizer delivers one to a thread blocked
// in an endless wait only once that wait ends, which for the serial event thread on a silent
// line is never.
class CancelSignalsKeptFromNewThreads {
 public:
  CancelSignalsKeptFromNewThreads();
  ~CancelSignalsKeptFromNewThreads();
  CancelSignalsKeptFromNewThreads(const CancelSignalsKeptFromNewThreads&) = delete;
  CancelSignalsKeptFromNewThreads& operator=(const CancelSignalsKeptFromNewThreads&) = delete;

 private:
  struct Saved;
  std::unique_ptr<Saved> saved_;
};

}  // namespace kup::platform
